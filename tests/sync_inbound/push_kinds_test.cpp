/*
 * Sends pushed sync events through the fixture and compares the database, the announcements and
 * the event bus with what each event should leave behind. Each table entry pairs seeded rows with
 * an event, its JSON and a check, and the loop resets the fixture, seeds, pushes and checks in
 * that order. The lambdas share the one fixture object: they seed and read through it, and bus
 * listeners collect what they receive in it. A second test pushes changes of a note that is not
 * stored and counts the pulls asked for on the bus.
 */
#include "sync_fixture.h"

#include "config/user_info_manager.h"
#include "db/db_tables.h"
#include "utils/event_bus.h"
#include "web_socket_data/push_relay.h"

#include <QJsonDocument>
#include <functional>

namespace {

using test::SyncTest;

// Gives the JSON text that the content column is seeded with. An array keeps its form; everything
// else goes through toObject(), so a plain string or number would come out as "{}".
QString jsonText(const QJsonValue& v) {
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// One push kind: the rows before, the push, and what must hold afterwards.
struct PushCase {
    // Also the trace label, so a failure in the shared loop names its event.
    const char* event;
    // Runs after SetUp and before the push, so rows, bus listeners and expected request ids are in
    // place when the event arrives.
    std::function<void(SyncTest&)> seed;
    // Returns a QJsonValue and not an object because a push may carry a bare array, as
    // sync_relates does.
    std::function<QJsonValue()> content;
    // Handed to push() as its last argument; {} leaves it empty for events that answer no request.
    QString requestId;
    std::function<void(SyncTest&)> check;
};

// SetUp and TearDown are not overridden here, so what this class adds to the fixture outlives the
// reset between cases and has to be cleared by the loop itself.
class PushKindsTest : public SyncTest {
public:
    // Owner of the bus listeners the seeds add. The whole loop runs on one fixture object, so this
    // is not destroyed between cases.
    QObject owner;
    // What the listeners received, in order: the payload, or the event's name where only the call
    // matters.
    QVariantList relayed;
};

// Checks that exactly one announcement went out and that it carries the given note. The ASSERTs
// leave only this helper, not the check that called it.
void expectOneNoteAnnounced(SyncTest& t, const QList<SocketListenData>& announced, const QString& uniqueId,
                            bool withMap) {
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].type, SocketDataType::note);
    const ContentBean* note = announced[0].as<ContentBean>();
    // The next line dereferences the pointer, so a payload of another type has to stop here.
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->uniqueId, uniqueId);
    // Compares two negatives: withMap true needs a map with entries, withMap false needs an empty
    // one. Whole-note and text pushes pass true, flag and extraction pushes false.
    EXPECT_EQ(announced[0].map.isEmpty(), !withMap);
    Q_UNUSED(t);
}

