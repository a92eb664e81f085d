#pragma once

#include "db/sqlite_db.h"

#include <QJsonArray>
#include <QString>
#include <optional>

// The quote rows of a note (TABLE_NOTE_QUOTE): which other notes it quotes.
class QuoteHelper {
public:
    // Replaces the signed-in user's quote rows of the note with one row per
    // quote map {"quote_unique_id", "title"} (each "" when absent); an empty
    // list only deletes. Every entry is checked before anything is written,
    // and the delete and the inserts are one transaction: a list with an
    // entry that is not a map, or a failed write, leaves the old quotes as
    // they were. False (logged) when nothing was written.
    static bool updateNoteQuote(const QString& uniqueId, const QJsonArray& quotes);
    // The same inside the caller's block transaction; throws db::DbError.
    static void updateNoteQuote(db::Connection& connection, const QString& uniqueId, const QJsonArray& quotes);

    // The rows of the list, or nothing (with `error` set) when an entry is not a map.
    static std::optional<db::Rows> quoteRows(const QString& uniqueId, const QJsonArray& quotes,
                                             const QString& userId, QString* error = nullptr);
};
