#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTextObjectInterface>

class QTextDocument;

// The quote of another note inside an editor's text: one inline embed
// {"styled-embedQuote-mention": {"unique_id": <note>, "title": "引用内容>>"}},
// shown as "@" and its title in green.
namespace MentionEmbed {
inline const QString kType = QStringLiteral("styled-embedQuote-mention");
inline const QString kTitle = QStringLiteral("引用内容>>");
// The embed's insert map for a quoted note.
QJsonObject of(const QString& uniqueId);
}  // namespace MentionEmbed

// The editors' only embed builder: what an embed shows and what it copies
// as plain text. Embeds of other kinds show and copy nothing, but stay in
// the document as they came.
class MentionEmbedBuilder {
public:
    static bool isMention(const QJsonObject& embed);
    // "@" and the title for a quote; "" for any other embed.
    static QString build(const QJsonObject& embed);
    static QString toPlainText(const QJsonObject& embed);
};

// Draws the embeds of a document laid out in a view: one line, "@" and the
// title in green, cut with an ellipsis when longer than the line allows.
class EmbedTextObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    // Registers a handler for the document's embeds (owned by the document).
    static void install(QTextDocument* doc);

    QSizeF intrinsicSize(QTextDocument* doc, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int position,
                    const QTextFormat& format) override;

private:
    static QString label(QTextDocument* doc, const QTextFormat& format, qreal* width);
};
