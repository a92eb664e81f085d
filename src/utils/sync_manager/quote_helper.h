#pragma once

#include "db/sqlite_db.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// The quote rows of notes (TABLE_NOTE_QUOTE): which notes a note quotes.
// Every row carries the signed-in user's id, whatever the quote map holds:
// the readers select quote rows by user id, so a row with another owner
// would be a quote that never shows and is never replaced.
namespace QuoteHelper {

// The label every quote row shows.
inline const QString quoteTitle = QStringLiteral("引用内容>>");

// One row per quote map ({"unique_id", "quote_unique_id"}) of the note.
db::Rows setNewQuoteTableList(const QList<QVariantMap>& quotes, const QString& userId);

// Replaces the quote rows of the listed notes with `rows`, in one
// transaction. A failure is logged; false when nothing was written.
bool batchingDbQuoteNote(const QStringList& uniqueIds, const db::Rows& rows, const QString& userId);

// Replaces one note's quote rows with the given quote maps ({"quote_unique_id",
// "title"}), in one transaction; an empty list only deletes.
bool updateNoteQuote(const QString& uniqueId, const QList<QVariantMap>& quotes, const QString& userId);

}  // namespace QuoteHelper
