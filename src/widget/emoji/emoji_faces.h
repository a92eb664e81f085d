#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QTextDocument;

// Emoji in text are drawn with the colour emoji faces, as the emoji panel
// draws them. The text faces cannot simply list those faces after their
// own: a CJK or system face that has a plain glyph for a dingbat or an
// enclosed letter would still take it, and put first, the emoji faces
// would take the digits. So the emoji runs of a text get the emoji faces
// on their own.
namespace EmojiFaces {
// The colour emoji faces, then the text faces.
QStringList families();
// Whether a code point is one drawn as an emoji: the pictographs, the
// dingbats and symbols the panel offers, and the enclosed letters.
bool isEmoji(char32_t code);
// The emoji runs of a text as (start, length) in UTF-16 units, each with
// the variation selectors and joiners inside and after it.
QList<QPair<int, int>> runs(const QString& text);
// Draws the document's emoji runs with the colour faces from now on, as
// its text changes; the document keeps its characters' own formats.
void attach(QTextDocument* document);
}  // namespace EmojiFaces
