#pragma once

#include "beans/media.h"
#include "db/sqlite_db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// Helpers that keep one note's side rows and the sync watermarks in the
// local database.
namespace Utils {

// Replaces the note's tag links with one row per link map ({"name",
// "action"}), in one transaction: on failure the old links stay. False when
// it could not be stored.
bool setTagTableList(const QString& uniqueId, const QString& userId, const QList<QVariantMap>& links);

// Inserts each attachment's TABLE_NOTE_FILE row, or updates only its action
// when the row exists. A failing attachment is logged; the others go on.
// False when any of them failed.
bool updataFileNoteList(const QString& uniqueId, const QList<Media>& attachments);

// For each attachment with a pending action: after an upload, copies the
// listed fields of its JSON form into its file row; with isComplte (the server accepted the
// note), an added file's row gets action 0 and a removed file's row goes.
// All in one transaction; false (logged) when it was rolled back.
bool updataFileNoteStatus(const QString& uniqueId, const QList<Media>& attachments,
                          const QStringList& fields, bool isComplte = false);
// The same inside the caller's block transaction; throws db::DbError.
void updataFileNoteStatus(db::Connection& connection, const QString& uniqueId, const QList<Media>& attachments,
                          const QStringList& fields, bool isComplte = false);

// Stores the last pull times (whole seconds as text) of the signed-in user,
// and the note pull time in the cached user as well. A time too large to be
// one is refused (logged) and nothing is stored. False when nothing was stored.
bool setNoteUpdateTime(const std::optional<QString>& blockLastTime = std::nullopt,
                       const std::optional<QString>& tagLastTime = std::nullopt);

// The number of the signed-in user's notes.
qint64 getMaxlength();
// Whether the signed-in user has a note stored: one row read, not a count of
// them all (the start asks it before its first frame).
bool hasStoredNotes();

}  // namespace Utils
