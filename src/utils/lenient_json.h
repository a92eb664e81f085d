#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Readers and writers shared by the records. Records are read from three
// kinds of maps: their own JSON form, database rows (where integers may come
// back as text) and the maps made from pulled protobuf messages (where every
// 64-bit number is decimal text). So integers are read leniently: a number
// or its decimal text is accepted, and an empty or unparsable value gives
// the field's default.
namespace LenientJson {

// A whole number from a number or its decimal text; nothing for null, an
// empty or unparsable text, a fraction, a boolean or a value out of range.
std::optional<qint64> intOrNull(const QVariant& value);
qint64 toInt(const QVariant& value, qint64 defaultValue);
// A real number from a number or its text.
std::optional<double> doubleOrNull(const QVariant& value);

// Text of a value: texts unchanged, numbers as their decimal text, booleans
// as "true"/"false"; a null QString for null, absent, lists and maps.
QString text(const QVariant& value);
// A value that is present in the map and not null.
bool has(const QVariantMap& map, const QString& key);

// The row form of optional values: null when empty.
QVariant rowValue(const std::optional<qint64>& value);
QVariant rowValue(const QString& value);
// The JSON form of optional values: null when empty.
QJsonValue jsonValue(const std::optional<qint64>& value);
QJsonValue jsonValue(const QString& value);
QJsonValue jsonValue(const std::optional<bool>& value);

// JSON text (compact) of a list or map.
QString encode(const QJsonArray& array);
QString encode(const QJsonObject& object);
// The same text as encode(QJsonArray::fromStringList(texts)), written
// directly: a pulled page writes a tag list for every note.
QString encode(const QStringList& texts);
// Appends `text` as a JSON string, escaped as QJsonDocument's writer escapes
// it (so that a directly written value is the same text): quote, backslash
// and control characters escaped, a surrogate without its pair as \uXXXX,
// everything else as it is.
void appendQuoted(QString& out, QStringView text);
// Decodes JSON text; on failure returns an invalid QVariant and sets `error`.
QVariant decode(const QString& text, QString* error);

// A list value: a list as it is, or the JSON text of a list. `error` is set
// (and an empty list returned) for anything else.
QVariantList listOf(const QVariant& value, QString* error);
// A map value: a map as it is, or the JSON text of a map.
QVariantMap mapOf(const QVariant& value, QString* error);

QJsonArray toJsonArray(const QVariantList& list);
QJsonObject toJsonObject(const QVariantMap& map);

}  // namespace LenientJson

namespace MapExtensions {
// Removes every entry whose value is null and returns the same map.
QJsonObject& filterNulls(QJsonObject& map);
}  // namespace MapExtensions

// False for an empty value, a value whose text form is empty, and the text
// forms "null", " " and "[]"; true otherwise.
bool isNotEmpty(const QVariant& value);
