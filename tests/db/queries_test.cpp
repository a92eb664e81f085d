/*
 * Checks what ShorthandActionHelper lists, counts, finds, bins and purges, mostly on the notes
 * that seed() stores. The results are reduced to lists of unique ids, so one comparison covers
 * which notes came back and in what order. Stored state is read with scalar, past the helper's own
 * filters. The rows of u2 and those in the bin are there to show up wherever a filter is missing.
 */
#include "db_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/shorthand_action_helper.h"
#include "support/manual_clock.h"

using namespace test;

namespace {

using Filter = ShorthandActionHelper::NoteListFilter;

class QueriesTest : public DbTest {
protected:
    ShorthandActionHelper& helper() { return ShorthandActionHelper::instance(); }

    // Keeps the order of the result, so comparing two lists also checks the sorting.
    QStringList ids(const QList<ContentBean>& notes) {
        QStringList out;
        for (const ContentBean& n : notes) out.append(n.uniqueId);
        return out;
    }
    // Pages count from 1; without a number the first page is read.
    QStringList page(const Filter& filter, int number = 1) { return ids(helper().queryNoteList(filter, number)); }

    // A follow-up record is a row of the note table whose parent_id names its note. The parent is
    // inserted last, so it wins over a parent_id among the fields.
    static db::Row record(const QString& id, const QString& parent, const QVariantMap& fields = {}) {
        QVariantMap all = fields;
        all.insert("parent_id", parent);
        return note(id, all);
    }
    // Links for u1 only; the link of u2's note has to be inserted by hand.
    void link(const QString& uniqueId, const QString& name) {
        ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag,
                                           {{"unique_id", uniqueId}, {"name", name}, {"userId", "u1"}, {"status", "0"}}));
    }

    // Notes newest first: n1 (oldest) .. n5 (newest), with a few flags,
    // follow-up records and links, plus another user's matching note.
    void seed() {
        // n4 and r3 have status 2 and lie in the bin. x1 is the newest of all, contains "abc" and
        // gets the tag "work", so a query without the user filter would put it first. r1 is stored
        // before r2 but is one second younger, which tells order by time from order of storing.
        insertNotes({
            note("n1", {{"create_time", "1700000001"}, {"type", "2"}, {"searchStr", "it's \"quoted\""}}),
            note("n2", {{"create_time", "1700000002"}, {"type", "30"}, {"is_todo", 1}}),
            note("n3", {{"create_time", "1700000003"}, {"is_collect", 1}, {"is_todo", 1}}),
            note("n4", {{"create_time", "1700000004"}, {"is_collect", 1}, {"status", 2}}),
            note("n5", {{"create_time", "1700000005"}, {"type", "3"}}),
            record("r1", "n1", {{"create_time", "1700000010"}, {"searchStr", "abc in a record"}}),
            record("r2", "n1", {{"create_time", "1700000009"}, {"searchStr", "abc again"}}),
            record("r3", "n2", {{"status", 2}, {"searchStr", "abc deleted"}}),
            record("r4", "n5", {{"searchStr", "plain"}}),
            record("r5", "n3", {{"searchStr", "50% off_sale"}}),
            note("x1", {{"userId", "u2"}, {"searchStr", "abc"}, {"create_time", "1700000099"}}),
        });
        // r4 hangs on n5, so the tag "work" reaches n5 only through its record, but n3 directly.
        link("r4", "work");
        link("n3", "work");
        ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag,
                                           {{"unique_id", "x1"}, {"name", "work"}, {"userId", "u2"}, {"status", "0"}}));
    }
};

}  // namespace

