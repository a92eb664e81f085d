/*
 * Builds content items for the text tests and reads finished documents back as plain values. The
 * item helpers start from textItem and set one attribute on top. The readers rely on the
 * properties the builder leaves in the character formats and on the document's layout, so tests
 * can speak of text and positions instead of blocks and fragments.
 */
#include "build_text_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace test {

ContentItem textItem(const QString& text) {
    ContentItem item;
    item.insert = text;
    return item;
}

ContentItem boldItem(const QString& text) {
    ContentItem item = textItem(text);
    item.attributes.bold = true;
    return item;
}

ContentItem tagItem(const QString& text) {
    ContentItem item = textItem(text);
    item.attributes.type = ElementType::tag;
    return item;
}

ContentItem linkItem(const QString& text) {
    ContentItem item = textItem(text);
    item.attributes.type = ElementType::link;
    return item;
}

// A quote carries its title and id as compact JSON inside the insert text, so the builder has to
// parse it before it can show anything.
ContentItem quoteItem(const QString& title, const QString& uniqueId) {
    const QJsonObject mention{{QStringLiteral("title"), title}, {QStringLiteral("unique_id"), uniqueId}};
    const QJsonObject embed{{QStringLiteral("styled-embedQuote-mention"), mention}};
    ContentItem item = textItem(QString::fromUtf8(QJsonDocument(embed).toJson(QJsonDocument::Compact)));
    item.attributes.type = ElementType::quote;
    return item;
}

ContentItem listEnd(const QString& kind) {
    ContentItem item = textItem(QStringLiteral("\n"));
    item.attributes.list = kind;
    return item;
}

QString rendered(const QTextDocument& doc) {
    QStringList blocks;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString line;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // A check box is an image, whose text is a placeholder character, so its state is
            // taken from the payload.
            if (f.charFormat().intProperty(SpanProperty::kind) == static_cast<int>(SpanKind::checkbox))
                line += f.charFormat().stringProperty(SpanProperty::payload) == QLatin1String("checked") ? "[x]" : "[ ]";
            else
                line += f.text();
        }
        blocks << line;
    }
    return blocks.join(QLatin1Char('\n'));
}

QPointF pointOf(const QTextDocument& doc, int position) {
    (void)doc.size();  // lays the whole document out
    const QTextBlock block = doc.findBlock(position);
    const QTextLayout* layout = block.layout();
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    // Averages the character's left and right edges. Its exact edge could count as the
    // neighbouring character in a hit test.
    const qreal x = (line.cursorToX(inBlock) + line.cursorToX(inBlock + 1)) / 2;
    const QPointF origin = doc.documentLayout()->blockBoundingRect(block).topLeft();
    return origin + QPointF(x, line.y() + line.height() / 2);
}

int positionOf(const QTextDocument& doc, const QString& text) {
    const QTextCursor c = doc.find(text);
    return c.isNull() ? -1 : c.selectionStart();
}

QTextCharFormat formatAt(const QTextDocument& doc, int position) {
    // QTextCursor wants a mutable document, but this one is just read.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    // charFormat describes the character before the cursor, so the cursor goes one past the
    // position asked for.
    c.setPosition(position + 1);
    return c.charFormat();
}

}  // namespace test
