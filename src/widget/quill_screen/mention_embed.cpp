/*
 * Creates the quote embed, turns it into text and paints it as an inline object. After install()
 * has registered a handler with the document's layout, the layout asks intrinsicSize for the room
 * and drawObject for the painting. Both take their text from label(), so the measured width and
 * the painted text agree.
 */
#include "widget/quill_screen/mention_embed.h"

#include "utils/delta/delta_codec.h"
#include "widget/quill_screen/editor_look.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>

namespace {
constexpr qreal kMaxWidth = 320.0;
const char* const kInstalled = "embedTextObjectInstalled";
}  // namespace

QJsonObject MentionEmbed::of(const QString& uniqueId) {
    return QJsonObject{{kType, QJsonObject{{QStringLiteral("unique_id"), uniqueId}, {QStringLiteral("title"), kTitle}}}};
}

bool MentionEmbedBuilder::isMention(const QJsonObject& embed) { return embed.value(MentionEmbed::kType).isObject(); }

QString MentionEmbedBuilder::build(const QJsonObject& embed) { return toPlainText(embed); }

QString MentionEmbedBuilder::toPlainText(const QJsonObject& embed) {
    if (!isMention(embed)) return QString();
    // A quote without a title gives a bare "@".
    return QStringLiteral("@") + embed.value(MentionEmbed::kType).toObject().value(QStringLiteral("title")).toString();
}

void EmbedTextObject::install(QTextDocument* doc) {
    if (!doc || doc->property(kInstalled).toBool()) return;
    // The mark lives on the document itself, so showing the same document again adds no second
    // handler.
    doc->setProperty(kInstalled, true);
    doc->documentLayout()->registerHandler(kEmbedObjectType, new EmbedTextObject(doc));
}

QString EmbedTextObject::label(QTextDocument* doc, const QTextFormat& format, qreal* width) {
    // The embed travels as JSON text inside the character format and is parsed anew at each
    // measuring and painting.
    const QJsonObject embed = Delta::parseMap(format.stringProperty(DeltaProperty::embed));
    const QString text = MentionEmbedBuilder::build(embed);
    const QFontMetricsF metrics(format.toCharFormat().font());
    qreal room = kMaxWidth;
    // textWidth() is not positive while no line width is set, and then only the maximum applies.
    // With a width of 300 and a margin of 4 the room is 292; with 500 it is 320.
    if (doc && doc->textWidth() > 0) room = qMin(room, doc->textWidth() - 2 * doc->documentMargin());
    const QString shown = metrics.elidedText(text, Qt::ElideRight, qMax<qreal>(room, 0));
    if (width) *width = metrics.horizontalAdvance(shown);
    return shown;
}

QSizeF EmbedTextObject::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) {
    qreal width = 0;
    label(doc, format, &width);
    // An inline object stands on the baseline with all of its height above
    // it: as tall as the text's ascent, its label's baseline is the line's.
    const QFontMetricsF metrics(format.toCharFormat().font());
    return QSizeF(width, metrics.ascent());
}

void EmbedTextObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int,
                                 const QTextFormat& format) {
    const QString text = label(doc, format, nullptr);
    // Embeds of other kinds have an empty label, so they take no width and paint nothing.
    if (text.isEmpty()) return;
    painter->save();
    painter->setFont(format.toCharFormat().font());
    painter->setPen(EditorLook::kQuote);
    // drawText at a point takes the baseline, which is the bottom of the rectangle because its
    // height is the ascent alone.
    painter->drawText(QPointF(rect.left(), rect.bottom()), text);
    painter->restore();
}
