/*
 * Turns typed text into a LIKE pattern or an FTS5 phrase, and tells whether it is long enough for
 * the index.
 */
#include "db/like_pattern.h"

#include <QList>

namespace LikePattern {

QString contains(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        // Typed 5%_a gives %5\%\_a%.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Two emoji have size() 4 but count as 2 here, so false.
bool canUseIndex(const QString& text) { return text.toUcs4().size() >= kIndexMinChars; }

QString ftsPhrase(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace LikePattern
