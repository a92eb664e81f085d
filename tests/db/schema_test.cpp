/*
 * Checks how a database file gets its tables: a new one is created whole, and an older one is
 * brought to DbSchema::kVersion when DBManager opens it. The older files are lists of SQL
 * statements, which writeOldFile runs on a plain connection and stamps with a version. The manager
 * then opens the file, and the result is compared with the rows from before and with tables made
 * fresh from DbSchema::tableGroup. SetUp has already opened a current file, so these tests first
 * close the manager and then work on oldPath.
 */
#include "db_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_schema.h"
#include "db/db_tables.h"

#include <QFile>

using namespace test;

namespace {

// Call this with the database closed. In WAL mode fresh writes may still be in the separate log
// file, and the close of the last connection brings them into the main file. A file that cannot be
// read gives an empty array.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// In a new file the order by rowid is the order of creation, which one test compares with the
// table group. SQLite's own tables and those of the note search are left out.
QStringList tableNames(db::Connection& c) {
    QStringList names;
    for (const db::Row& row : c.select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
             "AND name NOT LIKE 'TABLE_NOTE_SEARCH%' ORDER BY rowid")))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

// Tables as older clients left them, built from the steps that upgrade them.
const QString kOldNoteColumns = QStringLiteral(
    "auto_id INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT, content TEXT, userId TEXT, is_pinned TEXT, type TEXT, "
    "unique_id TEXT, is_collect INTEGER, is_todo INTEGER, tags TEXT, isUploadSuccess TEXT, isDownloadSuccess TEXT, "
    "create_time TEXT, file_duration TEXT, status INTEGER, update_time INTEGER, searchStr TEXT, attr TEXT, "
    "noteStatus INTEGER, is_toBottom INTEGER, attachment TEXT");
// The tables that all four old layouts below have in common. The note and tag tables differ
// between the versions and are written out in each of them.
const QStringList kSideTables{
    QStringLiteral("CREATE TABLE TABLE_SEARCH_LIST (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT, userId TEXT, "
                   "create_time TEXT)"),
    QStringLiteral("CREATE TABLE TABLE_SEARCH_VIDEOTHUMNNAIL (id INTEGER PRIMARY KEY AUTOINCREMENT, userId TEXT, "
                   "unique_id TEXT, videothumnnail TEXT)"),
    QStringLiteral("CREATE TABLE TABLE_USERINFO_CATCH (userId TEXT PRIMARY KEY, blckLastUpdataTime TEXT, "
                   "tagLastUpdataTime TEXT)"),
    QStringLiteral("CREATE TABLE TABLE_FILE_CACHE (userId TEXT PRIMARY KEY, path TEXT, fileId TEXT)"),
    QStringLiteral("CREATE TABLE TABLE_BLOCK_TAG (id INTEGER PRIMARY KEY AUTOINCREMENT, unique_id TEXT, name TEXT, "
                   "userId TEXT, action INTEGER, status TEXT)"),
    QStringLiteral("CREATE TABLE TABLE_NOTE_FILE (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT, unique_id TEXT, "
                   "name TEXT, path TEXT, duration INTEGER, action INTEGER, userId TEXT, url TEXT, file_id TEXT)"),
    QStringLiteral("CREATE TABLE TABLE_NOTE_QUOTE (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, unique_id TEXT, "
                   "quote_unique_id TEXT, userId TEXT, action INTEGER)"),
};
// Lacks the column sync_network_state, which the upgrade has to add while it keeps the rows.
const QString kOldDialogue = QStringLiteral(
    "CREATE TABLE TABLE_AI_CHAT_DIALOGUE (id INTEGER PRIMARY KEY AUTOINCREMENT, llm_id INTEGER, user_id TEXT, "
    "unique_id TEXT, title TEXT, tokens INTEGER, real_tokens INTEGER, embedding_tokens INTEGER, is_deleted INTEGER, "
    "created_at INTEGER, updated_at INTEGER, UNIQUE(user_id, unique_id))");

