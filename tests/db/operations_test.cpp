/*
 * Runs the reads and writes of DBActionHelper, and the block transactions of DBManager, against a
 * real SQLite file. A test writes through the helper and then reads the outcome back, often with
 * scalar or rows, whose plain SQL has no user filter and so also shows what the helper would hide.
 * Refused or failing calls are checked twice: by the answer to the caller and by the rows left in
 * the table.
 */
#include "db_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "utils/event_bus.h"

using namespace test;

namespace {
class OperationsTest : public DbTest {
protected:
    // Receiver of the second listener in the announcement test, kept apart from the fixture's own
    // m_listener.
    QObject m_probe;
};

// The tag table is unique per name and user, so two calls with the same arguments make rows that
// collide; the tests use this to provoke a failing statement.
db::Row tag(const QString& name, const QString& user = QStringLiteral("u1")) {
    return {{QStringLiteral("name"), name}, {QStringLiteral("userId"), user}, {QStringLiteral("action"), 0}};
}
}  // namespace

TEST_F(OperationsTest, ListInsertThatBreaksAConstraintLeavesNoRows) {
    // The second "a" breaks the unique rule after the first was inserted. The count of 0 shows
    // that the first was undone and that "b" was not stored on its own.
    EXPECT_FALSE(DBActionHelper::insertList(DbTables::tagList, {tag("a"), tag("a"), tag("b")}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_TAG_LIST"), 0);
    // An empty insert list is answered with false, whereas deleteList answers true for an empty
    // list of ids.
    EXPECT_FALSE(DBActionHelper::insertList(DbTables::tagList, {}));
}

TEST_F(OperationsTest, ListInsertBindsEachValueToItsColumnByName) {
    // The second row lacks "action" and the third adds a key the first lacks.
    db::Row second{{QStringLiteral("userId"), QStringLiteral("u1")}, {QStringLiteral("name"), QStringLiteral("b")}};
    // The keys of the second row stand in another order and "action" is missing; binding by
    // position would mix up name and userId, and the missing key is stored as NULL.
    ASSERT_TRUE(DBActionHelper::insertList(DbTables::tagList, {tag("a"), second}));
    const db::Rows stored = rows("SELECT name, userId, action FROM TABLE_TAG_LIST ORDER BY id");
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].value("name").toString(), "b");
    EXPECT_EQ(stored[1].value("userId").toString(), "u1");
    EXPECT_TRUE(stored[1].value("action").isNull());
    db::Row extra = tag("c");
    extra.insert(QStringLiteral("status"), QStringLiteral("0"));
    // "status" is a real column, so the list is refused for a key that its first row does not
    // have, not for an unknown name. Tag "d" is not stored either, and the count stays at 2.
    EXPECT_FALSE(DBActionHelper::insertList(DbTables::tagList, {tag("d"), extra}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_TAG_LIST"), 2);
}

TEST_F(OperationsTest, NamesFromOutsideNeverReachTheSql) {
    // The tests below put such text wherever a name can stand: column, table, order, condition and
    // selected column. Names cannot be bound like values, so a call with an unknown one has to be
    // refused before any SQL is run.
    const QString hostile = QStringLiteral("name) VALUES ('x'); DROP TABLE TABLE_TAG_LIST; --");
    EXPECT_FALSE(DBActionHelper::insert(DbTables::tagList, {{hostile, 1}}));
    EXPECT_FALSE(DBActionHelper::insert(QStringLiteral("TABLE_TAG_LIST; DROP TABLE TABLE_NOTE_LIST"), tag("a")));
    EXPECT_TRUE(DBActionHelper::findByPage(DbTables::noteList, {}, 20, QStringLiteral("1; DROP TABLE x")).isEmpty());
    // Starts as true, so the false checked below must have been set by the call.
    bool ok = true;
    DBActionHelper::findOne(DbTables::tagList, {{hostile, 1}}, {}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(DBActionHelper::queryList({}, {"1"}, QString(), {QStringLiteral("* FROM TABLE_TAG_LIST --")}).isEmpty());
    // Counts the tables without SQLite's own and those of the note search; 12 means that nothing
    // was dropped or added by the calls above.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                     "AND name NOT LIKE 'TABLE_NOTE_SEARCH%'"),
              12);
    // Values are bound, so quotes are plain text.
    ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, tag(QStringLiteral("it's \"quoted\""))));
    EXPECT_EQ(DBActionHelper::findOne(DbTables::tagList, {{"name", QStringLiteral("it's \"quoted\"")}}).size(), 1);
}

