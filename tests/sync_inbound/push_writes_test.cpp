/*
 * Checks that a push is kept whole or not at all. Each case seeds rows, takes a snapshot of the
 * tables, makes the database refuse one write by a trigger and sends the push; the tables must
 * equal the snapshot and nothing may be announced. The trigger is then dropped and the same push
 * sent again, which must now change the tables and be announced once. A push that is malformed
 * itself runs without a trigger and is not repeated.
 */
#include "sync_fixture.h"

#include "utils/event_bus.h"

#include <QJsonDocument>
#include <functional>

namespace {

using test::SyncTest;

QString jsonText(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

// Every table a push writes, as it stands.
QList<db::Rows> snapshot(SyncTest& t) {
    QList<db::Rows> tables;
    // Sorted by the first column, because SQL promises no row order without it and two equal
    // tables could then compare as different.
    for (const char* table : {"TABLE_NOTE_LIST", "TABLE_BLOCK_TAG", "TABLE_NOTE_FILE", "TABLE_NOTE_QUOTE", "TABLE_TAG_LIST"})
        tables << t.rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table)));
    return tables;
}

// A write the database refuses, as a full disk or a damaged file would.
void refuse(const QString& when) {
    // ABORT undoes only the statement that fired the trigger and leaves an open transaction with
    // its earlier writes. The rows return to the snapshot only if the push code rolls back by
    // itself. For example, "INSERT ON TABLE_BLOCK_TAG" completes the clause to BEFORE INSERT ON
    // that table.
    DBManager::instance().myDB()->execute(
        QStringLiteral("CREATE TRIGGER refuse_write BEFORE %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END").arg(when));
}

struct RefusedPush {
    const char* name;
    std::function<void(SyncTest&)> seed;
    const char* event;
    // A finished value, not a function, so both sends of a case carry the same content.
    QJsonObject content;
    QString refusedWrite;  // the trigger's event and table; none: the push itself is malformed
    bool asksForPull = false;  // a note's form the service holds that was not kept here
};

// Touches the note, its tag, its file and its quote, so whichever write is refused, there are
// others beside it that could be left half done.
QJsonObject insertBlock(const QString& id) {
    return {{"unique_id", id},
            {"type", 1},
            {"content", SyncTest::tagContent("pushed ", "work")},
            {"block_tags", QJsonArray{QJsonObject{{"name", "work"}, {"action", 1}}}},
            {"attachment", QJsonArray{QJsonObject{{"file_id", "f1"}, {"action", 1}, {"name", "a.png"}}}},
            {"quotes", QJsonArray{QJsonObject{{"quote_unique_id", "q1"}}}}};
}

// The link "old" and the quote q0 differ from the "work" and q1 that insertBlock brings, so
// replacing even one of them shows in the snapshot.
void storedNote(SyncTest& t) {
    t.insertNote("n1");
    t.link("n1", "old");
    t.insertRow("TABLE_NOTE_QUOTE", {{"unique_id", "n1"}, {"quote_unique_id", "q0"}, {"userId", "u1"}});
}

