#pragma once

#include "db/sqlite_db.h"

#include <QStringList>
#include <functional>

// The side rows of notes (tag links, attachment rows, quote rows) are
// replaced per note: the old rows of the listed notes go, the given rows
// come in. Run inside a block transaction, so a page of pulled notes lands
// whole or not at all.
namespace SideRows {

// Calls fn for each run of at most 500 ids (well below SQLite's limit of
// bound parameters), with the values to bind, the user's id first, and the
// "?,?,..." text of the run's IN list.
void forIdChunks(const QStringList& uniqueIds, const QString& userId,
                 const std::function<void(const QVariantList& values, const QString& marks)>& fn);

// Deletes the user's rows of `table` whose unique_id is one of `uniqueIds`,
// then inserts `rows`. Throws db::DbError.
void replaceForNotes(db::Connection& connection, const QString& table, const QString& userId,
                     const QStringList& uniqueIds, const db::Rows& rows);

// The same as its own transaction; false when it was rolled back.
bool replaceForNotes(const QString& table, const QString& userId, const QStringList& uniqueIds,
                     const db::Rows& rows);

// The user's note rows whose unique_id is one of `uniqueIds`, read on the
// unique_id index; empty on failure.
db::Rows notesWithIds(const QStringList& uniqueIds, const QString& userId);

}  // namespace SideRows
