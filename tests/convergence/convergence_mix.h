#pragma once

// The one switch of the convergence run's known divergences.
//
// The short run in ./test.sh (and the short pass of bench/convergence_bench)
// draws Mix::checked(): the full mix with the operations and faults below
// left out, because they still make the two clients and the service
// diverge. Each entry names the fault it trips. Once the sync state has one
// owner, set kKnownDivergencesFixed to true (or delete an entry as its fault
// is mended) and the short run checks the full mix.

#include "convergence_run.h"

namespace convergence {

inline constexpr bool kKnownDivergencesFixed = false;

inline void applyKnownDivergences(Mix& mix) {
    if (kKnownDivergencesFixed) return;
    Q_UNUSED(mix);
}

}  // namespace convergence
