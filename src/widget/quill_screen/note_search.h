#pragma once

#include "db/sqlite_db.h"
#include "utils/async.h"

#include <QString>

// The note search of the @ pop-up: the signed-in user's live text,
// text-and-picture and text-and-video notes whose plain text contains the
// typed text, newest first, follow-up records included.
class NoteSearch {
public:
    NoteSearch() = delete;

    // The typed token as searched: its first "@" removed, trimmed.
    static QString searchText(const QString& token);
    // A LIKE pattern that finds `text` literally anywhere: "%", "_" and the
    // escape character itself are escaped with "\" (the query's ESCAPE).
    static QString containsPattern(const QString& text);
    // The matching rows, read now; an empty list on any failure.
    static db::Rows find(const QString& text);
    // The same, completed on a later turn of the event loop.
    static void findAsync(const QString& text, QObject* context, Completion<db::Rows> done);
};
