/*
 * Reads the application clock and turns dates and durations into display text; the functions stand
 * alone and keep no state between calls.
 */
#include "utils/date_format_util.h"

#include "utils/clock.h"

qint64 DateFormatUtil::getMilliSecondsSinceEpoch() { return Clock::instance().nowSeconds(); }

qint64 DateFormatUtil::currentMs() { return Clock::instance().nowMs(); }

QString DateFormatUtil::getWeekDay(const QDateTime& date) {
    static const char* const names[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    const int day = date.date().dayOfWeek();  // 1 = Monday
    // An invalid date has dayOfWeek() 0, which would read names[-1]; it gives a null string
    // instead.
    if (day < 1 || day > 7) return QString();
    return QString::fromUtf8(names[day - 1]);
}

QString DateFormatUtil::formatYMDHMS(const QDateTime& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DateFormatUtil::formatYMDHM(const QDateTime& date) { return date.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

QString DateFormatUtil::formatSeconds(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 secs = seconds % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
    // 3725 seconds split into 1, 2 and 5 and give "01:02:05"; 65 give "01:05". Two digits are a
    // minimum width, so 100 hours read "100:00:00".
    return hours > 0 ? QStringLiteral("%1:").arg(hours, 2, 10, QLatin1Char('0')) + mmss : mmss;
}
