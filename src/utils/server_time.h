#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <limits>
#include <optional>

// Times the server sends are whole seconds, and the client turns them into
// milliseconds to show them. A count too large for that (in either
// direction) is not a time at all: it is refused where it arrives instead
// of overflowing later.
namespace ServerTime {

constexpr qint64 maxSeconds = std::numeric_limits<qint64>::max() / 1000;

constexpr bool isValidSeconds(qint64 seconds) { return seconds >= -maxSeconds && seconds <= maxSeconds; }

// Whether a received time is a number, or the decimal text of a whole
// number, beyond maxSeconds. Absent, empty and other values are not: the
// readers have their own rules for those.
bool isOutOfRange(const QVariant& value);

// The keys among `keys` whose value in `object` is out of range.
QStringList outOfRange(const QJsonObject& object, const QStringList& keys);

// The service's stamp of a change it answered as taken, in whole seconds:
// the answer's content as a number, or the "update_time" of the object it
// holds (a new note's upload). Absent, or no time: nullopt.
std::optional<qint64> replyStamp(const QString& content);

}  // namespace ServerTime
