#pragma once

#include "db/sqlite_db.h"

#include <QString>
#include <QStringList>

// Removing a note for good: its rows in TABLE_NOTE_LIST, its follow-up
// records, and the file rows, tag links and quotes of all of them. Leaving
// any of those behind would keep attachments and tags of a note that no
// longer exists (the tag counts and the file cache would still see them).
namespace NoteRemoval {

// Inside the caller's block transaction; throws db::DbError. `noteKey` is
// the note's id, or its unique id when it has none. Without `withRecords`
// the note's follow-up records stay (the caller deals with them).
void removeNote(db::Connection& connection, const QString& userId, const QString& noteKey, bool withRecords = true);

// The unique ids of the note's follow-up records, whatever their status.
QStringList recordIds(db::Connection& connection, const QString& userId, const QString& noteKey);

}  // namespace NoteRemoval
