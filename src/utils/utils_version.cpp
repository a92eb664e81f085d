/*
 * Compares dotted version texts and cuts a change log into lines. Both sides of a comparison go
 * through one parser, which strips the build suffix first and passes a text it cannot read up as
 * nullopt.
 */
#include "utils/utils_version.h"

#include <QRegularExpression>
#include <array>

namespace {
std::optional<std::array<qint64, 3>> parts(const QString& version) {
    const QStringList pieces = Utils::versionWithoutBuild(version.trimmed()).split(QLatin1Char('.'));
    if (pieces.size() < 3) return std::nullopt;
    // Fifteen digits at most always fit a qint64, so toLongLong cannot overflow below.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,15}")));
    std::array<qint64, 3> out{};
    for (int i = 0; i < 3; ++i) {
        if (!number.match(pieces[i]).hasMatch()) return std::nullopt;
        out[i] = pieces[i].toLongLong();
    }
    return out;
}
}  // namespace

std::optional<bool> Utils::tryCheckForUpdate(const QString& current, const QString& newest) {
    if (newest.isEmpty()) return false;
    const auto have = parts(current);
    const auto offered = parts(newest);
    if (!have || !offered) return std::nullopt;
    // The arrays compare from the left: 1.9.9 against 1.10.0 is decided by 9 < 10, and equal
    // versions give false.
    return *have < *offered;
}

QString Utils::versionWithoutBuild(const QString& version) {
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    return plus < 0 ? version : version.left(plus);
}

QStringList Utils::splitChangeBlog(const QString& changeBlog) {
    QStringList lines;
    for (const QString& piece : changeBlog.split(QStringLiteral("。"))) {
        if (!piece.trimmed().isEmpty()) lines << piece;
    }
    return lines;
}
