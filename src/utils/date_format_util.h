#pragma once

#include <QDateTime>
#include <QString>

// Times of notes, tags and sync bookkeeping are whole seconds since the
// epoch; date texts are local time.
class DateFormatUtil {
public:
    // Whole seconds since the epoch (the name is historical: not milliseconds).
    static qint64 getMilliSecondsSinceEpoch();
    // Milliseconds since the epoch, for file names made from the clock.
    static qint64 currentMs();
    static QString getWeekDay(const QDateTime& date);
    static QString formatYMDHMS(const QDateTime& date);
    static QString formatYMDHM(const QDateTime& date);
    // "MM:SS"; a duration of an hour or more shows its hours: "HH:MM:SS".
    static QString formatSeconds(qint64 seconds);
};