// The statements run in the order of the list, so a table must come before the rows that go into
// it. The version is what the file claims to be, and a test may change it to something the tables
// do not match.
struct OldFile {
    int version;
    QStringList statements;
};

// The oldest layout here: the tag table has neither "action" nor the pin, rename and send columns,
// and the notes have no column beyond the old ones. The tags belong to two users, so an upgrade
// that looked only at the signed-in user would lose one.
OldFile version10() {
    QStringList s{QStringLiteral("CREATE TABLE TABLE_NOTE_LIST (") + kOldNoteColumns + QLatin1Char(')'),
                  QStringLiteral("CREATE TABLE TABLE_TAG_LIST (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                                 "userId TEXT, update_time TEXT, create_time TEXT, status TEXT)")};
    // The side tables have to exist before the insert into TABLE_BLOCK_TAG further down.
    s += kSideTables;
    s << QStringLiteral("INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, status, type, create_time, searchStr) "
                        "VALUES ('n1', 'n1', 'u1', 1, '1', '1700000000', 'old note')")
      << QStringLiteral("INSERT INTO TABLE_TAG_LIST (name, userId, update_time, create_time, status) "
                        "VALUES ('work', 'u1', '100', '100', '0'), ('home', 'u2', '100', '100', '0')")
      << QStringLiteral("INSERT INTO TABLE_BLOCK_TAG (unique_id, name, userId, action, status) "
                        "VALUES ('n1', 'work', 'u1', 0, '0')");
    return {10, s};
}

// Version 15: tag columns present but no UNIQUE, two rows named "work" for
// u1; isParse already there (an ALTER that must be skipped).
OldFile version15() {
    QStringList s{QStringLiteral("CREATE TABLE TABLE_NOTE_LIST (") + kOldNoteColumns +
                      QStringLiteral(", isTranslationText INTEGER, isParse INTEGER)"),
                  QStringLiteral("CREATE TABLE TABLE_TAG_LIST (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                                 "userId TEXT, update_time TEXT, create_time TEXT, status TEXT, action INTEGER, "
                                 "original_name TEXT, is_pinned INTEGER, is_deleted INTEGER, sendState INTEGER)"),
                  kOldDialogue};
    s += kSideTables;
    // The three tags get the ids 1, 2 and 3 in the order of the values. Other tests rely on this:
    // id 1 is the older "work", id 2 the newer one with the rename from "job", and id 3 is "life".
    s << QStringLiteral("INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, status, type, create_time, isParse) "
                        "VALUES ('n1', 'n1', 'u1', 1, '2', '1700000000', 1)")
      << QStringLiteral("INSERT INTO TABLE_TAG_LIST (name, userId, update_time, create_time, status, action, "
                        "original_name, is_pinned, is_deleted, sendState) VALUES "
                        "('work', 'u1', '100', '100', '0', 0, NULL, 1, 0, 0), "
                        "('work', 'u1', '200', '100', '0', 4, 'job', 1, 0, 2), "
                        "('life', 'u1', '300', '100', '0', 3, NULL, 1, 0, 1)")
      << QStringLiteral("INSERT INTO TABLE_AI_CHAT_DIALOGUE (user_id, unique_id, title) VALUES ('u1', 'd1', 't')");
    return {15, s};
}

// Version 18: the tag table already rebuilt; no AI tables at all.
OldFile version18() {
    // Has isTranslationText but no isParse, so here, unlike in version 15, the column really has
    // to be added.
    QStringList s{QStringLiteral("CREATE TABLE TABLE_NOTE_LIST (") + kOldNoteColumns +
                      QStringLiteral(", isTranslationText INTEGER)"),
                  QStringLiteral("CREATE TABLE TABLE_TAG_LIST (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                                 "userId TEXT, update_time TEXT, create_time TEXT, status TEXT, is_pinned INTEGER "
                                 "DEFAULT 0, is_deleted INTEGER DEFAULT 0, action INTEGER, original_name TEXT, "
                                 "sendState INTEGER, UNIQUE(name, userId))")};
    s += kSideTables;
    // This note has status 2, so the upgrade must keep notes in the bin as well.
    s << QStringLiteral("INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, status, type, create_time) "
                        "VALUES ('n1', 'n1', 'u1', 2, '3', '1700000000')")
      << QStringLiteral("INSERT INTO TABLE_TAG_LIST (name, userId, is_pinned, action) VALUES ('work', 'u1', 1, 2)");
    return {18, s};
}

// Version 20: the notes have their parse columns but no pendingFlags yet, and the tag table is
// already unique per name and user.
OldFile version20() {
    QStringList s{QStringLiteral("CREATE TABLE TABLE_NOTE_LIST (") + kOldNoteColumns +
                      QStringLiteral(", isTranslationText INTEGER, isShowParseFail INTEGER, isParse INTEGER)"),
                  QStringLiteral("CREATE TABLE TABLE_TAG_LIST (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                                 "userId TEXT, update_time TEXT, create_time TEXT, status TEXT, is_pinned INTEGER, "
                                 "is_deleted INTEGER, action INTEGER, original_name TEXT, sendState INTEGER, "
                                 "UNIQUE(name, userId))")};
    s += kSideTables;
    // Takes the last three of the twelve tables from the current schema by their position. A
    // change in the order of the table group changes what this old file contains.
    s << DbSchema::tableGroup().at(9).second << DbSchema::tableGroup().at(10).second
      << DbSchema::tableGroup().at(11).second
      << QStringLiteral("INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, status, type, create_time) "
                        "VALUES ('n1', 'n1', 'u1', 1, '1', '1700000000')")
      << QStringLiteral("INSERT INTO TABLE_NOTE_FILE (unique_id, name, userId, action) VALUES ('n1', 'a.png', 'u1', 1)");
    return {20, s};
}

// Writes through a connection of its own, without DBManager, so no upgrade step touches the file
// while it is being built. The manager must not have the path open.
void writeOldFile(const QString& path, const OldFile& old) {
    auto c = db::Connection::open(path);
    for (const QString& statement : old.statements) c->execute(statement);
    c->execute(QStringLiteral("PRAGMA user_version = %1").arg(old.version));
}

class SchemaTest : public DbTest {
protected:
    // Apart from dbPath(), which SetUp has already filled with the current schema.
    QString oldPath() const { return root() + QStringLiteral("/old.db"); }
};

}  // namespace