// Built once, on the first call. The lambdas take a SyncTest& and cast it down to PushKindsTest,
// which is valid only because the loop passes its own *this; a test of another class must not run
// these cases.
const QList<PushCase>& cases() {
    static const QList<PushCase> all{
        {"sync_insert_block",
         [](SyncTest&) {},
         [] {
             // Carries no update_time, so the stored stamp has to come from the push's own time.
             return QJsonObject{
                 {"unique_id", "n1"},
                 {"type", 2},
                 {"content", SyncTest::tagContent("hi ", "work")},
                 {"create_time", "1690000001"},
                 {"block_tags", QJsonArray{QJsonObject{{"name", "work"}, {"action", 1}}}},
                 {"attachment", QJsonArray{QJsonObject{{"file_id", "f1"}, {"action", 1}, {"name", "a.png"},
                                                       {"url", "https://x/a.png"}, {"path", "o/a.png"},
                                                       {"locationPath", "/etc/passwd"}}}},
                 {"quotes", QJsonArray{QJsonObject{{"quote_unique_id", "n0"}, {"userId", "intruder"}}}},
                 // Local state a server must not be able to set.
                 {"userId", "intruder"},
                 {"isUploadSuccess", 0},
                 {"noteStatus", 1},
                 {"isParse", 1}};
         },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             const db::Row row = t.noteRow("n1");
             // A failed ASSERT returns from this lambda only, so the loop still goes on to the
             // next event.
             ASSERT_FALSE(row.isEmpty());
             // The push said "intruder" for the user, 0 for isUploadSuccess and 1 for both
             // noteStatus and isParse. The row must show u1, 2, 0 and 0 instead, so none of the
             // four was copied.
             EXPECT_EQ(row.value("userId").toString(), "u1");
             EXPECT_EQ(row.value("create_time").toString(), "1690000001");
             EXPECT_EQ(row.value("update_time").toLongLong(), SyncTest::pushTime);
             EXPECT_EQ(row.value("type").toString(), "2");
             EXPECT_EQ(row.value("isUploadSuccess").toString(), "2");
             EXPECT_EQ(row.value("noteStatus").toLongLong(), 0);
             EXPECT_EQ(row.value("isParse").toLongLong(), 0);
             // The pushed attachment named a locationPath of its own; the stored attachment text
             // must not carry that path.
             EXPECT_FALSE(row.value("attachment").toString().contains("passwd"));
             // In step: the service holds the link, so no edit of ours sends it as added
             // again (which would put back a tag the other device took off since).
             EXPECT_EQ(t.count("TABLE_BLOCK_TAG", "unique_id = 'n1' AND name = 'work' AND userId = 'u1' AND action = 0"), 1);
             // Nothing was seeded, so this row can come only from the tag named in block_tags.
             EXPECT_EQ(t.count("TABLE_TAG_LIST", "name = 'work' AND userId = 'u1'"), 1);
             // Sent with action 1 and stored with action 0, like the tag link above.
             EXPECT_EQ(t.count("TABLE_NOTE_FILE", "unique_id = 'n1' AND file_id = 'f1' AND action = 0"), 1);
             // The quote inside the push also named "intruder"; its row belongs to the local user
             // all the same.
             EXPECT_EQ(t.count("TABLE_NOTE_QUOTE", "unique_id = 'n1' AND quote_unique_id = 'n0' AND userId = 'u1'"), 1);
             expectOneNoteAnnounced(t, t.announced, "n1", true);
         }},
        {"sync_update_block",
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // The stored list names the file by "id" while the push uses "file_id", so the
             // removal of f1 has to match across the two keys.
             t.insertNote("n1", {{"attachment", R"([{"id":"f1","name":"old.png"}])"}});
         },
         [] {
             // Attachments come as changes, not as the full list: action 1 adds f2 and action 2
             // removes f1. Starting from [f1], the row must end with f2 alone.
             return QJsonObject{{"unique_id", "n1"},
                                {"type", 2},
                                {"content", SyncTest::textContent("edited")},
                                {"attachment", QJsonArray{QJsonObject{{"file_id", "f2"}, {"action", 1}, {"name", "b.png"}},
                                                          QJsonObject{{"file_id", "f1"}, {"action", 2}}}}};
         },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             const db::Row row = t.noteRow("n1");
             // The search text is not in the push; it has to be worked out again from the new
             // content.
             EXPECT_EQ(row.value("searchStr").toString(), "edited");
             EXPECT_EQ(row.value("type").toString(), "2");
             EXPECT_EQ(row.value("update_time").toLongLong(), SyncTest::pushTime);
             EXPECT_TRUE(row.value("attachment").toString().contains("f2"));
             EXPECT_FALSE(row.value("attachment").toString().contains("f1"));
             EXPECT_EQ(t.count("TABLE_NOTE_FILE", "unique_id = 'n1' AND file_id = 'f2'"), 1);
             expectOneNoteAnnounced(t, t.announced, "n1", true);
         }},
        {"sync_update_content",
         [](SyncTest& s) { static_cast<PushKindsTest&>(s).insertNote("n1"); },
         [] {
             // The type comes as the string "1" here and as the number 2 in the block pushes, so
             // both forms pass through the handlers.
             return QJsonObject{{"unique_id", "n1"},
                                {"content", SyncTest::tagContent("now ", "t2")},
                                {"type", "1"},
                                {"block_tags", QJsonArray{QJsonObject{{"name", "t2"}, {"action", 1}}}}};
         },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             const db::Row row = t.noteRow("n1");
             // The text "now " followed by the tag item t2 gives "now #t2", so a tag is searchable
             // with its sign.
             EXPECT_EQ(row.value("searchStr").toString(), "now #t2");
             EXPECT_EQ(row.value("update_time").toLongLong(), SyncTest::pushTime);
             // The seed made no link, so the push has to create it, and with action 0, because the
             // service already holds it.
             EXPECT_EQ(t.count("TABLE_BLOCK_TAG", "unique_id = 'n1' AND name = 't2' AND action = 0"), 1);
             expectOneNoteAnnounced(t, t.announced, "n1", true);
         }},
        {"sync_update_todo",
         // A pending local change of another field survives a field push.
         [](SyncTest& s) {
             static_cast<PushKindsTest&>(s).insertNote("n1", {{"isUploadSuccess", "0"}, {"noteStatus", 2}, {"is_collect", 1}});
         },
         [] { return QJsonObject{{"unique_id", "n1"}, {"is_todo", 1}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             const db::Row row = t.noteRow("n1");
             EXPECT_EQ(row.value("is_todo").toLongLong(), 1);
             // The stamp moves to the push's time although the row still holds a change of its
             // own.
             EXPECT_EQ(row.value("update_time").toLongLong(), SyncTest::pushTime);
             // The seeded 0, 2 and 1 come back unchanged. Were the row marked as in step here, the
             // waiting change would never be sent.
             EXPECT_EQ(row.value("isUploadSuccess").toString(), "0");
             EXPECT_EQ(row.value("noteStatus").toLongLong(), 2);
             EXPECT_EQ(row.value("is_collect").toLongLong(), 1);
             expectOneNoteAnnounced(t, t.announced, "n1", false);
         }},
        {"sync_update_collect",
         [](SyncTest& s) { static_cast<PushKindsTest&>(s).insertNote("n1", {{"is_collect", 1}}); },
         [] { return QJsonObject{{"unique_id", "n1"}, {"is_collect", "not a number"}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             EXPECT_EQ(t.noteRow("n1").value("is_collect").toLongLong(), 0);
             expectOneNoteAnnounced(t, t.announced, "n1", false);
         }},
        {"sync_update_status",
         [](SyncTest& s) { static_cast<PushKindsTest&>(s).insertNote("n1"); },
         [] { return QJsonObject{{"unique_id", "n1"}, {"status", 2}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             EXPECT_EQ(t.noteRow("n1").value("status").toLongLong(), 2);
             ASSERT_EQ(t.announced.size(), 1);
             const ContentBean* note = t.announced[0].as<ContentBean>();
             ASSERT_NE(note, nullptr);
             // The row and the announced note are checked separately, since a note read before the
             // write would still carry the old status.
             EXPECT_EQ(note->status, 2);
         }},
        {"sync_update_tag",
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // The tag stands in three places: as an item of the text, as a row of the tag list
             // and as a link of the note. The rename has to reach each of them.
             t.insertNote("n1", {{"content", jsonText(SyncTest::tagContent("a ", "old"))}});
             t.insertTag("old");
             t.link("n1", "old");
         },
         [] { return QJsonObject{{"old_name", "old"}, {"new_name", "new"}, {"block_content", QJsonArray{}}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             EXPECT_EQ(t.count("TABLE_TAG_LIST", "name = 'new'"), 1);
             EXPECT_EQ(t.count("TABLE_TAG_LIST", "name = 'old'"), 0);
             EXPECT_EQ(t.count("TABLE_BLOCK_TAG", "unique_id = 'n1' AND name = 'new'"), 1);
             EXPECT_EQ(t.noteRow("n1").value("searchStr").toString(), "a #new");
             // In step, the note keeps its time: the next pull brings the service's copy.
             EXPECT_EQ(t.noteRow("n1").value("update_time").toLongLong(), 1690000000);
             ASSERT_EQ(t.announced.size(), 1);
             EXPECT_EQ(t.announced[0].type, SocketDataType::noteAndTag);
             // A rename is announced as its own model and not as a note, together with a map that
             // must have entries.
             ASSERT_NE(t.announced[0].as<TagRenameSyncModel>(), nullptr);
             EXPECT_FALSE(t.announced[0].map.isEmpty());
         }},
        {"sync_update_attach",
         [](SyncTest& s) { static_cast<PushKindsTest&>(s).insertNote("n1"); },
         [] { return QJsonObject{{"unique_id", "n1"}, {"file_id", "f9"}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // The push names a file but the note keeps its seeded stamp, and nothing is
             // announced.
             EXPECT_EQ(t.noteRow("n1").value("update_time").toLongLong(), 1690000000);
             EXPECT_TRUE(t.announced.isEmpty());
         }},
        {"sync_update_user_info",
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // Stores the event's name and not its payload; comparing with a list of one entry
             // then also shows that it fired exactly once.
             eventBus().on("updataUserInfo", &t.owner, [&t](const QVariant&) { t.relayed << "updataUserInfo"; });
         },
         [] { return QJsonObject{{"avatar", "https://x/me.png"}, {"name", "新名字"}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // Without this a cached copy could answer the next call, and the check would not show
             // that the pushed values were stored.
             UserInfoManager::forgetCache();
             const auto user = UserInfoManager::getUserInfo();
             ASSERT_TRUE(user.has_value());
             EXPECT_EQ(user->userName, "新名字");
             EXPECT_EQ(user->avatar, "https://x/me.png");
             EXPECT_EQ(t.relayed, QVariantList{"updataUserInfo"});
             EXPECT_TRUE(t.announced.isEmpty());
         }},
        {"sync_delete_tag",
         // n1 is in step; n2 was written offline and has not reached the server.
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // Both notes hold the tag in their text and by a link, so the deletion has to clean
             // two rows whose sync state differs.
             t.insertNote("n1", {{"content", jsonText(SyncTest::tagContent("a ", "t"))}});
             t.insertNote("n2", {{"content", jsonText(SyncTest::tagContent("b ", "t"))}, {"isUploadSuccess", "0"},
                                 {"noteStatus", 1}});
             t.insertTag("t");
             t.link("n1", "t");
             t.link("n2", "t");
         },
         [] { return QJsonObject{{"name", "t"}, {"is_only_delete", 1}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             EXPECT_EQ(t.count("TABLE_TAG_LIST", "name = 't'"), 0);
             EXPECT_EQ(t.count("TABLE_BLOCK_TAG", "name = 't'"), 0);
             // Taking the tag item out of "a #t" leaves "a ", and the search text drops the
             // trailing blank.
             EXPECT_EQ(t.noteRow("n1").value("searchStr").toString(), "a");
             // Losing the tag must not queue n1 for sending: it ends at 5, in step, and status 1
             // shows that the note itself stays.
             EXPECT_EQ(t.noteRow("n1").value("isUploadSuccess").toString(), "5");
             EXPECT_EQ(t.noteRow("n1").value("status").toLongLong(), 1);
             EXPECT_EQ(t.noteRow("n2").value("searchStr").toString(), "b");
             // n2 keeps 0 and 1, so its first upload still goes out, now without the tag.
             EXPECT_EQ(t.noteRow("n2").value("isUploadSuccess").toString(), "0");
             EXPECT_EQ(t.noteRow("n2").value("noteStatus").toLongLong(), 1);
             ASSERT_EQ(t.announced.size(), 1);
             EXPECT_EQ(t.announced[0].type, SocketDataType::noteAndTag);
             ASSERT_NE(t.announced[0].as<TagDeleteSyncModel>(), nullptr);
             // Unlike a rename, a deletion is announced with an empty map.
             EXPECT_TRUE(t.announced[0].map.isEmpty());
         }},
        {"sync_manager_tag",
         [](SyncTest&) {},
         [] { return QJsonObject{{"name", "p"}, {"is_pinned", 1}, {"create_time", 1690000000}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // The push names no user, so the u1 in the row is the local one.
             EXPECT_EQ(t.count("TABLE_TAG_LIST", "name = 'p' AND is_pinned = 1 AND action = 2 AND userId = 'u1'"), 1);
             ASSERT_EQ(t.announced.size(), 1);
             EXPECT_EQ(t.announced[0].type, SocketDataType::tag);
             ASSERT_NE(t.announced[0].as<TagManagerSyncModel>(), nullptr);
         }},
        {"asr_result",
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // Has to come before the push: a result is relayed only under a request id that was
             // registered. The sync_relates case skips this step and its push is dropped.
             PushRelay::expect(SyncEventType::asrResult, "file-1");
             // The request id doubles as the name of the bus event, so the listener waits on
             // "file-1" itself.
             eventBus().on("file-1", &t.owner, [&t](const QVariant& v) { t.relayed << v; });
         },
         [] { return QJsonObject{{"text", "你好"}}; },
         "file-1",
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // Exactly one delivery, and it goes to the waiting listener alone: the announcement
             // list stays empty.
             ASSERT_EQ(t.relayed.size(), 1);
             EXPECT_EQ(t.relayed[0].toMap().value("text").toString(), "你好");
             EXPECT_TRUE(t.announced.isEmpty());
         }},
        {"sync_relates",
         // Not a request of ours: dropped, although someone listens under that name.
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // The request id of this push equals an event name used inside the program. If it
             // were relayed unasked, a push could fire that event.
             eventBus().on("tokenInvalid", &t.owner, [&t](const QVariant& v) { t.relayed << v; });
         },
         [] { return QJsonArray{"n1", "n2"}; },
         "tokenInvalid",
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             EXPECT_TRUE(t.relayed.isEmpty());
             EXPECT_TRUE(t.announced.isEmpty());
         }},
        {"sync_parse",
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             t.insertNote("n1", {{"isParse", 1}});
         },
         [] { return QJsonObject{{"unique_id", "n1"}, {"status", 2}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             expectOneNoteAnnounced(t, t.announced, "n1", false);
             // The success mark comes from the handler the loop installs below, so this shows that
             // the result travels from that handler into the announcement.
             EXPECT_EQ(t.announced[0].as<ContentBean>()->isParse, IsParse::parseSuccess);
         }},
        {"sync_stop_parse",
         [](SyncTest& s) { static_cast<PushKindsTest&>(s).insertNote("n1", {{"isParse", 1}}); },
         [] { return QJsonObject{{"unique_id", "n1"}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             // Goes from the seeded 1 to 2 in the stored row, without any result in the push.
             EXPECT_EQ(t.noteRow("n1").value("isParse").toLongLong(), 2);
             expectOneNoteAnnounced(t, t.announced, "n1", false);
         }},
        {"sync_user_portrait",
         [](SyncTest&) {},
         [] { return QJsonObject{{"unique_id", "p1"}, {"is_show_portrait", true}}; },
         {},
         [](SyncTest& s) {
             auto& t = static_cast<PushKindsTest&>(s);
             ASSERT_EQ(t.announced.size(), 1);
             EXPECT_EQ(t.announced[0].type, SocketDataType::userPortrait);
         }},
    };
    return all;
}

