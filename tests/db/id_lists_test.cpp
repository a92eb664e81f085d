#include "db_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/shorthand_action_helper.h"
#include "sync_manager/tag_offline_sync.h"

#include <sqlite3.h>

using namespace test;

namespace {

constexpr int kNotes = 1200;

// The SQLite library of the platform may be an older build, which takes at
// most 999 bound values in one statement; the connection is held to that.
class IdListsTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        sqlite3_limit(connection().handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 999);
        db::Rows notes;
        db::Rows links;
        for (int i = 0; i < kNotes; ++i) {
            const QString id = QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0'));
            // Create times out of id order, some shared, so the order is the statement's own.
            notes << note(id, {{"create_time", QString::number(1700000000 + (i * 7) % 300)}});
            links << db::Row{{"unique_id", id}, {"name", "big"}, {"userId", "u1"}, {"action", 1}, {"status", "0"}};
            ids << id;
            values << id;
        }
        insertNotes(notes);
        ASSERT_TRUE(DBActionHelper::insertList(DbTables::blockTag, links));
    }
    static QStringList uniqueIds(const db::Rows& found) {
        QStringList out;
        for (const db::Row& row : found) out << row.value("unique_id").toString();
        return out;
    }

    QStringList ids;
    QVariantList values;
};

TEST_F(IdListsTest, ReadsTakeTwelveHundredIdsInTheOrderOfOneStatement) {
    const QStringList expected = uniqueIds(
        rows("SELECT unique_id FROM TABLE_NOTE_LIST WHERE userId = 'u1' ORDER BY create_time DESC, auto_id DESC"));
    EXPECT_EQ(uniqueIds(DBActionHelper::findOrcondition(DbTables::noteList, {{"unique_id", values}}, DbOrder::notePage)),
              expected);
    // An id named twice brings its note once.
    bool ok = false;
    const db::Rows found = DBActionHelper::findConditions({{"unique_id", values + values.mid(0, 700)}}, &ok);
    EXPECT_TRUE(ok);
    QStringList sorted = uniqueIds(found);
    sorted.sort();
    EXPECT_EQ(sorted, ids);
    // The notes of a tag, and the follow-up records of a page of notes.
    EXPECT_EQ(TagOfflineSync::notesOfTag("big").size(), kNotes);
    insertNotes({note("r1", {{"parent_id", "n1199"}}), note("r0", {{"parent_id", "n0000"}})});
    const auto records = ShorthandActionHelper::instance().queryAppendRecords(ids);
    EXPECT_EQ(records.value("n1199").size(), 1);
    EXPECT_EQ(records.value("n0000").size(), 1);
}

TEST_F(IdListsTest, ADeleteOfTwelveHundredIdsGoesWholeOrNotAtAll) {
    // A failing run undoes the runs before it.
    connection().execute(QStringLiteral("CREATE TRIGGER refuse_last BEFORE DELETE ON TABLE_BLOCK_TAG "
                                        "WHEN old.unique_id = 'n1199' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_FALSE(DBActionHelper::deleteList(DbTables::blockTag, ids));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_BLOCK_TAG"), kNotes);

    connection().execute(QStringLiteral("DROP TRIGGER refuse_last"));
    EXPECT_TRUE(DBActionHelper::deleteList(DbTables::blockTag, ids, {{"name", "big"}}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_BLOCK_TAG"), 0);
}

}  // namespace
