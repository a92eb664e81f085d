#include "utils/sendable_path.h"

#include <QStringList>

namespace SendablePath {

bool isSendable(const QString& place) {
    if (place.isEmpty()) return true;
    if (place.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        place.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return true;
    // A colon is a drive ("C:\…") or another scheme ("file:"), never part of a key.
    if (place.contains(QLatin1Char(':'))) return false;
    const QChar first = place.front();
    if (first == QLatin1Char('/') || first == QLatin1Char('\\') || first == QLatin1Char('~')) return false;
    const QStringList steps = QString(place).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return !steps.contains(QStringLiteral(".."));
}

QString orEmpty(const QString& place) { return isSendable(place) ? place : QString(); }

}  // namespace SendablePath
