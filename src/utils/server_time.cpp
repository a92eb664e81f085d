/*
 * Checks times received as whole seconds against the range that still fits 64 bits once turned
 * into milliseconds. The type of the received value decides how it is compared, and the reader of
 * a reply's stamp uses the same limits.
 */
#include "utils/server_time.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace ServerTime {

bool isOutOfRange(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return false;
    switch (value.typeId()) {
    case QMetaType::Bool: return false;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double seconds = value.toDouble();
        return !(std::fabs(seconds) <= double(maxSeconds));  // NaN and infinities too
    }
    // Compared unsigned, because a value above the signed range would turn negative in
    // toLongLong() and could pass.
    case QMetaType::ULongLong: return value.toULongLong() > quint64(maxSeconds);
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong: return !isValidSeconds(value.toLongLong());
    case QMetaType::QString: {
        static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = value.toString().trimmed();
        // Text such as "12.5" or "abc" is not a whole number and so is not reported as out of
        // range.
        if (!wholeNumber.match(text).hasMatch()) return false;
        bool ok = false;
        const qint64 seconds = text.toLongLong(&ok);
        return !ok || !isValidSeconds(seconds);  // !ok: beyond 64 bits
    }
    default: return false;
    }
}

QStringList outOfRange(const QJsonObject& object, const QStringList& keys) {
    QStringList bad;
    for (const QString& key : keys)
        if (object.contains(key) && isOutOfRange(object.value(key).toVariant())) bad << key;
    return bad;
}

std::optional<qint64> replyStamp(const QString& content) {
    const QString text = content.trimmed();
    bool isNumber = false;
    const qint64 seconds = text.toLongLong(&isNumber);
    // A number out of range ends here with nullopt; it is not tried as JSON.
    if (isNumber) return isValidSeconds(seconds) ? std::optional<qint64>(seconds) : std::nullopt;
    const QJsonValue stamp = QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("update_time"));
    // Text that is not a JSON object yields an undefined value, which fails isDouble() just as a
    // quoted number does.
    if (!stamp.isDouble() || isOutOfRange(stamp.toVariant())) return std::nullopt;
    return qint64(stamp.toDouble());
}

}  // namespace ServerTime