TEST_F(OperationsTest, EveryReadFiltersByTheSignedInUserAlsoWithNoConditions) {
    insertNotes({note("a"), note("b"), note("c", {{"userId", "u2"}})});
    EXPECT_EQ(DBActionHelper::getCountByInfo({}), 2);
    EXPECT_EQ(DBActionHelper::findConditions({}).size(), 2);
    // The or-conditions are held together with the user filter: "a" and "c" are asked for, but "c"
    // belongs to u2, so one row comes back.
    EXPECT_EQ(DBActionHelper::findOrcondition(DbTables::noteList, {{"unique_id", QVariantList{"a", "c"}}}).size(), 1);
    EXPECT_EQ(DBActionHelper::queryList({}, {"1"}, QString()).size(), 2);
    EXPECT_EQ(DBActionHelper::find("c").size(), 0);
    signIn("u2");
    EXPECT_EQ(DBActionHelper::getCountByInfo({}), 1);
    // Writes by id touch only the signed-in user's row.
    DBActionHelper::updateById({{"id", "a"}, {"searchStr", "hijacked"}});
    signIn("u1");
    // The update ran while u2 was signed in and "a" belongs to u1, so its text is still the
    // default one.
    EXPECT_EQ(DBActionHelper::find("a").first().value("searchStr").toString(), "note a");
    signIn("");
    // With nobody signed in the count is 0, not the 3 rows of both users.
    EXPECT_EQ(DBActionHelper::getCountByInfo({}), 0);
}

TEST_F(OperationsTest, ReadersAndTheirFailures) {
    insertNotes({note("a", {{"create_time", "1"}}), note("b", {{"create_time", "2"}}),
                 note("c", {{"create_time", "3"}})});
    // Pages count from 1. Newest first the notes are c, b, a; with two rows to a page, c and b
    // fill the first and "a" is alone on the second.
    const db::Rows page2 = DBActionHelper::findByPage(DbTables::noteList, {}, 2, DbOrder::notePage, 2);
    ASSERT_EQ(page2.size(), 1);
    EXPECT_EQ(page2.first().value("unique_id").toString(), "a");
    EXPECT_EQ(DBActionHelper::findConditions({{"unique_id", QVariantList{"a", "b"}}}).size(), 2);
    // An empty list among the or-conditions, or a value that cannot be bound.
    EXPECT_TRUE(DBActionHelper::findOrcondition(DbTables::noteList, {{"unique_id", QVariantList{}}}).isEmpty());
    EXPECT_TRUE(DBActionHelper::findOrcondition(DbTables::noteList, {{"unique_id", QVariantList{QVariantMap{}}}}).isEmpty());
    // An empty second list finds nothing; it does not mean "no restriction", as the empty first
    // argument does.
    EXPECT_TRUE(DBActionHelper::queryList({}, {}, QString()).isEmpty());
    // The search text matches the default searchStr that note() builds, here "note b".
    EXPECT_EQ(DBActionHelper::queryList({}, {"1"}, "note b").size(), 1);
    // Named columns: only those come back, in the usual order.
    const db::Rows narrow = DBActionHelper::queryList({}, {"1"}, QString(), {"unique_id"});
    ASSERT_EQ(narrow.size(), 3);
    EXPECT_EQ(narrow.first().keys(), QStringList{"unique_id"});
    EXPECT_EQ(narrow.first().value("unique_id").toString(), "c");
    const db::Rows ordered = DBActionHelper::findOrcondition(DbTables::noteList, {}, DbOrder::createTimeDesc);
    ASSERT_EQ(ordered.size(), 3);
    EXPECT_EQ(ordered.first().value("unique_id").toString(), "c");
}

TEST_F(OperationsTest, UpdatesThatWouldMatchTooMuchOrNothingChangeNothing) {
    insertNotes({note("a"), note("b")});
    // Each refused update says so, so that no caller goes on as if it was stored.
    EXPECT_FALSE(DBActionHelper::updateByFields(DbTables::noteList, {}, {{"searchStr", "all"}}));
    // With only the id given there is no column left to set, which counts as a refusal.
    EXPECT_FALSE(DBActionHelper::updateById({{"id", "a"}}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST WHERE searchStr = 'all'"), 0);
    // The same call with a condition goes through, so the refusal above came from the empty
    // conditions.
    EXPECT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "b"}}, {{"searchStr", "changed"}}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST WHERE searchStr = 'changed'"), 1);
    // The list update is one transaction: a bad row undoes the good ones.
    EXPECT_FALSE(DBActionHelper::updateListById({{{"id", "a"}, {"searchStr", "x"}}, {{"id", "b"}, {"nope", 1}}}));
    // The first row of the list was valid, but the unknown column in the second undid it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST WHERE searchStr = 'x'"), 0);
    EXPECT_FALSE(DBActionHelper::update({{"userId", "u1"}, {"nope", 1}}));
}