TEST_F(PushKindsTest, EveryKindAppliesItsChangeAndAnnouncesIt) {
    // Keeps the table and its expected size together: a new event needs its case and a higher
    // number here, and a case lost by accident is noticed.
    ASSERT_EQ(cases().size(), 16);
    for (const PushCase& c : cases()) {
        SCOPED_TRACE(c.event);
        // The framework has already run SetUp before the body and runs TearDown after it. Tearing
        // down first keeps the calls paired and gives each case a fresh start.
        TearDown();
        SetUp();
        // Otherwise a payload relayed in one case would be counted in the next.
        relayed.clear();
        // The media subsystem's handling of an extraction result, as a stand-in.
        handlers->setSyncParse([](const QJsonObject& result, qint64, QObject*, Completion<std::optional<ContentBean>> done) {
            // Calls done before returning, so the announcement is already there when the check
            // runs; a later answer would be missed.
            ContentBean note = ContentBean::fromJson(QVariantMap{{"unique_id", result.value("unique_id").toString()}});
            note.isParse = IsParse::parseSuccess;
            done(note);
        });
        c.seed(*this);
        // The time goes in as text. The content is built only now, after the seed.
        push(QString::fromUtf8(c.event), c.content(), QString::number(pushTime), c.requestId);
        c.check(*this);
    }
}

