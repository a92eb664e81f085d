#pragma once

#include "db/sqlite_db.h"

#include <QStringList>

// The side rows of notes (tag links, attachment rows, quote rows) are
// replaced per note: the old rows of the listed notes go, the given rows
// come in. Run inside a block transaction, so a page of pulled notes lands
// whole or not at all.
namespace SideRows {

// Deletes the user's rows of `table` whose unique_id is one of `uniqueIds`,
// then inserts `rows`. Throws db::DbError.
void replaceForNotes(db::Connection& connection, const QString& table, const QString& userId,
                     const QStringList& uniqueIds, const db::Rows& rows);

// The same as its own transaction; false when it was rolled back.
bool replaceForNotes(const QString& table, const QString& userId, const QStringList& uniqueIds,
                     const db::Rows& rows);

}  // namespace SideRows
