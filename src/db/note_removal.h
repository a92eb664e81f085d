#pragma once

#include "db/sqlite_db.h"

#include <QString>

// Removing a note for good: its rows in TABLE_NOTE_LIST, its follow-up
// records, and the file rows, tag links and quotes of all of them. Leaving
// any of those behind would keep attachments and tags of a note that no
// longer exists (the tag counts and the file cache would still see them).
namespace NoteRemoval {

// Inside the caller's block transaction; throws db::DbError. `noteKey` is
// the note's id, or its unique id when it has none.
void removeNote(db::Connection& connection, const QString& userId, const QString& noteKey);

// The same for the signed-in user in a transaction of its own: all or
// nothing. False (logged) when it was rolled back.
bool removeNoteForGood(const QString& noteKey);

}  // namespace NoteRemoval
