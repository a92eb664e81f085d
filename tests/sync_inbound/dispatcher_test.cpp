/*
 * Feeds hand-made server frames to the sync handlers and checks what they leave in the test
 * database and in the list of announcements. A typical test stores a note, pushes a kind with its
 * payload, then reads the row and its side rows back. Handling runs inside the push call unless an
 * earlier push is still unfinished, so the checks follow at once without waiting. Frames that are
 * refused or fail must leave both the rows and the announcements as they were.
 */
#include "sync_fixture.h"

#include "db/db_action_helper.h"
#include "web_socket_data/push_frame.h"

#include <QJsonDocument>

namespace {

using test::SyncTest;

class DispatcherTest : public SyncTest {};

// The refused frames go first, against a note whose is_todo is 0. The same payload in a proper
// frame then sets it to 1, which shows that the frames were at fault before, not the note or the
// payload.
TEST_F(DispatcherTest, OnlyPushFramesOfAKnownKindWithContentAreHandled) {
    insertNote("n1");
    const QJsonObject todo{{"unique_id", "n1"}, {"is_todo", 1}};
    push("sync_update_todo", todo, QString::number(pushTime), {}, 200);  // a reply, not a push
    push("SYNC_UPDATE_TODO", todo);                                      // case differs
    push("sync_update_todo", QJsonObject{});                             // empty map
    // These go straight to onFrame because push takes a JSON value and so cannot express empty,
    // absent or broken content text.
    handlers->onFrame(100, "sync_update_todo", QString::number(pushTime), QString(""), {});
    handlers->onFrame(100, "sync_update_todo", QString::number(pushTime), std::nullopt, {});
    handlers->onFrame(100, "sync_update_todo", QString::number(pushTime), QString("{not json"), {});
    EXPECT_EQ(noteRow("n1").value("is_todo").toLongLong(), 0);
    EXPECT_TRUE(announced.isEmpty());

    push("sync_update_todo", todo);
    EXPECT_EQ(noteRow("n1").value("is_todo").toLongLong(), 1);
    EXPECT_EQ(announced.size(), 1);
}

TEST_F(DispatcherTest, PushTimeComesFromTheMessage) {
    struct Case {
        std::optional<QString> message;
        qint64 time;
    };
    // An absent message means now, while text that is no number means 0. The two must stay apart,
    // as the first makes a push recent and the second makes it the oldest possible.
    const Case cases[] = {{std::nullopt, nowSeconds}, {QString("not a number"), 0}, {QString("1711334255"), 1711334255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.value_or("<none>").toStdString());
        EXPECT_EQ(PushFrames::pushTime(c.message), c.time);
    }
    // A time that cannot be read is as old as can be: the push changes no
    // stored note (the pushed forms' rule), and one just as old it does.
    insertNote("n1");
    // The time reads as 0, which is below the stored 1690000000, so status stays 1.
    push("sync_update_status", QJsonObject{{"unique_id", "n1"}, {"status", 2}}, QString("x"));
    EXPECT_EQ(noteRow("n1").value("status").toLongLong(), 1);
    EXPECT_EQ(noteRow("n1").value("update_time").toLongLong(), 1690000000);
    // Stored time 0 against push time 0 is a tie, and a tie goes to the push.
    insertNote("n2", {{"update_time", 0}});
    push("sync_update_status", QJsonObject{{"unique_id", "n2"}, {"status", 2}}, QString("x"));
    EXPECT_EQ(noteRow("n2").value("status").toLongLong(), 2);
}

TEST_F(DispatcherTest, APushForAnUnknownNoteChangesNoNoteRowButItsLinksAndFiles) {
    push("sync_update_block",
         QJsonObject{{"unique_id", "ghost"},
                     {"type", 1},
                     {"block_tags", QJsonArray{QJsonObject{{"name", "t"}, {"action", 1}}}},
                     {"attachment", QJsonArray{QJsonObject{{"file_id", "f1"}, {"action", 3}}}}});
    // A second kind for the same unknown id: it has no links or files to store, so it leaves
    // nothing behind at all.
    push("sync_update_todo", QJsonObject{{"unique_id", "ghost"}, {"is_todo", 1}});
    EXPECT_EQ(count("TABLE_NOTE_LIST"), 0);
    EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'ghost'"), 1);
    // A pushed attachment change of another action is stored as in step.
    EXPECT_EQ(count("TABLE_NOTE_FILE", "unique_id = 'ghost' AND action = 0"), 1);
    EXPECT_TRUE(announced.isEmpty());
}

TEST_F(DispatcherTest, AnInsertForAStoredNoteUnderExtractionTakesTheTaskResult) {
    // The stored entry names its file under "id" and the pushed one under "file_id". Both say f1,
    // so they describe one file, and the row must end up with the path of the first and the
    // address of the second.
    insertNote("n1", {{"isParse", 1}, {"attachment", R"([{"id":"f1","locationPath":"/home/me/a.mp4"}])"}});
    push("sync_insert_block",
         QJsonObject{{"unique_id", "n1"},
                     {"type", 4},
                     {"share_parse_task_status", 3},
                     {"attachment", QJsonArray{QJsonObject{{"file_id", "f1"}, {"url", "https://x/a.mp4"}}}}});
    const db::Row row = noteRow("n1");
    EXPECT_EQ(row.value("isParse").toLongLong(), 3);
    // This machine's copy of the file is kept; the server's address comes in.
    EXPECT_TRUE(row.value("attachment").toString().contains("/home/me/a.mp4"));
    EXPECT_TRUE(row.value("attachment").toString().contains("https://x/a.mp4"));
}

TEST_F(DispatcherTest, AVideoNoteWithoutAttachmentsTakesAThumbnailPushSafely) {
    insertNote("v1", {{"type", "4"}});
    // The cached thumbnail gives the handler something to put on an attachment while the note has
    // none to take it.
    insertRow("TABLE_SEARCH_VIDEOTHUMNNAIL", {{"userId", "u1"}, {"unique_id", "v1"}, {"videothumnnail", "/t/v1.jpg"}});
    push("sync_update_block", QJsonObject{{"unique_id", "v1"}, {"type", 4}, {"content", textContent("clip")}});
    EXPECT_EQ(noteRow("v1").value("searchStr").toString(), "clip");
    ASSERT_EQ(announced.size(), 1);
}

TEST_F(DispatcherTest, ABurstOfPushesForOneNoteAllTakeEffect) {
    insertNote("n1", {{"isParse", 1}});
    // An extraction result whose handling waits (as the media subsystem's
    // does) and then writes the whole row it read first.
    Completion<> finishParse;
    handlers->setSyncParse([&](const QJsonObject&, qint64, QObject*, Completion<std::optional<ContentBean>> done) {
        // This snapshot is taken before the two later pushes, so it holds is_collect and is_todo
        // as 0. Had those pushes been applied while the result waited, writing the whole snapshot
        // back would have undone them.
        ContentBean read = ContentBean::fromJson(DBActionHelper::find("n1").first());
        finishParse = [read, done]() mutable {
            read.isParse = IsParse::parseSuccess;
            DBActionHelper::updateById(read.toDBJson());
            done(read);
        };
    });
    push("sync_parse", QJsonObject{{"unique_id", "n1"}});
    push("sync_update_collect", QJsonObject{{"unique_id", "n1"}, {"is_collect", 1}});
    push("sync_update_todo", QJsonObject{{"unique_id", "n1"}, {"is_todo", 1}});
    EXPECT_EQ(noteRow("n1").value("is_collect").toLongLong(), 0);  // waits for the first push
    ASSERT_TRUE(finishParse);
    // Completing the first push also runs the two queued behind it before this call returns, so
    // the row can be read right away.
    finishParse();
    const db::Row row = noteRow("n1");
    EXPECT_EQ(row.value("isParse").toLongLong(), 4);
    EXPECT_EQ(row.value("is_collect").toLongLong(), 1);
    EXPECT_EQ(row.value("is_todo").toLongLong(), 1);
    EXPECT_EQ(announced.size(), 3);
    EXPECT_EQ(handlers->queue().pending(), 0);
}

TEST_F(DispatcherTest, AHandlerThatFailsAnnouncesNothingAndTheNextPushRuns) {
    insertNote("n1");
    // The text "abc" is no usable type, and the failure must come before the new content is
    // written: the note keeps its old text.
    push("sync_update_content", QJsonObject{{"unique_id", "n1"}, {"type", "abc"}, {"content", textContent("x")}});
    push("sync_update_status", QJsonArray{"not", "a", "map"});
    push("sync_insert_block", QJsonObject{{"unique_id", "n2"}, {"type", "video"}});  // type must be an integer
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_TRUE(noteRow("n1").value("content").toString().contains("note n1"));
    // A valid push after the three failures shows that a failed handler still gives up its turn in
    // the queue.
    push("sync_update_status", QJsonObject{{"unique_id", "n1"}, {"status", 2}});
    EXPECT_EQ(announced.size(), 1);
}

TEST_F(DispatcherTest, APortraitPushIsAnnouncedOnlyWhenItAsksToShow) {
    push("sync_user_portrait", QJsonObject{{"unique_id", "p1"}, {"is_show_portrait", false}});
    // A missing flag counts the same as false.
    push("sync_user_portrait", QJsonObject{{"unique_id", "p1"}});
    EXPECT_TRUE(announced.isEmpty());
}

}  // namespace
