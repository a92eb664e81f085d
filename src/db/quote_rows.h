#pragma once

#include "db/sqlite_db.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// Quote rows (TABLE_NOTE_QUOTE) of pulled notes, beside QuoteHelper's
// per-note replacement. Every row carries the signed-in user's id, whatever
// the pulled quote holds: the readers select quote rows by user id, so a row
// with another owner would be a quote that never shows and is never replaced.
namespace QuoteRows {

// The label every quote row shows.
inline const QString quoteTitle = QStringLiteral("引用内容>>");

// One row per quote map ({"unique_id", "quote_unique_id"}) of the note.
db::Rows setNewQuoteTableList(const QList<QVariantMap>& quotes, const QString& userId);

// Replaces the quote rows of the listed notes with `rows`, in one
// transaction. A failure is logged; false when nothing was written.
bool batchingDbQuoteNote(const QStringList& uniqueIds, const db::Rows& rows, const QString& userId);

}  // namespace QuoteRows
