/*
 * Small stateless helpers for text, colours, versions, voice bubble width, scroll position and
 * keyed rows. Input that cannot be read gives a fixed default instead of an error. Apart from
 * logging and the id generator, results depend on the arguments alone.
 */
#include "utils/utils.h"

#include "utils/log_utils.h"
#include "utils/ulid.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

bool Utils::isWebAddress(const QString& path) {
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString Utils::processString(const QString& text) {
    const qsizetype length = text.size();
    if (length <= 500) return text;
    if (length <= 800) return text.left(500);
    if (length <= 2000) {
        // Length is at least 801 here, so a third is at least 267 and the slices cannot overlap.
        // For 900 units they start at 0, 300 and 600 and give 498 units together.
        const qsizetype third = length / 3;
        return text.mid(0, 166) + text.mid(third, 166) + text.mid(2 * third, 166);
    }
    return text.left(600);
}

QString Utils::removeWhitespaceAndNewlines(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace()) out += c;
    return out;
}

QString Utils::findDifferentPart(const QString& oldText, const QString& newText) {
    const qsizetype limit = std::min(oldText.size(), newText.size());
    qsizetype shared = 0;
    while (shared < limit && oldText[shared] == newText[shared]) ++shared;
    // "abcX" against "abcY" gives "Y". When newText is itself a prefix of oldText, the result is
    // empty.
    return newText.mid(shared);
}

bool Utils::isPhoneNumber(const QString& text) {
    // Anchored on the whole text: "$" alone would also accept a trailing newline.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("1[3-9][0-9]{9}")));
    return pattern.match(text).hasMatch();
}

QColor Utils::hexToColor(const QString& text) {
    QString hex = text;
    // The alpha is put in front before the "#" is removed: "#37A0FF" becomes "ff#37A0FF", then
    // "ff37A0FF". An eight-digit form with its own alpha is longer than seven and skips this.
    if (hex.size() == 6 || hex.size() == 7) hex.prepend(QStringLiteral("ff"));
    const qsizetype hash = hex.indexOf(QLatin1Char('#'));
    if (hash >= 0) hex.remove(hash, 1);
    // At most eight hex digits (AARRGGBB); anything else is not a colour.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{1,8}")));
    if (!digits.match(hex).hasMatch()) return QColor::fromRgba(0xFF37A0FF);
    return QColor::fromRgba(static_cast<QRgb>(hex.toUInt(nullptr, 16)));
}

namespace {
// The first three numeric parts of a version text; none when it does not
// parse. "1.2.3+build.7" reads as 1.2.3; parts beyond the third are ignored.
std::optional<std::array<qint64, 3>> versionParts(QString version) {
    version = version.trimmed();
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    if (plus >= 0) version.truncate(plus);
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 3) return std::nullopt;
    // The limit of 15 digits keeps toLongLong() from overflowing. A part with a suffix, such as
    // "3-beta", makes the whole version unreadable.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,15}")));
    std::array<qint64, 3> out{};
    for (int i = 0; i < 3; ++i) {
        if (!number.match(parts[i]).hasMatch()) return std::nullopt;
        out[i] = parts[i].toLongLong();
    }
    return out;
}
}  // namespace

bool Utils::checkForUpdate(const QString& current, const QString& newest) {
    if (newest.isEmpty()) return false;
    const auto have = versionParts(current);
    const auto offered = versionParts(newest);
    if (!have || !offered) {
        LogUtils::e(QStringLiteral("checkForUpdate =======> unreadable version: ") + current +
                    QStringLiteral(" / ") + newest);
        return false;
    }
    // Arrays compare part by part as numbers, so 1.9.0 is below 1.10.0, which a text comparison
    // would get wrong. Equal versions give false.
    return *have < *offered;
}

double Utils::getVoiceWidth(double seconds) {
    // Also catches NaN, which would pass both clamps below.
    if (!(seconds > 3)) return 0.24;
    // At 40 s the logarithm is log2(37 / 37 + 1) = 1, giving 0.24 + 0.36 = 0.6. At 21.5 s it is
    // log2(1.5), about 0.585, giving about 0.45. Longer recordings are held at 0.6 by the clamp.
    const double width = 0.24 + 0.36 * std::log2((seconds - 3) / 37 + 1);
    return std::clamp(width, 0.24, 0.6);
}

// With an extent of 1000 this turns true at 900.
bool Utils::isNearBottom(double pixels, double maxScrollExtent) { return pixels >= maxScrollExtent - 100; }

QMap<QString, QVariantMap> Utils::converMap(const QList<QVariantMap>& rows, const QString& column) {
    QMap<QString, QVariantMap> out;
    for (const QVariantMap& row : rows) {
        const QVariant value = row.value(column);
        if (value.isNull()) continue;
        const QString key = value.toString();
        // Empty text counts as no value, so such rows do not collect under one empty key.
        if (key.isEmpty()) continue;
        out.insert(key, row);
    }
    return out;
}

QString Utils::randomId() { return Ulid::generate(); }