TEST_F(QueriesTest, FiltersOfTheNoteList) {
    seed();
    struct Case {
        const char* name;
        Filter filter;
        QStringList expected;
    };
    // By type n1 is an image, n2 is 30, n5 is voice, and n3 keeps the default type, text. "abc"
    // stands in r1 and r2, both records of n1, which is still listed once; r3 contains it too, but
    // is in the bin, so n2 is not found. The searches with % and _ hit r5, "50% off_sale", and
    // bring its note n3. "f%s" would match that text if % acted as a wildcard.
    const Case cases[] = {
        {"all notes", {}, {"n5", "n3", "n2", "n1"}},
        {"all view", {.blockTypes = {"all"}}, {"n5", "n3", "n2", "n1"}},
        {"types by name and number", {.blockTypes = {"image", "30"}}, {"n2", "n1"}},
        {"unknown type name is text", {.blockTypes = {"nonsense"}}, {"n3"}},
        {"to-do", {.isTodo = true}, {"n3", "n2"}},
        {"starred and to-do", {.isCollect = true, .isTodo = true}, {"n3"}},
        {"search through live follow-up records, once", {.searchText = "abc"}, {"n1"}},
        {"quotes in the search text", {.searchText = "it's \"quoted\""}, {"n1"}},
        // Typed wildcards are plain characters, short or long.
        {"a typed % matches itself", {.searchText = "%"}, {"n3"}},
        {"a typed _ matches itself", {.searchText = "_"}, {"n3"}},
        {"wildcards in a longer text", {.searchText = "0% off_"}, {"n3"}},
        {"no wildcard match", {.searchText = "f%s"}, {}},
        {"tag on the note or on a follow-up record", {.tagName = "work"}, {"n5", "n3"}},
        {"tag and search together", {.searchText = "plain", .tagName = "work"}, {"n5"}},
        {"tag and type", {.blockTypes = {"voice"}, .tagName = "work"}, {"n5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page(c.filter), c.expected);
        // The expected lists are shorter than a page, so their size is also the full count.
        EXPECT_EQ(helper().countNoteList(c.filter), c.expected.size());
    }
}

TEST_F(QueriesTest, PagingOrderAndCount) {
    db::Rows notes;
    for (int i = 0; i < 45; ++i) notes.append(note(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'))));
    insertNotes(notes);  // one create_time: the later-stored comes first
    const QStringList first = page({}, 1);
    const QStringList second = page({}, 2);
    ASSERT_EQ(first.size(), 20);
    // Equal create times fall back to the later-stored first: page 1 runs from p44 to p25, page 2
    // from p24 to p05, and page 3 has the 5 that are left.
    EXPECT_EQ(first.first(), "p44");
    EXPECT_EQ(second.first(), "p24");
    EXPECT_EQ(page({}, 3).size(), 5);
    EXPECT_EQ(helper().countNoteList({}), 45);
    // The count form, built by hand, never carries a LIMIT.
    EXPECT_FALSE(ShorthandActionHelper::makeUpNoteListSql({}, 2, 20, "u1", true).sql.contains("LIMIT"));
}

TEST_F(QueriesTest, FollowUpRecordsAreAttachedOldestFirstAndNeverListed) {
    seed();
    const QList<ContentBean> notes = helper().queryNoteList({}, 1);
    ASSERT_EQ(notes.size(), 4);
    // The last note of the list is n1, the oldest. r2 has the earlier create time and comes first,
    // although r1 was stored before it.
    EXPECT_EQ(ids(notes.last().appendRecords), (QStringList{"r2", "r1"}));
    EXPECT_EQ(notes.last().appendRecords.first().parentId, "n1");
    // n2's only record is in the bin.
    EXPECT_TRUE(notes[2].appendRecords.isEmpty());
    EXPECT_TRUE(helper().queryAppendRecords({}).isEmpty());
    // Records are grouped under the id of their parent; n5 has just r4.
    EXPECT_EQ(helper().queryAppendRecords({"n1", "n5", ""}).value("n5").size(), 1);
}

TEST_F(QueriesTest, FindNoteByUniqueId) {
    seed();
    const auto found = helper().findNoteByUniqueId("n1");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->appendRecords.size(), 2);
    // The row stores the type as "2"; the bean carries its name.
    EXPECT_EQ(found->type, "image");
    EXPECT_FALSE(helper().findNoteByUniqueId("n4").has_value());  // in the bin
    EXPECT_FALSE(helper().findNoteByUniqueId("x1").has_value());  // another user's
    EXPECT_EQ(helper().query({{"unique_id", "x1"}}).size(), 0);
    // The signed-in user is required in addition to the conditions, so asking for u2 by name finds
    // nothing either.
    EXPECT_EQ(helper().query({{"unique_id", "x1"}, {"userId", "u2"}}).size(), 0);
    // Unlike findNoteByUniqueId, query also answers notes in the bin.
    EXPECT_EQ(helper().query({{"unique_id", "n4"}}).size(), 1);
}

TEST_F(QueriesTest, MovingToTheBinCommitsOnlyWhenTheUpdateSucceeded) {
    seed();
    EXPECT_TRUE(helper().deleteNoteByUniqueId("n5"));
    EXPECT_EQ(scalar("SELECT status FROM TABLE_NOTE_LIST WHERE unique_id = 'n5'"), 2);
    // Only the note itself changes its status; its record r4 stays live.
    EXPECT_EQ(scalar("SELECT status FROM TABLE_NOTE_LIST WHERE unique_id = 'r4'"), 1);
    // From here on each update of a note row is refused, so the move to the bin fails in its
    // statement.
    connection().execute("CREATE TRIGGER refuse BEFORE UPDATE ON TABLE_NOTE_LIST "
                         "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    EXPECT_FALSE(helper().deleteNoteByUniqueId("n3"));
    EXPECT_EQ(scalar("SELECT status FROM TABLE_NOTE_LIST WHERE unique_id = 'n3'"), 1);
    // The failed move must have ended its transaction, or later writes would run inside it.
    EXPECT_FALSE(connection().inTransaction());
}

TEST_F(QueriesTest, RecycleBinWindowAndPurge) {
    // The clock counts milliseconds and update_time counts seconds, hence the same moment with
    // three zeros fewer below.
    ScopedManualClock clock(1'800'000'000'000);
    const qint64 now = 1'800'000'000;
    const qint64 day = 24 * 3600;
    // The notes lie on both sides of the limit, 29 and 31 days back. live-old is older still but
    // not in the bin, and "other" is as old as b31 but belongs to u2.
    insertNotes({
        note("b29", {{"status", 2}, {"update_time", now - 29 * day}}),
        note("b31", {{"status", 2}, {"update_time", now - 31 * day}}),
        note("live-old", {{"update_time", now - 90 * day}}),
        record("rb", "b29", {{"status", 2}, {"update_time", now}}),
        record("rl", "b29", {{"update_time", now}}),
        note("other", {{"status", 2}, {"update_time", now - 31 * day}, {"userId", "u2"}}),
    });
    const QList<ContentBean> bin = helper().queryRecycleBinData({{"userId", "u1"}, {"status", 2}}, 1);
    // b31 is past the window, rb is a follow-up record and "other" is another user's, which leaves
    // b29.
    ASSERT_EQ(ids(bin), QStringList{"b29"});
    // rb is itself in the bin, so only the live record rl is attached.
    EXPECT_EQ(ids(bin.first().appendRecords), QStringList{"rl"});
    EXPECT_TRUE(helper().queryRecycleBinData({{"userId", "u1"}, {"status", 2}}, 2).isEmpty());
    EXPECT_TRUE(helper().queryRecycleBinData({{"no column", 2}}, 1).isEmpty());

    // Purges b31 alone: it is in the bin, past the window and u1's. The counts below check that
    // each row missing one of these conditions is kept.
    helper().deleteRecycleBinData("1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST WHERE unique_id = 'b31'"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST WHERE unique_id IN ('b29', 'live-old', 'rb', 'rl')"), 4);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST WHERE unique_id = 'other'"), 1);
    // Two days in milliseconds. The row is unchanged; only its age grows, from 29 to 31 days.
    clock.clock.advance(2 * day * 1000);  // b29 now lies 31 days back
    EXPECT_TRUE(helper().queryRecycleBinData({{"status", 2}}, 1).isEmpty());
}

TEST_F(QueriesTest, FailingStatementsReadAsNothing) {
    seed();
    // With the table renamed, statements on it fail. The callers get an empty list, 0 or no value,
    // the same as when nothing is found.
    connection().execute("ALTER TABLE TABLE_NOTE_LIST RENAME TO TABLE_NOTE_LIST_gone");
    EXPECT_TRUE(helper().queryNoteList({}, 1).isEmpty());
    EXPECT_EQ(helper().countNoteList({}), 0);
    EXPECT_FALSE(helper().findNoteByUniqueId("n1").has_value());
}
