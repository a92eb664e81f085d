#include "db/db_schema.h"

#include "db/db_tables.h"
#include "db/note_search_index.h"
#include "db/sqlite_db.h"
#include "utils/log_utils.h"

#include <QSet>

QString DbTables::ownerColumn(const QString& table) {
    if (table == aiChatDialogue || table == aiChat || table == aiChatRelationNote) return QStringLiteral("user_id");
    return QStringLiteral("userId");
}

bool DbTables::isKnownTable(const QString& table) {
    for (const auto& entry : DbSchema::tableGroup())
        if (entry.first == table) return true;
    return false;
}

bool DbOrder::isKnown(const QString& order) {
    return order == createTimeDesc || order == notePage || order == createTimeAsc;
}

namespace {

const QString kNoteList = QStringLiteral(
    "CREATE TABLE TABLE_NOTE_LIST (auto_id INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT, parent_id TEXT, "
    "content TEXT, userId TEXT, is_pinned TEXT, type TEXT, unique_id TEXT, is_collect INTEGER, is_todo INTEGER, "
    "tags TEXT, isUploadSuccess TEXT, isDownloadSuccess TEXT, create_time TEXT, file_duration TEXT, "
    "status INTEGER, update_time INTEGER, searchStr TEXT, attr TEXT, noteStatus INTEGER, is_toBottom INTEGER, "
    "isTranslationText INTEGER, attachment TEXT, isShowParseFail INTEGER, isParse INTEGER, "
    "voiceConvertText TEXT, polishState INTEGER, pendingFlags INTEGER)");
const QString kSearchList = QStringLiteral(
    "CREATE TABLE TABLE_SEARCH_LIST (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT, userId TEXT, "
    "create_time TEXT)");
const QString kVideoThumbnail = QStringLiteral(
    "CREATE TABLE TABLE_SEARCH_VIDEOTHUMNNAIL (id INTEGER PRIMARY KEY AUTOINCREMENT, userId TEXT, "
    "unique_id TEXT, videothumnnail TEXT)");
const QString kUserInfoCatch = QStringLiteral(
    "CREATE TABLE TABLE_USERINFO_CATCH (userId TEXT PRIMARY KEY, blckLastUpdataTime TEXT, "
    "tagLastUpdataTime TEXT)");
const QString kFileCache =
    QStringLiteral("CREATE TABLE TABLE_FILE_CACHE (userId TEXT PRIMARY KEY, path TEXT, fileId TEXT)");
const QString kTagList = QStringLiteral(
    "CREATE TABLE TABLE_TAG_LIST (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, userId TEXT, "
    "update_time TEXT, create_time TEXT, status TEXT, is_pinned INTEGER, is_deleted INTEGER, action INTEGER, "
    "original_name TEXT, sendState INTEGER, UNIQUE(name, userId))");
const QString kBlockTag = QStringLiteral(
    "CREATE TABLE TABLE_BLOCK_TAG (id INTEGER PRIMARY KEY AUTOINCREMENT, unique_id TEXT, name TEXT, "
    "userId TEXT, action INTEGER, status TEXT)");
const QString kNoteFile = QStringLiteral(
    "CREATE TABLE TABLE_NOTE_FILE (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT, unique_id TEXT, name TEXT, "
    "path TEXT, duration INTEGER, action INTEGER, userId TEXT, url TEXT, file_id TEXT)");
const QString kNoteQuote = QStringLiteral(
    "CREATE TABLE TABLE_NOTE_QUOTE (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, unique_id TEXT, "
    "quote_unique_id TEXT, userId TEXT, action INTEGER)");
const QString kAiChatDialogue = QStringLiteral(
    "CREATE TABLE TABLE_AI_CHAT_DIALOGUE (id INTEGER PRIMARY KEY AUTOINCREMENT, llm_id INTEGER, user_id TEXT, "
    "unique_id TEXT, title TEXT, tokens INTEGER, sync_network_state INTEGER, real_tokens INTEGER, "
    "embedding_tokens INTEGER, is_deleted INTEGER, created_at INTEGER, updated_at INTEGER, "
    "UNIQUE(user_id, unique_id))");
const QString kAiChat = QStringLiteral(
    "CREATE TABLE TABLE_AI_CHAT (id INTEGER PRIMARY KEY AUTOINCREMENT, ai_chat_id TEXT, unique_id TEXT, "
    "dialogue_id TEXT, user_id TEXT, send_id TEXT, type INTEGER, send_type INTEGER, action INTEGER, "
    "message_index INTEGER, message TEXT, path TEXT, tokens INTEGER, real_tokens INTEGER, "
    "embedding_tokens INTEGER, is_deleted INTEGER, created_at INTEGER, updated_at INTEGER)");
const QString kAiChatRelationNote = QStringLiteral(
    "CREATE TABLE TABLE_AI_CHAT_RELATION_NOTE (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT, "
    "note_id TEXT, ai_chat_id TEXT, unique_id TEXT, created_at INTEGER, updated_at INTEGER)");

// The tag table as the rebuild leaves it: every column, the name unique per user.
const QString kTagListFinal = QStringLiteral(
    "CREATE TABLE TABLE_TAG_LIST_final (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, userId TEXT, "
    "update_time TEXT, create_time TEXT, status TEXT, is_pinned INTEGER DEFAULT 0, is_deleted INTEGER DEFAULT 0, "
    "action INTEGER, original_name TEXT, sendState INTEGER, UNIQUE(name, userId))");

}  // namespace

