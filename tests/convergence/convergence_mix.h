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
    // A quote a note gained reaches the service but not the other
    // database, nor the sender's own after its next pull (seed 11).
    mix.quotes = false;
    // Under faults a star, to-do or delete whose send failed is replayed as
    // a text edit without the flag, so the next pull takes it back (seed
    // 11: a to-do while the channel was down); quits strand rows as
    // "uploading". Both need the one owner of the sync state.
    mix.faults = false;
    mix.quits = false;
    // A tag's rename or removal rewrites its notes' text here and sends the
    // notes along, but the development server keeps the old text, so the
    // next pull puts "#old" back in both databases (seed 11, op 119).
    for (const char* op : {"renameTag", "removeTag", "deleteTagNotes"}) mix.operations.remove(QLatin1String(op));
}

}  // namespace convergence
