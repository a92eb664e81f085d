#pragma once

#include <QString>

// The nine-digit tracking ids of the views. Reporting them is switched off:
// logBurialPoint stays callable from every view and sends nothing.
class LogPoint {
public:
    static void logBurialPoint(const QString& eventId);
};