TEST_F(SchemaTest, NewFileHasTwelveTablesInOrderAndTheCurrentVersion) {
    // The names come from the table group itself, so this checks the order of creation, and the
    // fixed number below notices an added or lost table.
    QStringList expected;
    for (const auto& entry : DbSchema::tableGroup()) expected.append(entry.first);
    EXPECT_EQ(tableNames(connection()), expected);
    EXPECT_EQ(expected.size(), 12);
    EXPECT_EQ(DbSchema::readVersion(connection()), DbSchema::kVersion);
    // The speed indexes exist but are not part of the versioned schema.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'")),
              DbSchema::indexStatements().size());
}

// The look for half-sent notes at every start reads its own index, not
// every row of the user.
TEST_F(SchemaTest, TheStartsLookForHalfSentNotesUsesAnIndex) {
    const db::Rows plan = connection().select(
        QStringLiteral("EXPLAIN QUERY PLAN SELECT unique_id FROM TABLE_NOTE_LIST WHERE userId = ? AND isUploadSuccess = ?"),
        {QStringLiteral("u1"), 1});
    // The plan has one row for each step. A single row that names the index means one lookup and
    // no further pass over the table.
    ASSERT_EQ(plan.size(), 1);
    EXPECT_TRUE(plan.first().value(QStringLiteral("detail")).toString().contains(QLatin1String("idx_note_user_upload")))
        << plan.first().value(QStringLiteral("detail")).toString().toStdString();
}

