#pragma once

#include <QColor>
#include <QString>
#include <optional>

// A quote of another note inside a note's text. The quote operation's text
// is a JSON object whose key "styled-embedQuote-mention" holds "title" and
// "unique_id".
namespace QuoteSpan {

inline const QString kMentionKey = QStringLiteral("styled-embedQuote-mention");

// What the text view draws for a quote.
struct Quote {
    QString title;     // the span's text; empty for a broken quote
    QString uniqueId;  // the quoted note
    QColor color;      // the given colour, else green 0xFF08B860
    bool underline = false;  // only when the operation has no temporaryIndex
    bool operator==(const Quote&) const = default;
};

// Decodes the quote operation's text ("" reads as {}). A text that is no
// JSON object, or whose mention is not an object, gives an empty quote
// (no title, nothing to tap); the rest of the note is unaffected.
Quote buildQuote(const QString& opText, const QString& colorText, std::optional<int> temporaryIndex);

}  // namespace QuoteSpan