const QList<RefusedPush>& refusedPushes() {
    static const QList<RefusedPush> all{
        {"insert of a stored note, its tag link refused", storedNote, "sync_insert_block", insertBlock("n1"),
         "INSERT ON TABLE_BLOCK_TAG", true},
        {"insert of a stored note, its row refused", storedNote, "sync_insert_block", insertBlock("n1"),
         "UPDATE ON TABLE_NOTE_LIST", true},
        {"insert of a new note, its row refused", [](SyncTest&) {}, "sync_insert_block", insertBlock("n2"),
         "INSERT ON TABLE_NOTE_LIST", true},
        {"update of a block, its file row refused", storedNote, "sync_update_block", insertBlock("n1"),
         "INSERT ON TABLE_NOTE_FILE", true},
        {"update of the content, its row refused", storedNote, "sync_update_content",
         QJsonObject{{"unique_id", "n1"},
                     {"content", SyncTest::tagContent("now ", "t2")},
                     {"block_tags", QJsonArray{QJsonObject{{"name", "t2"}, {"action", 1}}}},
                     {"quotes", QJsonArray{QJsonObject{{"quote_unique_id", "q2"}}}}},
         "UPDATE ON TABLE_NOTE_LIST", true},
        {"a field push", storedNote, "sync_update_todo", QJsonObject{{"unique_id", "n1"}, {"is_todo", 1}},
         "UPDATE ON TABLE_NOTE_LIST", true},
        {"a stopped extraction", [](SyncTest& t) { t.insertNote("n1", {{"isParse", 1}}); }, "sync_stop_parse",
         QJsonObject{{"unique_id", "n1"}}, "UPDATE ON TABLE_NOTE_LIST"},
        {"a managed tag", [](SyncTest&) {}, "sync_manager_tag", QJsonObject{{"name", "p"}, {"is_pinned", 1}, {"create_time", 1690000000}},
         "INSERT ON TABLE_TAG_LIST"},
        // The pushed contents rebuild the note's links; the rename of the tag
        // itself fails after that.
        {"a rename with the pushed contents",
         [](SyncTest& t) {
             // The note "a" is linked to "other" while its pushed text carries "new". If the
             // failed rename did not undo the rebuilt links, the snapshot would show "new" on the
             // note.
             t.insertTag("old");
             t.insertNote("a", {{"content", jsonText(SyncTest::tagContent("x ", "other"))}});
             t.link("a", "other");
         },
         "sync_update_tag",
         QJsonObject{{"old_name", "old"},
                     {"new_name", "new"},
                     {"block_content",
                      QJsonArray{QJsonObject{{"unique_id", "a"}, {"content", SyncTest::tagContent("y ", "new")}}}}},
         "UPDATE ON TABLE_TAG_LIST"},
        {"a deleted tag", [](SyncTest& t) {
             t.insertTag("t");
             t.insertNote("n1", {{"content", jsonText(SyncTest::tagContent("a ", "t"))}});
             t.link("n1", "t");
         },
         "sync_delete_tag", QJsonObject{{"name", "t"}, {"is_only_delete", 0}}, "DELETE ON TABLE_TAG_LIST"},
        {"a quote that is not a map", storedNote, "sync_insert_block",
         [] {
             // The first quote is valid and the second is the number 7. One bad entry refuses the
             // whole push, and the good quote before it must not be stored either.
             QJsonObject block = insertBlock("n1");
             block.insert("quotes", QJsonArray{QJsonObject{{"quote_unique_id", "q1"}}, 7});
             return block;
         }(),
         {}, true},
    };
    return all;
}

class PushWritesTest : public SyncTest {};

// A note's push that could not be kept asks the page for a pull: the
// service holds the form, and on a steady channel nothing else brings it.
TEST_F(PushWritesTest, APushWhoseWriteIsRefusedChangesNothingAndAnnouncesNothing) {
    for (const RefusedPush& p : refusedPushes()) {
        SCOPED_TRACE(p.name);
        TearDown();
        SetUp();
        p.seed(*this);
        // Taken after the seed, so it holds the state the push finds.
        const QList<db::Rows> before = snapshot(*this);
        // Set only after the seed, which writes to the same tables and would be refused too.
        if (!p.refusedWrite.isEmpty()) refuse(p.refusedWrite);
        QObject listening;
        int pullsAsked = 0;
        EventBus::instance().on(QStringLiteral("updateAppData"), &listening, [&](const QVariant&) { ++pullsAsked; });
        push(QString::fromUtf8(p.event), p.content);
        EXPECT_EQ(snapshot(*this), before);
        EXPECT_TRUE(announced.isEmpty());
        EXPECT_EQ(pullsAsked, p.asksForPull ? 1 : 0);
        // Ends the count before the retry, and before the counter and its owner go out of scope.
        EventBus::instance().offOwner(QStringLiteral("updateAppData"), &listening);
        if (p.refusedWrite.isEmpty()) continue;

        // The same push once the database takes it.
        DBManager::instance().myDB()->execute("DROP TRIGGER refuse_write");
        // Sent again with the same content and the same default time: the refused attempt must
        // leave no trace that makes this one look already handled.
        push(QString::fromUtf8(p.event), p.content);
        EXPECT_NE(snapshot(*this), before);
        // The list was empty after the refused push, so this one entry belongs to the retry.
        EXPECT_EQ(announced.size(), 1);
    }
}

}  // namespace