const DbSchema::TableList& DbSchema::tableGroup() {
    static const TableList tables{
        {DbTables::noteList, kNoteList},
        {DbTables::searchList, kSearchList},
        {DbTables::videoThumbnail, kVideoThumbnail},
        {DbTables::userInfoCatch, kUserInfoCatch},
        {DbTables::fileCache, kFileCache},
        {DbTables::tagList, kTagList},
        {DbTables::blockTag, kBlockTag},
        {DbTables::noteFile, kNoteFile},
        {DbTables::noteQuote, kNoteQuote},
        {DbTables::aiChatDialogue, kAiChatDialogue},
        {DbTables::aiChat, kAiChat},
        {DbTables::aiChatRelationNote, kAiChatRelationNote},
    };
    return tables;
}

const DbSchema::TableList& DbSchema::updateTableGroup() { return tableGroup(); }

int DbSchema::readVersion(db::Connection& connection) {
    const db::Rows rows = connection.select(QStringLiteral("PRAGMA user_version;"));
    if (rows.isEmpty() || rows.first().isEmpty()) return 0;
    bool ok = false;
    const int version = rows.first().first().toInt(&ok);
    if (!ok) throw db::DbError(QStringLiteral("user_version is not a number"));
    return version;
}

void DbSchema::stampVersion(db::Connection& connection) {
    connection.execute(QStringLiteral("PRAGMA user_version = %1;").arg(kVersion));
}

bool DbSchema::isTableExits(db::Connection& connection, const QString& name) {
    return !connection
                .select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?;"), {name})
                .isEmpty();
}

QStringList DbSchema::columns(db::Connection& connection, const QString& table) {
    // table_info takes no bound parameter; its table-valued form does.
    QStringList names;
    for (const db::Row& row :
         connection.select(QStringLiteral("SELECT name FROM pragma_table_info(?);"), {table}))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

bool DbSchema::doesColumnExist(db::Connection& connection, const QString& table, const QString& column) {
    return columns(connection, table).contains(column);
}

void DbSchema::addColumnIfMissing(db::Connection& connection, const QString& table, const QString& column,
                                  const QString& type) {
    // Table, column and type are constants of this file, never outside text.
    if (doesColumnExist(connection, table, column)) return;
    connection.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(table, column, type));
}

// A file at version 0 may still hold the tables of an older client that
// never stamped a version: they get the columns added since, each only when
// missing, as an upgrade would give them (on a new file every guard skips).
void DbSchema::onCreate(db::Connection& connection) {
    recoverTagListRebuild(connection);
    for (const auto& [name, create] : tableGroup())
        if (!isTableExits(connection, name)) connection.execute(create);
    addMissingColumns(connection, 0);
    NoteSearchIndex::createForExistingRows(connection);
}

void DbSchema::onUpgrade(db::Connection& connection, int oldVersion) {
    recoverTagListRebuild(connection);
    for (const auto& [name, create] : updateTableGroup())
        if (!isTableExits(connection, name)) connection.execute(create);
    addMissingColumns(connection, oldVersion);
    if (oldVersion < 16) onUpgradeTagList(connection);
    if (oldVersion < 22) NoteSearchIndex::createForExistingRows(connection);
    if (oldVersion < 23) markWaitingFlags(connection);
}

