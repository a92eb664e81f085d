/*
 * Hands out strictly rising time stamps, with a separate counter for microseconds and for
 * milliseconds.
 */
#include "socket/request_ids.h"

#include "utils/clock.h"

#include <algorithm>

namespace {
qint64 next(qint64& last, qint64 now) {
    // With the clock at 1000 two calls give 1000 and 1001; if it then falls back to 990, the next
    // gives 1002.
    last = std::max(now, last + 1);
    return last;
}
}  // namespace

qint64 RequestIds::nextMicros() {
    static qint64 last = 0;
    return next(last, Clock::instance().nowMs() * 1000);
}

qint64 RequestIds::nextMillis() {
    static qint64 last = 0;
    return next(last, Clock::instance().nowMs());
}
