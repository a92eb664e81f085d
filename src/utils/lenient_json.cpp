/*
 * Converts between loosely typed QVariant values, JSON values and JSON text. intOrNull and
 * doubleOrNull decide what counts as a number, and text relies on intOrNull to print whole
 * numbers. listOf and mapOf accept a ready container or pass text to decode, then check the shape
 * of the result. Text lists are written by hand through appendQuoted, while other arrays and
 * objects go through QJsonDocument. The functions keep no state, and failures come back as empty
 * results, with a message where the caller supplies an error string.
 */
#include "utils/lenient_json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace LenientJson {

std::optional<qint64> intOrNull(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong u = value.toULongLong();
        // A value such as 9223372036854775808 would turn negative in the cast, so it gives
        // nothing.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(u);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // A JSON number 3.0 is the number 3; a fraction is not an integer.
        const double d = value.toDouble();
        if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
        // The limits sit just inside the qint64 range of about 9.223e18, because casting a double
        // outside that range is undefined. Whole doubles between the limit and the true end are
        // refused too.
        if (d < -9.2e18 || d > 9.2e18) return std::nullopt;
        return static_cast<qint64>(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        // Base 10 is fixed: " 42 " gives 42, while "0x10", "3.0" and an empty text give nothing.
        const qint64 n = value.toString().trimmed().toLongLong(&ok, 10);
        if (!ok) return std::nullopt;
        return n;
    }
    default:
        return std::nullopt;
    }
}

qint64 toInt(const QVariant& value, qint64 defaultValue) { return intOrNull(value).value_or(defaultValue); }

std::optional<double> doubleOrNull(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    if (value.typeId() == QMetaType::Bool) return std::nullopt;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d)) return std::nullopt;
        return d;
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

QString text(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray());
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QStringList:
        return QString();
    default:
        // Whole doubles lose their fraction here, so 3.0 becomes "3"; 2.5 is refused by intOrNull
        // and printed by toString below.
        if (const auto n = intOrNull(value)) return QString::number(*n);
        return value.toString();
    }
}

bool has(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    return it != map.constEnd() && it->isValid() && !it->isNull();
}

QVariant rowValue(const std::optional<qint64>& value) { return value ? QVariant(*value) : QVariant(); }
// In Qt 6 a QVariant holding a null QString is not itself null, so an invalid one is returned
// instead. An empty but non-null text stays a text.
QVariant rowValue(const QString& value) { return value.isNull() ? QVariant() : QVariant(value); }