TEST_F(OperationsTest, DeletesAndTheUserInfoUpdate) {
    insertNotes({note("a"), note("b"), note("c")});
    // No ids means nothing to delete, and this is a success; all three notes must still be there.
    EXPECT_TRUE(DBActionHelper::deleteList(DbTables::noteList, {}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST"), 3);
    // The ids and the extra condition must both hold. The notes have the default status 1, so "a"
    // and "b" go and "c" stays.
    EXPECT_TRUE(DBActionHelper::deleteList(DbTables::noteList, {"a", "b"}, {{"status", 1}}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST"), 1);
    EXPECT_FALSE(DBActionHelper::deleteRows(DbTables::noteList, {{"no_such_column", 1}}));
    EXPECT_TRUE(DBActionHelper::deleteRows(DbTables::noteList, {{"unique_id", "c"}}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_NOTE_LIST"), 0);

    ASSERT_TRUE(DBActionHelper::insert(DbTables::userInfoCatch, {{"userId", "u1"}, {"blckLastUpdataTime", "1"}}));
    DBActionHelper::update({{"userId", "u1"}, {"blckLastUpdataTime", "5"}});
    // The column holds text; scalar turns the stored "5" into the number 5.
    EXPECT_EQ(scalar("SELECT blckLastUpdataTime FROM TABLE_USERINFO_CATCH"), 5);
}

TEST_F(OperationsTest, BlockTransactionKeepsNothingWhenAStatementFails) {
    // The block is one transaction. The third insert repeats name and user of the first, so it
    // fails and the two rows before it are rolled back.
    const bool committed = manager().outsideSql([](db::Connection& c) {
        c.execute("INSERT INTO TABLE_TAG_LIST (name, userId) VALUES (?, ?)", {"a", "u1"});
        c.execute("INSERT INTO TABLE_TAG_LIST (name, userId) VALUES (?, ?)", {"b", "u1"});
        c.execute("INSERT INTO TABLE_TAG_LIST (name, userId) VALUES (?, ?)", {"a", "u1"});
    });
    EXPECT_FALSE(committed);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_TAG_LIST"), 0);
    // A transaction left open here would keep the next block from beginning its own.
    EXPECT_FALSE(connection().inTransaction());
    EXPECT_TRUE(manager().outsideSql([](db::Connection& c) {
        c.execute("INSERT INTO TABLE_TAG_LIST (name, userId) VALUES (?, ?)", {"a", "u1"});
    }));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TABLE_TAG_LIST"), 1);
}

TEST_F(OperationsTest, RowChangesAreAnnouncedOncePerRowFromTheEventLoop) {
    // Listening starts before the insert, so m_seen gets each announcement of this test.
    listenForChanges();
    db::Rows tags;
    for (int i = 0; i < 50; ++i) tags.append(tag(QString::number(i)));
    ASSERT_TRUE(DBActionHelper::insertList(DbTables::tagList, tags));
    QStringList seenDuringCall;
    // Registered after the insert and still called 50 times, because the announcements wait in the
    // event loop until takeAnnouncements runs it.
    EventBus::instance().on("dbDataChange", &m_probe, [&](const QVariant&) {
        // A listener may query the database: we are outside SQLite here.
        seenDuringCall.append(QString::number(DBActionHelper::findOne(DbTables::tagList, {}).size()));
    });
    EXPECT_TRUE(seenDuringCall.isEmpty());  // nothing from inside the statement
    const QStringList inserted = takeAnnouncements();
    EXPECT_EQ(inserted, QStringList(50, QStringLiteral("insert")));
    EXPECT_EQ(seenDuringCall.size(), 50);

    DBActionHelper::updateByFields(DbTables::tagList, {{"name", "1"}}, {{"action", 3}});
    EXPECT_TRUE(DBActionHelper::deleteRows(DbTables::tagList, {{"name", "2"}}));
    // One row was updated and one deleted, so there is one announcement of each kind, in the order
    // of the statements.
    EXPECT_EQ(takeAnnouncements(), (QStringList{"update", "delete"}));

    // Rows of a rolled-back transaction never changed: nothing is announced.
    EXPECT_FALSE(DBActionHelper::insertList(DbTables::tagList, {tag("x"), tag("x")}));
    // The queue must also be empty when the test ends: TearDown runs the event loop again, and the
    // probe's listener holds a reference to the local seenDuringCall.
    EXPECT_TRUE(takeAnnouncements().isEmpty());
}
