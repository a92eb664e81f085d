#pragma once

#include "constants/note_enums.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// Formatting and kind of one rich-text operation. Every field is optional;
// a null QString means "not set".
struct Attributes {
    std::optional<qint64> header;
    std::optional<bool> bold;
    std::optional<bool> underline;
    QString font;
    std::optional<double> size;
    QString color;
    QString background;
    QString link;
    QString list;
    std::optional<qint64> indent;
    std::optional<ElementType> type;

    // A missing or unknown "type" reads as text; a "size" text that is not a
    // number reads as 12.
    static Attributes fromJson(const QVariantMap& map);
    static Attributes fromJson(const QJsonObject& map);
    static Attributes ofType(ElementType type);

    // Stored and sent form: "size" as text ("14.0"), "type" always present.
    QJsonObject toJson() const;
    // Form given to the editor: only set fields, no color and no link.
    QJsonObject toEditJson() const;
    // Form read by the read-only text view: only set fields, color and link kept.
    QJsonObject toShowJson() const;

    ElementType typeOr(ElementType fallback = ElementType::text) const { return type.value_or(fallback); }
};

// One Delta operation: an insert text and its attributes. A quote's insert
// is the JSON text of its embed map {"styled-embedQuote-mention": {...}}.
struct ContentItem {
    QString insert;
    Attributes attributes = Attributes::ofType(ElementType::text);

    static ContentItem fromJson(const QVariantMap& map);
    static ContentItem fromJson(const QJsonObject& map);

    QJsonObject toJson() const;
    // Form given to the editor: a quote's insert is decoded into its map.
    QJsonObject toEditJson() const;

    bool isQuote() const { return attributes.typeOr() == ElementType::quote; }
};

// Content items from a stored or sent content value: a list of operation
// maps or its JSON text ("null" is the empty list). Nothing, with `error`,
// when the value is neither or an operation is not a map.
std::optional<QList<ContentItem>> contentItemsOf(const QVariant& value, QString* error);

// The JSON text the content list is stored and sent as.
QJsonArray contentToJson(const QList<ContentItem>& content);
// LenientJson::encode(contentToJson(content)), written directly: the same
// text, without a JSON document on the way (a pulled page writes 299).
QString contentJsonText(const QList<ContentItem>& content);

// The plain text of a note: every non-quote insert, joined, then trimmed.
QString getCopyValue(const QList<ContentItem>& content);
// The same over Delta operation maps: every text insert joined; embeds skipped.
QString getCopyValue(const QVariantList& delta);

// Dart-style text of a real number: 14 is "14.0", 14.5 is "14.5".
QString realToText(double value);