QJsonValue jsonValue(const std::optional<qint64>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
QJsonValue jsonValue(const QString& value) {
    // Tests for null, not for empty: an empty non-null text is written as "".
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}
QJsonValue jsonValue(const std::optional<bool>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString encode(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
QString encode(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString encode(const QStringList& texts) {
    QString out;
    qsizetype length = 2;
    // Counts two quotes and a comma per text. For "a" and "bc" that is 2 + 4 + 5 = 11, one more
    // than the 10 characters written. Escapes can exceed the estimate, and the string then grows
    // by itself.
    for (const QString& t : texts) length += t.size() + 3;
    out.reserve(length);
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0) out += QLatin1Char(',');
        appendQuoted(out, texts.at(i));
    }
    out += QLatin1Char(']');
    return out;
}

// Copies stretches of unchanged characters in one go and breaks them only at a character that
// needs an escape. For a"b it appends a, then the escaped quote, and the final append after the
// loop brings b.
void appendQuoted(QString& out, QStringView text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto escapeAsCode = [&out](char16_t u) {
        const char16_t code[] = {u'\\', u'u', char16_t(kHex[(u >> 12) & 0xf]), char16_t(kHex[(u >> 8) & 0xf]),
                                 char16_t(kHex[(u >> 4) & 0xf]), char16_t(kHex[u & 0xf])};
        out.append(reinterpret_cast<const QChar*>(code), 6);
    };
    out += QLatin1Char('"');
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    const char16_t* run = begin;  // the start of characters that go out as they are
    for (const char16_t* p = begin; p != end; ++p) {
        const char16_t u = *p;
        const bool plain = u < 0x80 ? (u >= 0x20 && u != u'"' && u != u'\\') : !QChar::isSurrogate(u);
        if (plain) continue;
        if (QChar::isHighSurrogate(u) && p + 1 != end && QChar::isLowSurrogate(p[1])) {
            // run is not moved, so the pair stays in the pending stretch and is copied with it.
            ++p;  // a whole pair goes out as it is
            continue;
        }
        // The pending stretch must go out before the escape to keep the order; run then skips the
        // escaped character.
        out.append(reinterpret_cast<const QChar*>(run), p - run);
        run = p + 1;
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case 0x08: out += QLatin1String("\\b"); break;
        case 0x0c: out += QLatin1String("\\f"); break;
        case 0x0a: out += QLatin1String("\\n"); break;
        case 0x0d: out += QLatin1String("\\r"); break;
        case 0x09: out += QLatin1String("\\t"); break;
        default: escapeAsCode(u);  // another control character, or a surrogate alone
        }
    }
    out.append(reinterpret_cast<const QChar*>(run), end - run);
    out += QLatin1Char('"');
}

// error is written only on failure and never cleared, so a caller that reuses the string must
// empty it first. The same holds for listOf and mapOf.
QVariant decode(const QString& text, QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) *error = parseError.errorString();
        return QVariant();
    }
    if (doc.isArray()) return doc.array().toVariantList();
    if (doc.isObject()) return doc.object().toVariantMap();
    if (error) *error = QStringLiteral("not a JSON list or map");
    return QVariant();
}

QVariantList listOf(const QVariant& value, QString* error) {
    if (value.typeId() == QMetaType::QVariantList) return value.toList();
    if (value.typeId() == QMetaType::QStringList) return value.toList();
    if (value.typeId() == QMetaType::QString) {
        const QVariant decoded = decode(value.toString(), error);
        if (decoded.typeId() == QMetaType::QVariantList) return decoded.toList();
        // A valid result here is a map, for which decode set no error. When decoding itself
        // failed, its parser message is kept.
        if (decoded.isValid() && error) *error = QStringLiteral("not a JSON list");
        return {};
    }
    if (error) *error = QStringLiteral("not a list");
    return {};
}

QVariantMap mapOf(const QVariant& value, QString* error) {
    if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
    if (value.typeId() == QMetaType::QString) {
        const QVariant decoded = decode(value.toString(), error);
        if (decoded.typeId() == QMetaType::QVariantMap) return decoded.toMap();
        // As in listOf, "[]" gets this message, while a broken text keeps the one from decode.
        if (decoded.isValid() && error) *error = QStringLiteral("not a JSON map");
        return {};
    }
    if (error) *error = QStringLiteral("not a map");
    return {};
}

QJsonArray toJsonArray(const QVariantList& list) { return QJsonArray::fromVariantList(list); }
QJsonObject toJsonObject(const QVariantMap& map) { return QJsonObject::fromVariantMap(map); }

}  // namespace LenientJson

// Changes the given object in place and looks at its top level only; nulls inside nested objects
// stay.
QJsonObject& MapExtensions::filterNulls(QJsonObject& map) {
    for (auto it = map.begin(); it != map.end();) {
        if (it->isNull() || it->isUndefined())
            it = map.erase(it);
        else
            ++it;
    }
    return map;
}

// Containers are tested before the text form, because text gives a null string for them and a
// filled list would look empty. The numbers 0 and false count as not empty, since their texts are
// "0" and "false".
bool isNotEmpty(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return false;
    QString textForm;
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return !value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return !value.toMap().isEmpty();
    default:
        textForm = LenientJson::text(value);
    }
    // These are exact matches: two spaces or the text "{}" count as content, although an empty map
    // does not.
    return !(textForm.isEmpty() || textForm == QLatin1String("null") || textForm == QLatin1String(" ") ||
             textForm == QLatin1String("[]"));
}