// A note row rewritten or read by id and owner (every pulled note that
// replaces a row, every push) reads the by-id index, not every row of the
// user; a file made with the older index of the id alone gets the new one.
TEST_F(SchemaTest, ANoteByIdAndOwnerUsesTheByIdIndex) {
    // Gives the first step of the plan as text, or an empty string if there is none. EXPLAIN QUERY
    // PLAN does not run the statement, so the update changes nothing and the bound values can be
    // anything.
    auto planOf = [&](const QString& sql) {
        QVariantList values;
        // One value is bound for each question mark, so the same helper serves statements with
        // different numbers of parameters.
        for (qsizetype i = 0; i < sql.count(QLatin1Char('?')); ++i) values << QStringLiteral("a");
        const db::Rows plan = connection().select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, values);
        return plan.isEmpty() ? QString() : plan.first().value(QStringLiteral("detail")).toString();
    };
    const QStringList lookups{QStringLiteral("UPDATE TABLE_NOTE_LIST SET content = ? WHERE id = ? AND userId = ?"),
                              QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE id = ? AND userId = ? LIMIT 1")};
    for (const QString& sql : lookups)
        EXPECT_TRUE(planOf(sql).contains(QLatin1String("idx_note_id_user"))) << planOf(sql).toStdString();

    // Puts the file into the state with the older index, while its version stays the current one.
    connection().execute(QStringLiteral("DROP INDEX idx_note_id_user"));
    connection().execute(QStringLiteral("CREATE INDEX idx_note_id ON TABLE_NOTE_LIST (id)"));
    manager().close();
    // As the version is already current, no upgrade step is due. The exchange of the indexes must
    // therefore happen on opening, whatever the version.
    ASSERT_TRUE(manager().openAt(dbPath()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_note_id'")), 0);
    EXPECT_TRUE(planOf(lookups.first()).contains(QLatin1String("idx_note_id_user")));
}

TEST_F(SchemaTest, DefaultFileLivesInTheAppFolderByRunEnvironment) {
    manager().close();
    // With no file open, asking for the connection opens the default file by itself.
    ASSERT_NE(manager().myDB(), nullptr);
    // Only the beginning of the path is fixed here; the rest may depend on the run environment.
    EXPECT_TRUE(DBManager::databasePath().startsWith(root() + QStringLiteral("/tessik/parvokMsgWs")));
    EXPECT_TRUE(QFile::exists(DBManager::databasePath()));
}

TEST_F(SchemaTest, ReopeningACurrentFileChangesNothing) {
    insertNotes({note(QStringLiteral("a"))});
    manager().close();
    // Taken after the close, so that the inserted note is in the main file and not only in the log
    // beside it.
    const QByteArray before = fileBytes(dbPath());
    ASSERT_TRUE(manager().openAt(dbPath()));
    manager().close();
    // Comparing the bytes also catches writes that leave the rows alike, such as stamping the same
    // version again or building an index anew.
    EXPECT_EQ(fileBytes(dbPath()), before);
}

TEST_F(SchemaTest, OlderFilesUpgradeToTheCurrentVersionWithEveryRowIntact) {
    // Each layout goes through the same checks: columns, rows, tag table and a second opening.
    for (const OldFile& old : {version10(), version15(), version18(), version20()}) {
        SCOPED_TRACE(old.version);
        // The manager has a file open from SetUp or from the round before, and it must let go
        // before the file is removed and written again.
        manager().close();
        QFile::remove(oldPath());
        writeOldFile(oldPath(), old);
        // The rows of each table as the old file held them, read through a separate connection.
        // The inner block ends that connection's scope before the manager opens the file.
        QHash<QString, db::Rows> before;
        {
            auto c = db::Connection::open(oldPath());
            for (const QString& table : tableNames(*c))
                before.insert(table, c->select(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1")));
        }
        ASSERT_TRUE(manager().openAt(oldPath()));
        EXPECT_EQ(DbSchema::readVersion(connection()), DbSchema::kVersion);
        for (const auto& [table, create] : DbSchema::tableGroup()) {
            // Here "want" holds the columns of the upgraded file, and "expected" those of the
            // fresh table.
            QStringList want = DbSchema::columns(connection(), table);
            // Compare with a table made fresh from the current schema.
            auto fresh = db::Connection::open(QStringLiteral(":memory:"));
            // An empty table in memory from the current CREATE statement gives the columns to
            // compare with, so the test needs no list of its own.
            fresh->execute(create);
            QStringList expected = DbSchema::columns(*fresh, table);
            // ALTER TABLE adds a column at the end, so an upgraded table may have the same columns
            // in another order. Sorting both lists compares the names alone.
            want.sort();
            expected.sort();
            EXPECT_EQ(want, expected) << table.toStdString();
        }
        // Goes over the old tables and their old columns only. Tables and columns that the upgrade
        // adds have no earlier value to compare with.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() == DbTables::tagList) continue;  // checked below: duplicates collapse
            // Sorted by the first column as in the snapshot, so that rows with the same index
            // belong together.
            const db::Rows after = rows(QStringLiteral("SELECT * FROM ") + it.key() + QStringLiteral(" ORDER BY 1"));
            // The sizes must agree before the rows are compared by index; a difference ends the
            // test here.
            ASSERT_EQ(after.size(), it.value().size()) << it.key().toStdString();
            for (int i = 0; i < after.size(); ++i)
                for (auto col = it.value()[i].cbegin(); col != it.value()[i].cend(); ++col)
                    EXPECT_EQ(after[i].value(col.key()), col.value()) << it.key().toStdString() << " " << col.key().toStdString();
        }
        // The tag table is unique per name and user afterwards.
        EXPECT_FALSE(DbSchema::isTableExits(connection(), QStringLiteral("TABLE_TAG_LIST_backup")));
        // The inner query gives a row for each name and user that occurs more than once, so 0
        // means no duplicates. The next check makes sure that the table itself now forbids them.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT name, userId FROM TABLE_TAG_LIST "
                                        "GROUP BY name, userId HAVING COUNT(*) > 1)")),
                  0);
        EXPECT_TRUE(connection()
                        .select(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'TABLE_TAG_LIST'"))
                        .first()
                        .value(QStringLiteral("sql"))
                        .toString()
                        .contains(QStringLiteral("UNIQUE")));
        // Opening the upgraded file again changes nothing.
        manager().close();
        // Taken after the upgrade is complete and the file closed. If the next opening ran any
        // step again, the bytes would differ.
        const QByteArray upgraded = fileBytes(oldPath());
        ASSERT_TRUE(manager().openAt(oldPath()));
        manager().close();
        EXPECT_EQ(fileBytes(oldPath()), upgraded);
        // Leaves the manager with an open file, as each round finds it at its start.
        ASSERT_TRUE(manager().openAt(oldPath()));
    }
}

TEST_F(SchemaTest, TagRebuildKeepsEveryColumnAndTheNewestOfDuplicateNames) {
    manager().close();
    writeOldFile(oldPath(), version15());
    ASSERT_TRUE(manager().openAt(oldPath()));
    const db::Rows tags = rows(QStringLiteral("SELECT * FROM TABLE_TAG_LIST ORDER BY id"));
    // Three tags went in. The two named "work" become one, and "life" has no rival.
    ASSERT_EQ(tags.size(), 2);
    // The second "work" (update_time 200) wins, with its unsent rename and pin mark.
    EXPECT_EQ(tags[0].value("id").toLongLong(), 2);
    // These values come from the row that won. A rebuild that copied only the basic columns would
    // lose the rename and the send state here.
    EXPECT_EQ(tags[0].value("original_name").toString(), "job");
    EXPECT_EQ(tags[0].value("action").toLongLong(), 4);
    EXPECT_EQ(tags[0].value("sendState").toLongLong(), 2);
    EXPECT_EQ(tags[0].value("is_pinned").toLongLong(), 1);
    EXPECT_EQ(tags[1].value("name").toString(), "life");
    EXPECT_EQ(tags[1].value("is_pinned").toLongLong(), 1);
    // The AI dialogue of version 15 gains its column and keeps its row.
    EXPECT_TRUE(DbSchema::doesColumnExist(connection(), DbTables::aiChatDialogue, QStringLiteral("sync_network_state")));
    // Version 15 had this one dialogue; adding the column must not cost the row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABLE_AI_CHAT_DIALOGUE")), 1);
}

TEST_F(SchemaTest, Version10TagsGainTheirColumnsWithANullAction) {
    manager().close();
    writeOldFile(oldPath(), version10());
    ASSERT_TRUE(manager().openAt(oldPath()));
    // Plain SQL reads the tags of both users. "work" of u1 has id 1 and "home" of u2 has id 2, so
    // the order is known.
    const db::Rows tags = rows(QStringLiteral("SELECT * FROM TABLE_TAG_LIST ORDER BY id"));
    ASSERT_EQ(tags.size(), 2);
    // The added column stays NULL in old rows; it is not filled with 0, which is a value that a
    // tag can really have.
    EXPECT_TRUE(tags[0].value("action").isNull());
    EXPECT_EQ(tags[1].value("userId").toString(), "u2");
}

TEST_F(SchemaTest, AFailedUpgradeLeavesTheFileExactlyAsItWasAndIsRetried) {
    manager().close();
    OldFile old = version10();
    // A cut-off rebuild of an older client left the tag table as its backup,
    // which the upgrade puts back first. A view of the rebuild's table name
    // then makes the rebuild's CREATE fail, after the column additions.
    old.statements << QStringLiteral("ALTER TABLE TABLE_TAG_LIST RENAME TO TABLE_TAG_LIST_backup")
                   << QStringLiteral("CREATE VIEW TABLE_TAG_LIST_final AS SELECT 1 AS x");
    writeOldFile(oldPath(), old);
    // The state to return to, leftover backup table and view included.
    const QByteArray before = fileBytes(oldPath());
    EXPECT_FALSE(manager().openAt(oldPath()));
    // After a failed upgrade no connection stays open, so nothing can work on a half-known schema.
    EXPECT_FALSE(manager().isOpen());
    // The put-back of the backup and the added columns ran before the CREATE failed. Equal bytes
    // show that these steps were undone with it.
    EXPECT_EQ(fileBytes(oldPath()), before);
    {
        auto c = db::Connection::open(oldPath());
        // With the version still at 10, the next opening starts the upgrade from the beginning.
        EXPECT_EQ(DbSchema::readVersion(*c), 10);
        EXPECT_FALSE(DbSchema::doesColumnExist(*c, DbTables::noteList, QStringLiteral("parent_id")));
        EXPECT_TRUE(DbSchema::isTableExits(*c, QStringLiteral("TABLE_TAG_LIST_backup")));
        // Removes the obstacle, and the same file can then be upgraded without other help.
        c->execute(QStringLiteral("DROP VIEW TABLE_TAG_LIST_final"));
    }
    ASSERT_TRUE(manager().openAt(oldPath()));
    EXPECT_EQ(DbSchema::readVersion(connection()), DbSchema::kVersion);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABLE_NOTE_LIST")), 1);
    // Both tags are back from the backup table, to which they had been moved before the first try.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABLE_TAG_LIST")), 2);
}

// Where an older client's tag-table rebuild, which ran statement by
// statement without a transaction, can have been cut off; each leaves the
// file in the state the statements make.
TEST_F(SchemaTest, ALeftoverOfACutOffTagRebuildIsPutBackAndTheFileOpens) {
    // These statements are the older rebuild in its order: rename to the backup, create the table
    // with seven columns, copy, drop the backup, create the final table, copy, drop the table with
    // seven columns.
    const QString backupRename = QStringLiteral("ALTER TABLE TABLE_TAG_LIST RENAME TO TABLE_TAG_LIST_backup");
    // Has no column for the pin mark, the rename or the send state. While the backup exists these
    // can still be taken from it; once it is dropped they are gone.
    const QString sevenColumns = QStringLiteral(
        "CREATE TABLE TABLE_TAG_LIST (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, userId TEXT, update_time TEXT, "
        "create_time TEXT, status TEXT, action INTEGER)");
    const QString copySeven = QStringLiteral(
        "INSERT INTO TABLE_TAG_LIST (id, name, userId, update_time, create_time, status, action) "
        "SELECT id, name, userId, update_time, create_time, status, action FROM TABLE_TAG_LIST_backup");
    const QString finalTable = QStringLiteral(
        "CREATE TABLE TABLE_TAG_LIST_final (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, userId TEXT, "
        "update_time TEXT, create_time TEXT, status TEXT, is_pinned INTEGER DEFAULT 0, is_deleted INTEGER DEFAULT 0, "
        "action INTEGER, original_name TEXT, sendState INTEGER, UNIQUE(name, userId))");
    // Copies the same seven columns, so is_pinned in the final table gets its default of 0.
    const QString copyFinal = QStringLiteral(
        "INSERT INTO TABLE_TAG_LIST_final (id, name, userId, update_time, create_time, status, action) "
        "SELECT id, name, userId, update_time, create_time, status, action FROM TABLE_TAG_LIST");
    // One place where the rebuild stopped: the statements up to there, and what can still be
    // recovered.
    struct Cut {
        const char* after;
        QStringList statements;
        bool pinKept;  // the pin marks were still in a leftover table
    };
    // The first three cuts still have the backup with its pin marks. In the last two it has been
    // dropped: in one the rows are in the table with seven columns beside an empty final table, in
    // the other they are only in the final table.
    const Cut cuts[] = {
        {"renaming the old table", {backupRename}, true},
        {"creating the new table", {backupRename, sevenColumns}, true},
        {"copying into the new table", {backupRename, sevenColumns, copySeven}, true},
        {"creating the final table", {backupRename, sevenColumns, copySeven,
                                      QStringLiteral("DROP TABLE TABLE_TAG_LIST_backup"), finalTable}, false},
        {"dropping the new table", {backupRename, sevenColumns, copySeven,
                                    QStringLiteral("DROP TABLE TABLE_TAG_LIST_backup"), finalTable, copyFinal,
                                    QStringLiteral("DROP TABLE TABLE_TAG_LIST")}, false},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.after);
        manager().close();
        QFile::remove(oldPath());
        OldFile old = version15();
        // Without two tags of one name (which no rebuild could copy into the
        // final table), as an account whose rebuild got that far was.
        old.statements << QStringLiteral("DELETE FROM TABLE_TAG_LIST WHERE id = 1");
        // Added after the rows of version 15, so the cut-off rebuild works on a filled tag table.
        old.statements += cut.statements;
        writeOldFile(oldPath(), old);
        ASSERT_TRUE(manager().openAt(oldPath()));
        EXPECT_EQ(DbSchema::readVersion(connection()), DbSchema::kVersion);
        // Neither helper table may remain, whichever of them the cut left behind.
        EXPECT_FALSE(DbSchema::isTableExits(connection(), QStringLiteral("TABLE_TAG_LIST_backup")));
        EXPECT_FALSE(DbSchema::isTableExits(connection(), QStringLiteral("TABLE_TAG_LIST_final")));
        // Every tag is back, with what the leftover tables still held.
        const db::Rows tags = rows(QStringLiteral("SELECT * FROM TABLE_TAG_LIST ORDER BY id"));
        ASSERT_EQ(tags.size(), 2);
        // The older "work" with id 1 was deleted beforehand, so ids 2 and 3 are the full set.
        EXPECT_EQ(tags[0].value("id").toLongLong(), 2);
        // "action" is among the seven copied columns, so its value 4 survives each of the cuts.
        EXPECT_EQ(tags[0].value("action").toLongLong(), 4);
        EXPECT_EQ(tags[1].value("name").toString(), "life");
        // "life" was pinned in the old file. It reads 1 where the backup was still there and 0
        // where only the seven columns were left.
        EXPECT_EQ(tags[1].value("is_pinned").toLongLong(), cut.pinKept ? 1 : 0);
    }
}

