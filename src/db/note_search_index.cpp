/*
 * Creates the search table with its triggers, and fills it for notes that were there before. The
 * state lives in the database: the build table's presence means that older rows wait, and its
 * single row says where to go on, so indexing resumes after a restart. createForExistingRows
 * writes that row, each buildStep moves it forward, and the step that finds nothing left drops the
 * table, which turns isReady true.
 */
#include "db/note_search_index.h"

#include "db/sqlite_db.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// An entry's rowid is its note's auto_id, so triggers and buildStep reach it directly. The update
// trigger deletes under the old auto_id first, or a renumbered note would leave a stale entry. IS
// NOT, unlike <>, also notices a change from or to NULL.
const QStringList& schemaStatements() {
    static const QStringList statements{
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS TABLE_NOTE_SEARCH USING fts5(searchStr, tokenize='trigram')"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_note_search_insert AFTER INSERT ON TABLE_NOTE_LIST BEGIN "
                       "INSERT OR REPLACE INTO TABLE_NOTE_SEARCH (rowid, searchStr) VALUES (new.auto_id, new.searchStr); "
                       "END"),
        // A pulled page rewrites every column of its rows: only a changed
        // text costs the index anything.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_note_search_update AFTER UPDATE OF searchStr, auto_id "
                       "ON TABLE_NOTE_LIST WHEN old.searchStr IS NOT new.searchStr OR old.auto_id IS NOT new.auto_id "
                       "BEGIN "
                       "DELETE FROM TABLE_NOTE_SEARCH WHERE rowid = old.auto_id; "
                       "INSERT OR REPLACE INTO TABLE_NOTE_SEARCH (rowid, searchStr) VALUES (new.auto_id, new.searchStr); "
                       "END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_note_search_delete AFTER DELETE ON TABLE_NOTE_LIST BEGIN "
                       "DELETE FROM TABLE_NOTE_SEARCH WHERE rowid = old.auto_id; END"),
    };
    return statements;
}

bool exists(db::Connection& connection, const QString& name) {
    return !connection.select(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"), {name}).isEmpty();
}

}  // namespace

bool NoteSearchIndex::isAvailable(db::Connection& connection) {
    if (sqlite3_libversion_number() < 3034000) return false;  // the trigram tokenizer came with 3.34
    const db::Rows rows = connection.select(QStringLiteral("SELECT sqlite_compileoption_used('ENABLE_FTS5') AS fts5"));
    return !rows.isEmpty() && rows.first().value(QStringLiteral("fts5")).toInt() == 1;
}

void NoteSearchIndex::create(db::Connection& connection) {
    if (!isAvailable(connection)) return;
    // Every statement has IF NOT EXISTS, so a repeated call does no harm.
    for (const QString& statement : schemaStatements()) connection.execute(statement);
}

void NoteSearchIndex::createForExistingRows(db::Connection& connection) {
    if (!isAvailable(connection)) return;
    create(connection);
    // Without notes no build table is made, and the index is ready at once.
    if (connection.select(QStringLiteral("SELECT 1 FROM TABLE_NOTE_LIST LIMIT 1")).isEmpty()) return;
    connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS TABLE_NOTE_SEARCH_BUILD "
                                      "(next_auto_id INTEGER, last_auto_id INTEGER)"));
    // Leaves one state row after a repeated call; indexing then starts over, and buildStep passes
    // over the entries that exist.
    connection.execute(QStringLiteral("DELETE FROM TABLE_NOTE_SEARCH_BUILD"));
    // With a highest auto_id of 1200 this stores 0 and 1200. Later notes lie beyond that range and
    // reach the index through the insert trigger.
    connection.execute(QStringLiteral("INSERT INTO TABLE_NOTE_SEARCH_BUILD (next_auto_id, last_auto_id) "
                                      "SELECT 0, IFNULL(MAX(auto_id), 0) FROM TABLE_NOTE_LIST"));
}

bool NoteSearchIndex::isReady(db::Connection& connection) {
    return exists(connection, table) && !exists(connection, buildTable);
}

bool NoteSearchIndex::isBuilding(db::Connection& connection) { return exists(connection, buildTable); }

// Rows written since the index was made are already in it (the triggers);
// a waiting row that was rewritten meanwhile is too, so it is not added twice.
bool NoteSearchIndex::buildStep(db::Connection& connection, int rows) {
    if (!isBuilding(connection)) return false;
    const db::Rows state =
        connection.select(QStringLiteral("SELECT next_auto_id, last_auto_id FROM TABLE_NOTE_SEARCH_BUILD LIMIT 1"));
    const qint64 next = state.isEmpty() ? 0 : state.first().value(QStringLiteral("next_auto_id")).toLongLong();
    const qint64 last = state.isEmpty() ? 0 : state.first().value(QStringLiteral("last_auto_id")).toLongLong();
    // The LIMIT sits in the inner query so that MAX sees just this run's rows. Gaps in auto_id
    // therefore don't shrink a run. With no row left, MAX gives NULL.
    const db::Rows run = connection.select(
        QStringLiteral("SELECT MAX(auto_id) AS upto FROM (SELECT auto_id FROM TABLE_NOTE_LIST WHERE auto_id >= ? "
                       "AND auto_id <= ? ORDER BY auto_id LIMIT ?)"),
        {next, last, rows});
    const QVariant upto = run.isEmpty() ? QVariant() : run.first().value(QStringLiteral("upto"));
    // For ids 1 to 1200 and runs of 500, three calls end at 500, 1000 and 1200 and answer true;
    // the fourth finds nothing, drops the table and answers false.
    if (upto.isNull()) {
        connection.execute(QStringLiteral("DROP TABLE TABLE_NOTE_SEARCH_BUILD"));
        return false;
    }
    connection.execute(QStringLiteral("INSERT INTO TABLE_NOTE_SEARCH (rowid, searchStr) SELECT n.auto_id, n.searchStr "
                                      "FROM TABLE_NOTE_LIST n WHERE n.auto_id >= ? AND n.auto_id <= ? AND NOT EXISTS "
                                      "(SELECT 1 FROM TABLE_NOTE_SEARCH s WHERE s.rowid = n.auto_id)"),
                       {next, upto});
    // Must share a transaction with the insert above, so that the position never runs ahead of the
    // entries.
    connection.execute(QStringLiteral("UPDATE TABLE_NOTE_SEARCH_BUILD SET next_auto_id = ?"), {upto.toLongLong() + 1});
    return true;
}

// A prefix match, so it also accepts the search table itself and the build table. A null name
// gives false.
bool NoteSearchIndex::isIndexTable(const char* name) {
    static const QByteArray prefix = table.toUtf8();
    return name && std::strncmp(name, prefix.constData(), size_t(prefix.size())) == 0;
}
