#pragma once

#include "beans/content_item.h"
#include "db/sqlite_db.h"

#include <QColor>
#include <QJsonArray>
#include <QString>
#include <optional>

// The quote rows of a note (TABLE_NOTE_QUOTE): which other notes it quotes.
class QuoteHelper {
public:
    // A quote inside a note's text is an operation whose text is a JSON
    // object; its key "styled-embedQuote-mention" holds "title" and "unique_id".
    static inline const QString kMentionKey = QStringLiteral("styled-embedQuote-mention");

    // What a note's text view draws for a quote.
    struct Quote {
        QString title;           // the span's text; empty for a broken quote
        QString uniqueId;        // the quoted note
        QColor color;            // the given colour, else green 0xFF08B860
        bool underline = false;  // only when the operation has no temporaryIndex
        bool operator==(const Quote&) const = default;
    };
    // Decodes the quote operation's text ("" reads as {}). A text that is no
    // JSON object, or whose mention is not an object, gives an empty quote
    // (no title, nothing to tap); the rest of the note is unaffected. The
    // view opens a tapped quote with QuotedNoteOpener (it shows a dialog).
    static Quote buildQuote(const QString& opText, const QString& colorText, std::optional<int> temporaryIndex);

    // Replaces the signed-in user's quote rows of the note with one row per
    // quote map {"quote_unique_id", "title"} (each "" when absent); an empty
    // list only deletes. Every entry is checked before anything is written,
    // and the delete and the inserts are one transaction: a list with an
    // entry that is not a map, or a failed write, leaves the old quotes as
    // they were. False (logged) when nothing was written.
    static bool updateNoteQuote(const QString& uniqueId, const QJsonArray& quotes);
    // The same inside the caller's block transaction; throws db::DbError.
    static void updateNoteQuote(db::Connection& connection, const QString& uniqueId, const QJsonArray& quotes);

    // A new text of the note came without a quote list: the quote rows of
    // notes the text no longer quotes go, the others stay (a text that
    // keeps its quotes may be sent without the list, e.g. a checklist tick).
    static void keepQuotedIn(db::Connection& connection, const QString& uniqueId, const QList<ContentItem>& text);

    // The rows of the list, or nothing (with `error` set) when an entry is not a map.
    static std::optional<db::Rows> quoteRows(const QString& uniqueId, const QJsonArray& quotes,
                                             const QString& userId, QString* error = nullptr);
};