// A change pushed for a note this device does not hold (its own push never
// came: the upload was answered as failed after the service took it) asks
// the page for a pull, which brings the note; nothing else would on a
// steady channel. A whole new note and a deletion for good need none.
TEST_F(PushKindsTest, AChangeOfANoteNotStoredHereAsksForAPull) {
    struct Case {
        const char* event;
        QJsonObject content;
        bool asks;
    };
    // The status event stands here twice: moving to 2 is a change of a note that should exist and
    // asks for a pull, while -1 deletes it for good and leaves nothing to fetch.
    const QList<Case> cases{
        {"sync_update_block", {{"unique_id", "gone"}, {"type", 1}, {"content", SyncTest::tagContent("x ", "w")}}, true},
        {"sync_update_content", {{"unique_id", "gone"}, {"content", SyncTest::tagContent("x ", "w")}}, true},
        {"sync_update_collect", {{"unique_id", "gone"}, {"is_collect", 1}}, true},
        {"sync_update_status", {{"unique_id", "gone"}, {"status", 2}}, true},
        {"sync_update_status", {{"unique_id", "gone"}, {"status", -1}}, false},
        {"sync_insert_block", {{"unique_id", "gone"}, {"type", 1}, {"content", SyncTest::tagContent("x ", "w")}}, false},
    };
    for (const Case& c : cases) {
        // The content is part of the label because the event alone does not tell the two status
        // cases apart.
        SCOPED_TRACE(c.event + (" " + QString::fromUtf8(QJsonDocument(c.content).toJson(QJsonDocument::Compact))).toStdString());
        TearDown();
        SetUp();
        int asked = 0;
        // Counts calls instead of noting that one came, so asking twice for one push fails as
        // well.
        EventBus::instance().on(QStringLiteral("updateAppData"), &owner, [&](const QVariant&) { ++asked; });
        push(QString::fromUtf8(c.event), c.content);
        EXPECT_EQ(asked, c.asks ? 1 : 0);
        // The listener holds a reference to this round's counter while its owner lives on, so it
        // has to go before the counter does.
        EventBus::instance().offOwner(QStringLiteral("updateAppData"), &owner);
    }
}

}  // namespace
