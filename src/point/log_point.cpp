#include "point/log_point.h"

void LogPoint::logBurialPoint(const QString& eventId) {
    // Kept as the one hook for view tracking; it deliberately sends nothing.
    (void)eventId;
}
