// A deferred block (a pulled page) commits without syncing the log, and
// every commit after it syncs again, whether the block was stored or rolled
// back; on a file that is not in WAL mode nothing is deferred, since only
// WAL keeps the file whole after a power loss without the sync.
#include "db/sqlite_db.h"
#include "db_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr qint64 kNormal = 1;
constexpr qint64 kFull = 2;

qint64 synchronousOf(db::Connection& connection) {
    return connection.select(QStringLiteral("PRAGMA synchronous")).value(0).value(QStringLiteral("synchronous")).toLongLong();
}

class CommitDurabilityTest : public test::DbTest {};

TEST_F(CommitDurabilityTest, ADeferredBlockCommitsUnsyncedAndLeavesLaterCommitsSynced) {
    struct Case {
        const char* name;
        bool throws;
        bool stored;
    };
    const Case cases[] = {{"stored", false, true}, {"rolled back", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(synchronousOf(connection()), kFull);
        qint64 inside = -1;
        const bool committed = manager().outsideSql(
            [&](db::Connection& conn) {
                inside = synchronousOf(conn);
                manager().insertRow(conn, QStringLiteral("TABLE_NOTE_LIST"), note(QString::fromLatin1(c.name)));
                if (c.throws) throw std::runtime_error("the block fails");
            },
            db::Durability::deferred);
        EXPECT_EQ(committed, c.stored);
        EXPECT_EQ(inside, kNormal);
        EXPECT_EQ(synchronousOf(connection()), kFull);
        EXPECT_FALSE(connection().inTransaction());
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABLE_NOTE_LIST WHERE unique_id = ?"),
                         {QString::fromLatin1(c.name)}),
                  c.stored ? 1 : 0);
    }
    // A block of the user's own writes syncs as before.
    qint64 inside = -1;
    EXPECT_TRUE(manager().outsideSql([&](db::Connection& conn) { inside = synchronousOf(conn); }));
    EXPECT_EQ(inside, kFull);
}

TEST_F(CommitDurabilityTest, OutsideWalModeADeferredBlockStillSyncs) {
    const QString path = dbPath() + QStringLiteral(".rollback");
    auto plain = db::Connection::open(path);  // never turned to WAL: the rollback journal
    ASSERT_FALSE(plain->isWal());
    plain->execute(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    {
        db::Transaction transaction(*plain, db::Durability::deferred);
        EXPECT_EQ(synchronousOf(*plain), kFull);
        plain->execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        transaction.commit();
    }
    EXPECT_EQ(synchronousOf(*plain), kFull);
    EXPECT_EQ(plain->select(QStringLiteral("SELECT COUNT(*) AS n FROM t")).value(0).value(QStringLiteral("n")).toInt(), 1);
}

}  // namespace
