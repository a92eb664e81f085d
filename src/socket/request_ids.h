#pragma once

#include <QtGlobal>

// Time stamps for request ids that never repeat within the process, even
// for requests made in the same millisecond: each is the clock's time, or
// one more than the last one handed out when the clock has not moved on.
// The digits keep the shape of a plain time stamp.
namespace RequestIds {
qint64 nextMicros();
qint64 nextMillis();
}  // namespace RequestIds