// Older clients rebuilt the tag table statement by statement, without a
// transaction: renamed it to TABLE_TAG_LIST_backup, copied it into a new
// TABLE_TAG_LIST, dropped the backup, copied that into TABLE_TAG_LIST_final,
// dropped TABLE_TAG_LIST and renamed the final table. Cut off anywhere, it
// left one of those tables behind, and the rebuild here would either fail on
// it (so the file never opened) or start from a partial copy.
void DbSchema::recoverTagListRebuild(db::Connection& connection) {
    const QString finalTable = QStringLiteral("TABLE_TAG_LIST_final");
    const QString backup = QStringLiteral("TABLE_TAG_LIST_backup");
    if (isTableExits(connection, finalTable)) {
        // With TABLE_TAG_LIST gone it was cut off just before the last
        // rename, and the final table holds every tag; otherwise it is a copy.
        if (isTableExits(connection, DbTables::tagList))
            connection.execute(QStringLiteral("DROP TABLE TABLE_TAG_LIST_final"));
        else
            connection.execute(QStringLiteral("ALTER TABLE TABLE_TAG_LIST_final RENAME TO TABLE_TAG_LIST"));
    }
    if (!isTableExits(connection, backup)) return;
    // The backup is the tag table as it was before the rebuild, with all its
    // columns; TABLE_TAG_LIST then holds at most a copy of some of them. A row
    // found only there is kept as well.
    if (isTableExits(connection, DbTables::tagList)) {
        const QStringList target = columns(connection, backup);
        QStringList shared;
        for (const QString& column : columns(connection, DbTables::tagList))
            if (target.contains(column)) shared.append(column);
        // Column names come from table_info of the two tables, never from outside.
        const QString list = shared.join(QStringLiteral(", "));
        connection.execute(QStringLiteral("INSERT INTO TABLE_TAG_LIST_backup (%1) SELECT %1 FROM TABLE_TAG_LIST t "
                                          "WHERE NOT EXISTS (SELECT 1 FROM TABLE_TAG_LIST_backup b WHERE b.id = t.id)")
                               .arg(list));
        connection.execute(QStringLiteral("DROP TABLE TABLE_TAG_LIST"));
    }
    connection.execute(QStringLiteral("ALTER TABLE TABLE_TAG_LIST_backup RENAME TO TABLE_TAG_LIST"));
}

// Held notes with a change not in step (noteStatus edit, or a failed or
// unfinished send) when the file predates the column: the change may be a
// flag whose request failed, and which one is unknown, so all three go.
void DbSchema::markWaitingFlags(db::Connection& connection) {
    connection.execute(QStringLiteral("UPDATE TABLE_NOTE_LIST SET pendingFlags = 7 WHERE "
                                      "CAST(IFNULL(noteStatus, 0) AS INTEGER) NOT IN (0, 1) OR "
                                      "(CAST(IFNULL(noteStatus, 0) AS INTEGER) = 0 AND "
                                      "CAST(IFNULL(isUploadSuccess, 2) AS INTEGER) NOT IN (2, 5))"));
}

void DbSchema::addMissingColumns(db::Connection& connection, int oldVersion) {
    const QString integer = QStringLiteral("INTEGER");
    const QString text = QStringLiteral("TEXT");
    if (oldVersion < 23) addColumnIfMissing(connection, DbTables::noteList, QStringLiteral("pendingFlags"), integer);
    if (oldVersion < 21) {
        addColumnIfMissing(connection, DbTables::noteList, QStringLiteral("voiceConvertText"), text);
        addColumnIfMissing(connection, DbTables::noteList, QStringLiteral("polishState"), integer);
        addColumnIfMissing(connection, DbTables::noteList, QStringLiteral("parent_id"), text);
    }
    if (oldVersion < 20) {
        addColumnIfMissing(connection, DbTables::noteList, QStringLiteral("isParse"), integer);
        addColumnIfMissing(connection, DbTables::noteList, QStringLiteral("isShowParseFail"), integer);
        addColumnIfMissing(connection, DbTables::aiChatDialogue, QStringLiteral("sync_network_state"), integer);
    }
    if (oldVersion < 12) {
        addColumnIfMissing(connection, DbTables::tagList, QStringLiteral("action"), integer);
        addColumnIfMissing(connection, DbTables::tagList, QStringLiteral("original_name"), text);
        addColumnIfMissing(connection, DbTables::tagList, QStringLiteral("is_pinned"), integer);
        addColumnIfMissing(connection, DbTables::tagList, QStringLiteral("is_deleted"), integer);
        addColumnIfMissing(connection, DbTables::tagList, QStringLiteral("sendState"), integer);
        addColumnIfMissing(connection, DbTables::noteList, QStringLiteral("isTranslationText"), integer);
    }
}