// An older client that never stamped a version leaves its tables at 0.
// A file from before the flags had their own mark: a held note with a change
// not in step may hold a star, to-do or move to the bin whose request failed,
// and which is unknown, so all three wait; notes in step wait for none.
TEST_F(SchemaTest, AnUpgradeMarksEveryFlagOfANoteWithAChangeNotInStep) {
    manager().close();
    OldFile old = version20();
    // Each entry is the id, then isUploadSuccess, then noteStatus. The first two notes have a
    // change not in step, the last two have none.
    const char* rowsByState[][3] = {{"pending-edit", "3", "2"}, {"unfinished", "1", "0"},
                                    {"in-step", "2", "0"},      {"synced", "5", "0"}};
    // The id fills both places marked %1, so id and unique_id are the same.
    for (const auto& r : rowsByState)
        old.statements << QStringLiteral("INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, isUploadSuccess, "
                                         "noteStatus) VALUES ('%1', '%1', 'u1', '%2', %3)")
                              .arg(r[0], r[1], r[2]);
    writeOldFile(oldPath(), old);
    ASSERT_TRUE(manager().openAt(oldPath()));
    QStringList marked;
    for (const db::Row& r : rows(QStringLiteral("SELECT id, pendingFlags FROM TABLE_NOTE_LIST ORDER BY id")))
        marked << r.value("id").toString() + "=" + r.value("pendingFlags").toString();
    // Sorted by id. n1 comes from version20() itself and has no upload state; like the notes in
    // step it gets no mark. The two others get 7, which covers all three flags.
    EXPECT_EQ(marked, (QStringList{"in-step=", "n1=", "pending-edit=7", "synced=", "unfinished=7"}));
}

