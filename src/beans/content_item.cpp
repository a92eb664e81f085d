/*
 * Turns rich-text operations between three shapes: variant maps, JSON objects and ContentItem
 * values, and joins their inserts into plain text. Reading ends in two shared templates,
 * attributesFrom() and itemFrom(), which take a lookup function, so variant and JSON sources
 * follow the same rules. Writing has one builder per consumer, plus a direct text writer that has
 * to produce the same members as the toJson() pair. A null QString or an empty optional stands for
 * an unset attribute throughout, and such a member is left out of the output, except for the type
 * in the stored form.
 */
#include "beans/content_item.h"

#include "utils/lenient_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <cmath>

namespace {
// These keys serve the reader and the QJsonObject builders. appendAttributes() spells the same
// names again as literals, so a key changed here has to change there too.
const QString kHeader = QStringLiteral("header");
const QString kBold = QStringLiteral("bold");
const QString kUnderline = QStringLiteral("underline");
const QString kFont = QStringLiteral("font");
const QString kSize = QStringLiteral("size");
const QString kColor = QStringLiteral("color");
const QString kBackground = QStringLiteral("background");
const QString kLink = QStringLiteral("link");
const QString kList = QStringLiteral("list");
const QString kIndent = QStringLiteral("indent");
const QString kType = QStringLiteral("type");

// Only a real boolean counts: a number 1 or the text "true" leaves the attribute unset.
std::optional<bool> boolOrNull(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return std::nullopt;
}

// Tests for null, not for empty, so a text that was set to "" is still written.
void putIfSet(QJsonObject& out, const QString& key, const QString& value) {
    if (!value.isNull()) out.insert(key, value);
}
// An optional that holds false or 0 is set and gets written; only an empty optional is skipped.
template <typename T>
void putIfSet(QJsonObject& out, const QString& key, const std::optional<T>& value) {
    if (value) out.insert(key, *value);
}
}  // namespace