// Gives the tag table its UNIQUE(name, userId). Every column the old table
// has is carried over (pin and delete marks, unsent renames and their send
// state); of several rows with the same name for one user, the most
// recently updated one is kept (the later row on a tie).
void DbSchema::onUpgradeTagList(db::Connection& connection) {
    if (!isTableExits(connection, DbTables::tagList)) return;
    connection.execute(kTagListFinal);
    const QStringList target = columns(connection, QStringLiteral("TABLE_TAG_LIST_final"));
    QStringList shared;
    for (const QString& column : columns(connection, DbTables::tagList))
        if (target.contains(column)) shared.append(column);
    // Column names come from table_info of the two tables, never from outside.
    const QString list = shared.join(QStringLiteral(", "));
    connection.execute(QStringLiteral(
        "INSERT INTO TABLE_TAG_LIST_final (%1) SELECT %1 FROM TABLE_TAG_LIST t WHERE NOT EXISTS ("
        "SELECT 1 FROM TABLE_TAG_LIST o WHERE o.name = t.name AND o.userId = t.userId AND ("
        "CAST(o.update_time AS INTEGER) > CAST(t.update_time AS INTEGER) OR ("
        "CAST(o.update_time AS INTEGER) = CAST(t.update_time AS INTEGER) AND o.id > t.id)))")
                           .arg(list));
    connection.execute(QStringLiteral("DROP TABLE TABLE_TAG_LIST"));
    connection.execute(QStringLiteral("ALTER TABLE TABLE_TAG_LIST_final RENAME TO TABLE_TAG_LIST"));
}

const QStringList& DbSchema::indexStatements() {
    static const QStringList statements{
        // The note pages and counts: the user's live notes, newest first.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_user_status_time ON TABLE_NOTE_LIST "
                       "(userId, status, create_time, auto_id)"),
        // The count of a view's top-level notes, read from the index alone
        // (parent_id included), instead of visiting every row of the user.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_user_status_time_parent ON TABLE_NOTE_LIST "
                       "(userId, status, create_time, auto_id, parent_id)"),
        // The tag pane's view counters, after every change: one pass over this
        // index alone, grouped by kind and flags, instead of visiting every
        // row (and its content) of the user. It leads with the status so that
        // lookups by user alone keep the user-led indexes and their order.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_status_user_type_flags ON TABLE_NOTE_LIST "
                       "(status, userId, type, is_collect, is_todo, parent_id)"),
        // Updates by id. Every such update also filters by user, so the
        // owner column is part of the key (as for the unique id below): with
        // the id alone the planner took the user-led index of half-sent
        // notes and visited every row of the user for each row a pull
        // rewrote.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_id_user ON TABLE_NOTE_LIST (id, userId)"),
        // A note by its unique id, and the follow-up records of a note. The
        // owner column is part of the key: every lookup also filters by user,
        // and with unique_id alone the planner may take a userId-led index
        // and scan all of the user's rows.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_unique_id ON TABLE_NOTE_LIST (unique_id, userId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_parent_id ON TABLE_NOTE_LIST (parent_id)"),
        // The notes a quit left half-sent, looked for at every start: without
        // it the look visits every row of the user (a quarter of the start at
        // 100,000 notes).
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_user_upload ON TABLE_NOTE_LIST (userId, isUploadSuccess)"),
        // Tag filter and the side rows of one note.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_block_tag_unique_id ON TABLE_BLOCK_TAG (unique_id, userId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_block_tag_user_name ON TABLE_BLOCK_TAG (userId, name)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_file_unique_id ON TABLE_NOTE_FILE (unique_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_quote_unique_id ON TABLE_NOTE_QUOTE (unique_id)"),
    };
    return statements;
}

bool DbSchema::hasAllIndexes(db::Connection& connection) {
    return connection
               .select(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'index' AND name IN ("
                                      "'idx_note_user_status_time', 'idx_note_user_status_time_parent', "
                                      "'idx_note_status_user_type_flags', 'idx_note_id_user', 'idx_note_unique_id', "
                                      "'idx_note_parent_id', 'idx_note_user_upload', 'idx_block_tag_unique_id', "
                                      "'idx_block_tag_user_name', "
                                      "'idx_note_file_unique_id', 'idx_note_quote_unique_id')"))
               .first()
               .value(QStringLiteral("n"))
               .toInt() == indexStatements().size();
}

void DbSchema::createIndexes(db::Connection& connection) {
    // The by-id index of the id alone, which the one above replaces.
    connection.execute(QStringLiteral("DROP INDEX IF EXISTS idx_note_id"));
    for (const QString& statement : indexStatements()) connection.execute(statement);
}