TEST_F(SchemaTest, AVersion0FileWithOlderTablesGainsTheMissingColumns) {
    manager().close();
    OldFile old = version10();
    // A new, empty SQLite file also reads as version 0, so the number alone does not tell it from
    // this one. The opening has to look at the tables that are there and add what they lack.
    old.version = 0;
    writeOldFile(oldPath(), old);
    ASSERT_TRUE(manager().openAt(oldPath()));
    EXPECT_EQ(DbSchema::readVersion(connection()), DbSchema::kVersion);
    for (const auto& [table, create] : DbSchema::tableGroup()) {
        auto fresh = db::Connection::open(QStringLiteral(":memory:"));
        fresh->execute(create);
        QStringList expected = DbSchema::columns(*fresh, table);
        QStringList have = DbSchema::columns(connection(), table);
        // Added columns stand at the end of a table, so both lists are sorted before they are
        // compared.
        expected.sort();
        have.sort();
        EXPECT_EQ(have, expected) << table.toStdString();
    }
    // value(0) gives an empty row if the note was lost, so the comparison fails without reading
    // past the end of the list.
    EXPECT_EQ(rows(QStringLiteral("SELECT searchStr FROM TABLE_NOTE_LIST")).value(0).value("searchStr").toString(),
              "old note");
    // The tags of both users are kept, although plain creation of missing tables would not have
    // touched them.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABLE_TAG_LIST")), 2);
    // And the note can be written with the new columns.
    EXPECT_TRUE(DBActionHelper::updateById({{"id", "n1"}, {"parent_id", ""}, {"polishState", 0}}));
}

// Not written, and not in the way either: it is kept aside as it was, and a
// fresh file takes its place (DamagedFileTest has the other damages).
TEST_F(SchemaTest, AFileThatIsNotADatabaseIsKeptAsideUntouchedAndAFreshOneOpens) {
    manager().close();
    QFile file(oldPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file of this content does not begin with the header of an SQLite database, so SQLite
    // refuses to read it as one.
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_TRUE(manager().openAt(oldPath()));
    // The opening itself succeeds, so this notice is how a caller learns that the old file was
    // replaced and where it is kept.
    const DbOpenNotice notice = manager().takeOpenNotice();
    ASSERT_EQ(notice.kind, DbOpenNotice::Kind::keptAside);
    // The kept file has the same 4096 bytes, so neither SQLite nor the move changed it.
    EXPECT_EQ(fileBytes(notice.keptPath), QByteArray(4096, 'x'));
    // The connection now works on the fresh file, which is stamped with the current version.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), DbSchema::kVersion);
}
