// Other processes that open the database file (a backup tool reading it, a
// stray second client): the client's writes wait for them rather than fail,
// and a write that still cannot be made is reported to its caller.
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db_fixture.h"
#include "support/log_capture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// A plain SQLite connection of another process's kind, on the same file.
class OutsideConnection {
public:
    explicit OutsideConnection(const QString& path) {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~OutsideConnection() { sqlite3_close_v2(m_db); }
    int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    qint64 count(const char* table) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = QByteArray("SELECT COUNT(*) FROM ") + table;
        sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr);
        const qint64 n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return n;
    }

private:
    sqlite3* m_db = nullptr;
};

class OutsideAccessTest : public test::DbTest {};

TEST_F(OutsideAccessTest, TheFileIsInWalModeWithABusyTimeOut) {
    EXPECT_EQ(connection().journalMode(), QStringLiteral("wal"));
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection().handle(), "PRAGMA busy_timeout", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), db::Connection::kBusyTimeoutMs);
    sqlite3_finalize(stmt);
}

// A reader in the middle of its read: the client's page of notes is written
// at once; the reader keeps its snapshot and sees the notes on its next read.
TEST_F(OutsideAccessTest, AnOutsideReaderDoesNotStopTheClientsWrites) {
    insertNotes({note(QStringLiteral("before"))});
    OutsideConnection reader(dbPath());
    ASSERT_EQ(reader.exec("BEGIN"), SQLITE_OK);
    ASSERT_EQ(reader.count("TABLE_NOTE_LIST"), 1);

    db::Rows page;
    for (int i = 0; i < 50; ++i) page.append(note(QStringLiteral("n%1").arg(i)));
    EXPECT_TRUE(DBActionHelper::insertList(DbTables::noteList, page));
    EXPECT_TRUE(DBActionHelper::insert(DbTables::noteList, note(QStringLiteral("one more"))));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABLE_NOTE_LIST")), 52);

    EXPECT_EQ(reader.count("TABLE_NOTE_LIST"), 1) << "its read sees one state";
    ASSERT_EQ(reader.exec("COMMIT"), SQLITE_OK);
    EXPECT_EQ(reader.count("TABLE_NOTE_LIST"), 52);
}

// Another writer that holds its lock past the time-out: the client's write
// fails, says so to its caller and in the log, and changed nothing; the same
// write succeeds once the other lets go.
TEST_F(OutsideAccessTest, AWriteBlockedPastTheTimeOutIsReportedAndCanBeMadeLater) {
    connection().setBusyTimeout(50);
    OutsideConnection writer(dbPath());
    ASSERT_EQ(writer.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    {
        test::LogCapture log;
        EXPECT_FALSE(DBActionHelper::insert(DbTables::noteList, note(QStringLiteral("late"))));
        EXPECT_FALSE(test::LogCapture::lines().isEmpty()) << "the failure is logged";
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABLE_NOTE_LIST")), 0);
    ASSERT_EQ(writer.exec("COMMIT"), SQLITE_OK);
    EXPECT_TRUE(DBActionHelper::insert(DbTables::noteList, note(QStringLiteral("late"))));
    EXPECT_EQ(writer.count("TABLE_NOTE_LIST"), 1);
}

}  // namespace
