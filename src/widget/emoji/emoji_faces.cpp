/*
 * Finds the stretches of emoji in a text and gives them emoji fonts. attach puts a highlighter on
 * a document, and its highlightBlock formats what runs returns for each block. Starts and lengths
 * count UTF-16 units, as QString and setFormat do.
 */
#include "widget/emoji/emoji_faces.h"

#include "widget/view_theme.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextDocument>

namespace {
const char* const kAttached = "emojiFacesAttached";

// The zero width joiner, the two variation selectors and the combining keycap. They extend a run
// but do not begin one.
bool isJoiner(char32_t code) { return code == 0x200D || code == 0xFE0F || code == 0xFE0E || code == 0x20E3; }

// The emoji runs get the emoji faces; the rest of each character's format
// (size, colour, weight) stays as the document has it.
class EmojiHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override {
        const QList<QPair<int, int>> found = EmojiFaces::runs(text);
        if (found.isEmpty()) return;
        QTextCharFormat emoji;
        emoji.setFontFamilies(EmojiFaces::families());
        for (const auto& [start, length] : found) setFormat(start, length, emoji);
    }
};
}  // namespace

// Fonts are tried in order: emoji faces first, the ordinary ones for what those lack.
QStringList EmojiFaces::families() {
    QStringList out{QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji"),
                    QStringLiteral("Apple Color Emoji")};
    return out + ViewTheme::fontFamilies();
}

bool EmojiFaces::isEmoji(char32_t code) {
    return (code >= 0x1F000 && code <= 0x1FAFF) || (code >= 0x2600 && code <= 0x27BF) ||
           (code >= 0x2300 && code <= 0x23FF) || (code >= 0x2B00 && code <= 0x2BFF) || code == 0x24C2 ||
           code == 0x3030 || code == 0x303D || code == 0x3297 || code == 0x3299;
}

QList<QPair<int, int>> EmojiFaces::runs(const QString& text) {
    QList<QPair<int, int>> out;
    int start = -1;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is read as one code and skipped as two units; a lone surrogate keeps
        // its own value, which is no emoji, and counts as one.
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : char32_t(text.at(i).unicode());
        const int units = code > 0xFFFF ? 2 : 1;
        // In "a", U+2764, U+FE0F, "b" the run opens at 1, the selector continues it and "b" closes
        // it: start 1, length 2.
        const bool inRun = isEmoji(code) || (start >= 0 && isJoiner(code));
        if (inRun && start < 0) start = i;
        if (!inRun && start >= 0) {
            out.append({start, i - start});
            start = -1;
        }
        i += units;
    }
    // A run that reaches the end of the text has no following character to close it.
    if (start >= 0) out.append({start, int(text.size()) - start});
    return out;
}

void EmojiFaces::attach(QTextDocument* document) {
    // The property marks a document already served, so a repeated call adds no second highlighter.
    // The highlighter is the document's child and is deleted with it.
    if (!document || document->property(kAttached).toBool()) return;
    document->setProperty(kAttached, true);
    // At once, not on the next turn: a card is measured and drawn now.
    (new EmojiHighlighter(document))->rehighlight();
}
