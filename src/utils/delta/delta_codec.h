#pragma once

#include "utils/delta/delta.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextListFormat>
#include <optional>

// The one way between a Delta and a QTextDocument, for the editors and the
// read-only note text: documents are built with text cursors and formats,
// never from markup.
//
// The Delta's attributes are the truth. Each op's attributes are kept with
// their exact values on its characters (DeltaProperty::inlineAttributes),
// the attributes of a line end on its block (DeltaProperty::lineAttributes),
// and an embed is one U+FFFC character of the object type kEmbedObjectType
// that keeps its whole insert map (DeltaProperty::embed). What the text
// looks like is derived from them by a DeltaLook, and reading a document
// back reads only these properties. So document positions are Delta
// offsets (UTF-16 units, one per embed, one per line end), and an embed or
// attribute nobody here knows survives a round trip untouched.

namespace DeltaProperty {
inline constexpr int inlineAttributes = QTextFormat::UserProperty + 0x100;  // QString: compact JSON map
inline constexpr int lineAttributes = QTextFormat::UserProperty + 0x101;    // QString, on block formats
inline constexpr int embed = QTextFormat::UserProperty + 0x102;             // QString: the embed's insert map
inline constexpr int listKind = QTextFormat::UserProperty + 0x103;          // QString, on list formats
}  // namespace DeltaProperty

inline constexpr int kEmbedObjectType = QTextFormat::UserObject + 0x10;

// How attributes are drawn. The base draws everything plain.
class DeltaLook {
public:
    virtual ~DeltaLook() = default;
    // The look of characters with these attributes in a line with those.
    virtual QTextCharFormat charFormat(const QJsonObject& inlineAttributes, const QJsonObject& lineAttributes) const;
    virtual QTextBlockFormat blockFormat(const QJsonObject& lineAttributes) const;
    // The list a line belongs to; neighbouring lines of the same "list"
    // value share one. Nothing: the line is in no list.
    virtual std::optional<QTextListFormat> listFormat(const QJsonObject& lineAttributes) const;
};

// A document that loads nothing by itself: resources it shows are added
// before use, and any other name stays unresolved instead of reaching the
// disk or the network.
class DeltaDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// The writing primitives every document of note text is built with.
class DeltaWriter {
public:
    explicit DeltaWriter(QTextCursor& cursor) : m_cursor(cursor) {}
    // A text without line ends.
    void text(const QString& text, const QTextCharFormat& format);
    void lineBreak(const QTextBlockFormat& block, const QTextCharFormat& format);
    void image(const QTextImageFormat& format);

private:
    QTextCursor& m_cursor;
};

namespace DeltaCodec {

// Replaces the document's content by the Delta (undo history kept off).
void write(QTextDocument& doc, const QJsonArray& delta, const DeltaLook& look);
// Inserts the Delta at the cursor's position, its line ends splitting
// lines as they do in a Delta (the line the inserted "\n" ends takes its
// attributes; the rest of the line keeps its own). The cursor ends behind
// it. Returns the inserted length.
int insert(QTextCursor& cursor, const QJsonArray& delta, const DeltaLook& look);
// Inserts a typed text: every character gets `attributes`, and a line end
// in it splits its line into two with the line's attributes.
int insertText(QTextCursor& cursor, const QString& text, const QJsonObject& attributes, const DeltaLook& look);

// The document's Delta: attribute keys sorted, equal neighbours joined,
// ending with "\n" (an empty document is one "\n" op).
QJsonArray read(const QTextDocument& doc);
// The ops of the range [from, to), joined but not completed.
QJsonArray read(const QTextDocument& doc, int from, int to);

// Each line's text and "\n"; an embed is U+FFFC. Its length is the
// document's Delta length.
QString plainText(const QTextDocument& doc);
int length(const QTextDocument& doc);

QJsonObject inlineAttributesAt(const QTextDocument& doc, int position);
QJsonObject lineAttributesOf(const QTextBlock& block);
// The embed's insert map at a position; nothing for any other character.
std::optional<QJsonObject> embedAt(const QTextDocument& doc, int position);

// Sets (value not null) or removes (null) an inline attribute on the
// characters of [from, to); line ends are left alone.
void formatText(QTextDocument& doc, int from, int to, const QString& key, const QJsonValue& value,
                const DeltaLook& look);
// Sets or removes a line attribute on every line touching [from, to].
void formatLine(QTextDocument& doc, int from, int to, const QString& key, const QJsonValue& value,
                const DeltaLook& look);
// The format an embed or a text with these attributes is written with.
QTextCharFormat charFormat(const QJsonObject& attributes, const QJsonObject& lineAttributes,
                           const std::optional<QJsonObject>& embed, const DeltaLook& look);
// The fragment holding the character at a position; nothing past the end.
std::optional<QTextFragment> fragmentAt(const QTextDocument& doc, int position);
// A new format for the characters of [start, end).
struct FormatChange {
    int start;
    int end;
    QTextCharFormat format;
};
// Applies changes collected in a fragment walk; applied only after it, as a
// format change may merge or split the fragments being walked.
void applyFormats(QTextDocument& doc, const QList<FormatChange>& changes);
// Re-derives the look of every character, line and list from the kept
// attributes (after a look changes, such as the text scale).
void restyle(QTextDocument& doc, const DeltaLook& look);

}  // namespace DeltaCodec