QString realToText(double value) {
    // The finite test comes first because converting an infinity or NaN to qint64 is undefined,
    // and the 1e15 bound keeps the value well inside the qint64 range. So 14 becomes "14" plus
    // ".0", while 14.5 fails the floor test and takes the line below.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value)) + QStringLiteral(".0");
    // Shortest form that reads back as the same double. Whole numbers from 1e15 up also come here
    // and get no ".0".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

Attributes Attributes::ofType(ElementType type) {
    Attributes a;
    a.type = type;
    return a;
}

namespace {

// One reader for both forms attributes come in: variant maps, and the JSON
// objects of stored content text, read without a variant map on the way
// (each member as QJsonObject::toVariantMap() would give it).
template <typename Get>
Attributes attributesFrom(Get get) {
    Attributes a;
    a.header = LenientJson::intOrNull(get(kHeader));
    a.bold = boolOrNull(get(kBold));
    a.underline = boolOrNull(get(kUnderline));
    a.indent = LenientJson::intOrNull(get(kIndent));
    a.font = LenientJson::text(get(kFont));
    a.color = LenientJson::text(get(kColor));
    a.background = LenientJson::text(get(kBackground));
    a.link = LenientJson::text(get(kLink));
    a.list = LenientJson::text(get(kList));
    const QVariant size = get(kSize);
    // An absent or null size stays unset, so the fallback of 12 applies only to a value that is
    // present but gives no number.
    if (size.isValid() && !size.isNull()) a.size = LenientJson::doubleOrNull(size).value_or(12.0);
    a.type = elementTypeFromWord(LenientJson::text(get(kType)));
    return a;
}

template <typename Get>
ContentItem itemFrom(Get get) {
    ContentItem item;
    const QVariant insert = get(QStringLiteral("insert"));
    // An embed arrives as a map, but insert is a QString, so the map is kept as its JSON text.
    // ContentItem::toEditJson() reverses this for quotes.
    if (insert.typeId() == QMetaType::QVariantMap)
        item.insert = LenientJson::encode(LenientJson::toJsonObject(insert.toMap()));
    else
        item.insert = LenientJson::text(insert);
    // Makes a missing insert an empty text that is not null, so items read here never carry a null
    // insert.
    if (item.insert.isNull()) item.insert = QLatin1String("");
    return item;
}

}  // namespace

Attributes Attributes::fromJson(const QVariantMap& map) {
    return attributesFrom([&map](const QString& key) { return map.value(key); });
}

Attributes Attributes::fromJson(const QJsonObject& map) {
    // A missing key gives an undefined QJsonValue, whose variant is invalid, just as
    // QVariantMap::value() returns for a missing key. Both overloads therefore treat absence
    // alike.
    return attributesFrom([&map](const QString& key) { return map.value(key).toVariant(); });
}

QJsonObject Attributes::toJson() const {
    QJsonObject out;
    putIfSet(out, kHeader, header);
    putIfSet(out, kBold, bold);
    putIfSet(out, kFont, font);
    // The size goes out as text here, so 14 is written as "14.0"; toEditJson() writes the number
    // itself.
    if (size) out.insert(kSize, realToText(*size));
    putIfSet(out, kColor, color);
    putIfSet(out, kUnderline, underline);
    putIfSet(out, kBackground, background);
    putIfSet(out, kLink, link);
    putIfSet(out, kList, list);
    putIfSet(out, kIndent, indent);
    // typeOr() supplies text when no type is set, which is why this member needs no condition.
    out.insert(kType, elementTypeWord(typeOr()));
    return out;
}

// Differs from toJson() in more than the omitted color and link: size stays a number, and an unset
// type is left out instead of being filled in.
QJsonObject Attributes::toEditJson() const {
    QJsonObject out;
    putIfSet(out, kHeader, header);
    putIfSet(out, kBold, bold);
    putIfSet(out, kFont, font);
    putIfSet(out, kSize, size);
    putIfSet(out, kUnderline, underline);
    putIfSet(out, kBackground, background);
    putIfSet(out, kList, list);
    putIfSet(out, kIndent, indent);
    if (type) out.insert(kType, elementTypeWord(*type));
    return out;
}

// Starts from the editor form, so a member added to toEditJson() shows up here as well.
QJsonObject Attributes::toShowJson() const {
    QJsonObject out = toEditJson();
    putIfSet(out, kColor, color);
    putIfSet(out, kLink, link);
    return out;
}

ContentItem ContentItem::fromJson(const QVariantMap& map) {
    ContentItem item = itemFrom([&map](const QString& key) { return map.value(key); });
    const QVariant attributes = map.value(QStringLiteral("attributes"));
    // When the attributes are absent or not a map, the item keeps its default attributes, whose
    // type is text.
    if (attributes.typeId() == QMetaType::QVariantMap) item.attributes = Attributes::fromJson(attributes.toMap());
    return item;
}

ContentItem ContentItem::fromJson(const QJsonObject& map) {
    // The insert alone (an embed's map, or text) goes through its variant form.
    ContentItem item = itemFrom([&map](const QString& key) { return map.value(key).toVariant(); });
    const QJsonValue attributes = map.value(QStringLiteral("attributes"));
    if (attributes.isObject()) item.attributes = Attributes::fromJson(attributes.toObject());
    return item;
}

QJsonObject ContentItem::toJson() const {
    return QJsonObject{{QStringLiteral("insert"), insert.isNull() ? QString(QLatin1String("")) : insert},
                       {QStringLiteral("attributes"), attributes.toJson()}};
}

QJsonObject ContentItem::toEditJson() const {
    QJsonObject out;
    out.insert(QStringLiteral("insert"), insert.isNull() ? QString(QLatin1String("")) : insert);
    if (isQuote()) {
        QString error;
        // An empty quote insert is decoded as "{}", so the editor receives an empty map and not a
        // text.
        const QVariant decoded = LenientJson::decode(insert.isEmpty() ? QStringLiteral("{}") : insert, &error);
        // Inserting under the same key replaces the text put in above. If the insert does not
        // decode to a map, that text stays and the decoding error is dropped.
        if (decoded.typeId() == QMetaType::QVariantMap)
            out.insert(QStringLiteral("insert"), LenientJson::toJsonObject(decoded.toMap()));
    }
    out.insert(QStringLiteral("attributes"), attributes.toEditJson());
    return out;
}

namespace {

// Stored or pulled content text, read from its JSON document directly, with
// the errors LenientJson::listOf gives for text that is not a list.
std::optional<QList<ContentItem>> contentItemsOfText(const QString& text, QString* error) {
    // Stores the reason only if the caller passed a place for it, and returns nullopt so that each
    // check can report and leave in one statement.
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) return fail(parseError.errorString());
    if (doc.isObject()) return fail(QStringLiteral("not a JSON list"));
    if (!doc.isArray()) return fail(QStringLiteral("not a JSON list or map"));
    const QJsonArray ops = doc.array();
    QList<ContentItem> items;
    items.reserve(ops.size());
    for (const QJsonValue op : ops) {
        // One bad operation rejects the whole list; the items read before it are discarded, so
        // callers never get a partial note.
        if (!op.isObject()) return fail(QStringLiteral("an operation is not a map"));
        items.append(ContentItem::fromJson(op.toObject()));
    }
    return items;
}

}  // namespace

std::optional<QList<ContentItem>> contentItemsOf(const QVariant& value, QString* error) {
    // Has to come before the text branch, because contentItemsOfText() accepts only an array at
    // the top and would report the text "null" as an error.
    if (value.typeId() == QMetaType::QString && value.toString() == QLatin1String("null")) return QList<ContentItem>{};
    if (value.typeId() == QMetaType::QString) return contentItemsOfText(value.toString(), error);
    // A local text collects the error because it also decides whether the call failed, and the
    // caller's pointer may be null.
    QString listError;
    const QVariantList ops = LenientJson::listOf(value, &listError);
    if (!listError.isEmpty()) {
        if (error) *error = listError;
        return std::nullopt;
    }
    QList<ContentItem> items;
    items.reserve(ops.size());
    for (const QVariant& op : ops) {
        if (op.typeId() != QMetaType::QVariantMap) {
            if (error) *error = QStringLiteral("an operation is not a map");
            return std::nullopt;
        }
        items.append(ContentItem::fromJson(op.toMap()));
    }
    return items;
}

