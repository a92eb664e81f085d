#pragma once

#include "beans/content_item.h"
#include "widget/build_text/build_text_document.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QTextDocument>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace test {

// Content items as the composer writes them.
ContentItem textItem(const QString& text);
ContentItem boldItem(const QString& text);
ContentItem tagItem(const QString& text);
ContentItem linkItem(const QString& text);
ContentItem quoteItem(const QString& title, const QString& uniqueId);
// The line end of a list line ("ordered", "bullet", "checked", "unchecked").
ContentItem listEnd(const QString& kind);

// The document as the reader sees it: blocks joined by "\n", check boxes as
// "[x]" and "[ ]".
QString rendered(const QTextDocument& doc);

// The middle of the character at a position, in document coordinates.
QPointF pointOf(const QTextDocument& doc, int position);
// The position of the first occurrence of a text in the document.
int positionOf(const QTextDocument& doc, const QString& text);
// The format of the character at a position.
QTextCharFormat formatAt(const QTextDocument& doc, int position);

}  // namespace test
