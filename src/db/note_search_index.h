#pragma once

#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// The substring index of the notes' plain text (searchStr): an FTS5 table
// with the trigram tokenizer, one entry per TABLE_NOTE_LIST row under the
// row's auto_id. Triggers on the note table keep it in step inside the very
// statement that writes a row, so every writer (local edits, pushes, pulls,
// replays, deletes, the bin's purge) updates it in its own transaction.
//
// A file made before the index existed gets the table and the triggers in
// its upgrade and the older rows indexed afterwards, a run at a time on the
// event loop (buildStep); until the last run, searches read the rows
// themselves (isReady is false).
class NoteSearchIndex {
public:
    NoteSearchIndex() = delete;

    static inline const QString table = QStringLiteral("TABLE_NOTE_SEARCH");
    // Present while older rows wait to be indexed: the next auto_id to
    // index and the last one that existed when the index was made.
    static inline const QString buildTable = QStringLiteral("TABLE_NOTE_SEARCH_BUILD");
    static constexpr int kBuildRunRows = 500;

    // Whether this SQLite has FTS5 and its trigram tokenizer; without them
    // nothing is made and every search reads the rows.
    static bool isAvailable(db::Connection& connection);
    // A new file: the table and its triggers; nothing to index.
    static void create(db::Connection& connection);
    // An older file: the same, and the rows it holds queued for indexing.
    static void createForExistingRows(db::Connection& connection);
    static bool isReady(db::Connection& connection);
    // Whether rows still wait for the index.
    static bool isBuilding(db::Connection& connection);
    // Indexes the next run of waiting rows; answers whether more wait.
    // Throws db::DbError; the caller runs it in a transaction.
    static bool buildStep(db::Connection& connection, int rows = kBuildRunRows);

    // The tables SQLite keeps for the index ("TABLE_NOTE_SEARCH_data", ...),
    // whose row changes are the index's own bookkeeping, not note changes.
    static bool isIndexTable(const char* name);
};