QJsonArray contentToJson(const QList<ContentItem>& content) {
    QJsonArray out;
    for (const ContentItem& item : content) out.append(item.toJson());
    return out;
}

namespace {

// Writes one member of a JSON object; `first` tells whether a comma goes before.
class MemberWriter {
public:
    // Keeps a reference to the output, which must outlive the writer. The comma state belongs to
    // one object, so every new object needs a writer of its own.
    explicit MemberWriter(QString& out) : m_out(out) {}
    // Writes the comma, the quoted name and the colon, after which the caller must append exactly
    // one value. With "bold" and then "size" the text grows by "bold": and later by ,"size":. The
    // name is not escaped, so it must hold no quotes, backslashes or control characters.
    void key(QLatin1String name) {
        if (!m_first) m_out += QLatin1Char(',');
        m_first = false;
        m_out += QLatin1Char('"');
        m_out += name;
        m_out += QLatin1String("\":");
    }
    // Returns before key() when the value is null; calling key() first would leave a name without
    // a value and a wrong comma state. flag() and number() keep the same order.
    void text(QLatin1String name, const QString& value) {
        if (value.isNull()) return;
        key(name);
        LenientJson::appendQuoted(m_out, value);
    }
    void flag(QLatin1String name, const std::optional<bool>& value) {
        if (!value) return;
        key(name);
        m_out += *value ? QLatin1String("true") : QLatin1String("false");
    }
    void number(QLatin1String name, const std::optional<qint64>& value) {
        if (!value) return;
        key(name);
        m_out += QString::number(*value);
    }

private:
    QString& m_out;
    bool m_first = true;
};

// Attributes::toJson()'s members in the order QJsonObject keeps them (by name).
void appendAttributes(QString& out, const Attributes& a) {
    // The calls below must stay sorted by name and use the same conditions as
    // Attributes::toJson(), or the text stops matching the encoded document.
    out += QLatin1Char('{');
    MemberWriter member(out);
    member.text(QLatin1String("background"), a.background);
    member.flag(QLatin1String("bold"), a.bold);
    member.text(QLatin1String("color"), a.color);
    member.text(QLatin1String("font"), a.font);
    member.number(QLatin1String("header"), a.header);
    member.number(QLatin1String("indent"), a.indent);
    member.text(QLatin1String("link"), a.link);
    member.text(QLatin1String("list"), a.list);
    // The size passes through realToText() and is written as a quoted text, as in toJson().
    if (a.size) member.text(QLatin1String("size"), realToText(*a.size));
    member.text(QLatin1String("type"), elementTypeWord(a.typeOr()));
    member.flag(QLatin1String("underline"), a.underline);
    out += QLatin1Char('}');
}

}  // namespace

QString contentJsonText(const QList<ContentItem>& content) {
    QString out;
    // Only an estimate for reserve(): 2 for the brackets and 48 per item on top of its insert.
    // Inserts of 5 and 10 characters give 2 + 53 + 58 = 113. A longer result is still correct,
    // since the string grows as needed.
    qsizetype length = 2;
    for (const ContentItem& item : content) length += item.insert.size() + 48;
    out.reserve(length);
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < content.size(); ++i) {
        const ContentItem& item = content.at(i);
        // "attributes" goes before "insert" because QJsonObject keeps its keys sorted, whatever
        // order ContentItem::toJson() names them in.
        out += i > 0 ? QLatin1String(",{\"attributes\":") : QLatin1String("{\"attributes\":");
        appendAttributes(out, item.attributes);
        out += QLatin1String(",\"insert\":");
        LenientJson::appendQuoted(out, item.insert);
        out += QLatin1Char('}');
    }
    out += QLatin1Char(']');
    return out;
}

QString getCopyValue(const QList<ContentItem>& content) {
    QString text;
    for (const ContentItem& item : content)
        if (!item.isQuote()) text += item.insert;
    // Trims once after joining, so whitespace between inserts survives: "a\n" and " b " give "a\n
    // b".
    text = text.trimmed();
    // With no text to join the string is still null; callers get an empty one that is not null.
    return text.isNull() ? QStringLiteral("") : text;
}

// Works on the raw maps without building ContentItems. An operation that is not a map reads as an
// empty map and adds nothing.
QString getCopyValue(const QVariantList& delta) {
    QString text;
    for (const QVariant& op : delta) {
        // A quote operation is left out here too.
        const QVariant attributes = op.toMap().value(QStringLiteral("attributes"));
        if (attributes.toMap().value(QStringLiteral("type")).toString() == QLatin1String("quote")) continue;
        const QVariant insert = op.toMap().value(QStringLiteral("insert"));
        // The type test skips embeds, whose insert is a map.
        if (insert.typeId() == QMetaType::QString) text += insert.toString();
    }
    text = text.trimmed();
    return text.isNull() ? QStringLiteral("") : text;
}
