/*
 * Sends requests over a real socket to a development server in the same process and checks what
 * the server stores and what a second client writes to the test database from the resulting
 * pushes. SetUp starts the server, seeds the user and connects both clients before any test body
 * runs. Replies and pushes arrive asynchronously, so tests wait for a visible effect before they
 * assert. Two tests skip the sender: one has the server push on cue, the other goes through the
 * HTTP user request.
 */
#include "sync_fixture.h"

#include "beans/upload_block.h"
#include "config/global.h"
#include "config/user_info_manager.h"
#include "dev_note_upload.h"
#include "dev_server.h"
#include "dev_sync.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"
#include "sync_manager/content_data_utils.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "web_socket_data/push_relay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

namespace {

using test::SyncTest;

using test::waitUntil;

// Two clients of one user against the development server on loopback: the
// sender only sends, the receiver applies pushes to the test's database.
class LoopbackTest : public SyncTest {
public:
    void SetUp() override {
        SyncTest::SetUp();
        Global::appVersion = QStringLiteral("1.0.0");  // the handshake must name the client's version
        // The server has to be running before its HTTP and socket addresses are handed out below.
        ASSERT_TRUE(server.start());
        qputenv("PARVOK_HTTP_BASE", server.httpBase().toUtf8());
        AppStorageUtil::put(QStringLiteral("authToken"), QStringLiteral("tok-u1"));
        // The seeded token is the one both clients present, so this comes before they connect.
        ASSERT_TRUE(server.seedUser({"u1", "13800000000", "ns", "用户", "", 1700000000}, "tok-u1"));
        connectClient(sender, "device-a");
        connectClient(receiver, "device-b");
        // The handlers listen to the receiver alone. A row in the test database therefore came in
        // through a push and was not written by the sending side.
        handlers->initializeSocketListener(receiver);
    }
    // The sockets close before the base class takes the fixture down, so that no late frame meets
    // handlers that are going away. The environment variable belongs to the whole process and
    // would otherwise carry this server's address into later tests.
    void TearDown() override {
        sender.closeSocket();
        receiver.closeSocket();
        qunsetenv("PARVOK_HTTP_BASE");
        SyncTest::TearDown();
    }
    // Connecting takes two waits: an open channel does not yet count as connected, and the ping
    // that changes the status needs the open channel to travel on.
    void connectClient(SocketManagerUtil& client, const QString& device) {
        client.init(device, server.wsUrl(), [] { return QStringLiteral("tok-u1"); });
        ASSERT_TRUE(waitUntil([&] { return client.isChannelOpen(); }));
        client.heartbeat(false);  // the first answered ping marks the channel connected
        ASSERT_TRUE(waitUntil([&] { return client.status() == SocketStatus::socketStatusConnected; }));
    }

    // Declared first because noteUpload is built from it. Members are destroyed in reverse order,
    // so the sockets and noteUpload go before the server they use.
    DevServer server;
    DevNoteUpload noteUpload{server};  // as the development server program installs it
    SocketManagerUtil sender;
    SocketManagerUtil receiver;
    QObject owner;
};

TEST_F(LoopbackTest, ANoteCreatedOnOneConnectionArrivesWithItsTagsOnTheOther) {
    UploadBlock block;
    block.uniqueId = "e2e-1ns";
    block.content = QJsonArray{QJsonObject{{"insert", "来自另一台设备 "}, {"attributes", QJsonObject{{"type", "text"}}}},
                               QJsonObject{{"insert", "#旅行"}, {"attributes", QJsonObject{{"type", "tag"}}}}};
    block.status = 1;
    block.createTime = 1700000000;
    // The links are made from the tag names and the note's id, so uniqueId must be set before this
    // line.
    block.blockTags = UploadBlock::makeBlockTags({"旅行"}, block.uniqueId);
    std::optional<int> replyCode;
    sender.sendMessage(ScoketHepper::getSendRequestModel("upload_block", "edit", block.toJsonText()), &owner,
                       [&](const SendResponseModel& reply) { replyCode = reply.code; });

    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
    EXPECT_EQ(replyCode, 200);
    const db::Row row = noteRow("e2e-1ns");
    ASSERT_FALSE(row.isEmpty());
    // The block sent above sets no user; the row gets the signed-in one.
    EXPECT_EQ(row.value("userId").toString(), "u1");
    // The inserts are joined in order with nothing added: the space before the tag is the one that
    // ends the first insert.
    EXPECT_EQ(row.value("searchStr").toString(), "来自另一台设备 #旅行");
    EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'e2e-1ns' AND name = '旅行'"), 1);
    // A pushed tag leaves two rows: the link to the note, checked above, and an entry in the
    // user's tag list.
    EXPECT_EQ(count("TABLE_TAG_LIST", "name = '旅行'"), 1);
    EXPECT_EQ(announced.first().type, SocketDataType::note);
    // The server keeps it for later pulls.
    EXPECT_EQ(server.store().notes("u1", 0, 0, 10).size(), 1);

    // A later change of one field follows the same way, as its own push kind.
    announced.clear();
    // The value in the body decides, not the action's name: is_collect is 1 here, and 1 is what
    // the receiver stores.
    sender.sendMessage(ScoketHepper::getSendRequestModel("update_collect", "cancelCollect",
                                                         R"({"is_collect":1,"unique_id":"e2e-1ns"})"),
                       &owner, [](const SendResponseModel&) {});
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
    EXPECT_EQ(noteRow("e2e-1ns").value("is_collect").toLongLong(), 1);
    // The collect push carries no tags, and that must not be read as an empty list: the link from
    // the upload stays.
    EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'e2e-1ns'"), 1);
}

// A save sends "quotes" only while its text quotes notes: a saved text
// without them takes the note's quotes away on the service too, and on the
// other device as soon as the push arrives. A text sent without the list
// that still holds its quote (a checklist tick) keeps it everywhere.
TEST_F(LoopbackTest, ASavedTextWithoutQuotesLeavesTheNoteWithoutQuotes) {
    struct Case {
        const char* event;
        bool quoted;     // the save sends the quote list
        bool quoteItem;  // the saved text still holds the quote
        int quotesAfter;
    };
    // A sent list settles the matter even when the text holds no quote item, as in the first case.
    // Without a list the text decides: no quote item gives 0 quotes, a remaining one gives 1. Both
    // update events follow the same rule.
    const Case cases[] = {{"update_content", true, false, 1},  {"update_content", false, false, 0},
                          {"update_block", false, false, 0},   {"update_content", false, true, 1},
                          {"update_block", false, true, 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + (c.quoted ? " quoted" : " unquoted"));
        // The server and the database live on through all the cases, so each one gets its own
        // note: quoting-1ns, quoting-2ns and so on.
        const QString id = QStringLiteral("quoting-%1ns").arg(++n);
        // Reads the note afresh from the server's store on each call. A note that is not there
        // gives an empty object, whose quote list has size 0.
        const auto stored = [&] {
            for (const QJsonValue& v : server.store().notes("u1", 0, 0, 10))
                if (v.toObject().value("unique_id").toString() == id) return v.toObject();
            return QJsonObject();
        };
        UploadBlock block;
        block.uniqueId = id;
        block.content = QJsonArray{QJsonObject{{"insert", "文\n"}}};
        block.status = 1;
        block.createTime = 1700000000;
        block.quotes = QJsonArray{QJsonObject{{"quote_unique_id", "quoted-1ns"}, {"unique_id", id}, {"title", "引用"}}};
        std::optional<int> code;
        sender.sendMessage(ScoketHepper::getSendRequestModel("upload_block", "edit", block.toJsonText()), &owner,
                           [&](const SendResponseModel& reply) { code = reply.code; });
        ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
        ASSERT_EQ(stored().value("block_quotes").toArray().size(), 1);
        const QString quotesHere = QStringLiteral("unique_id = '%1'").arg(id);
        // The receiver must hold the quote before the second save goes out; otherwise a later
        // count of 0 could just mean that it never arrived.
        ASSERT_TRUE(waitUntil([&] { return count("TABLE_NOTE_QUOTE", quotesHere) == 1; }));
        QJsonArray text{QJsonObject{{"insert", "新文\n"}}};
        if (c.quoteItem)
            text.prepend(QJsonObject{
                {"insert", R"({"styled-embedQuote-mention":{"title":"引用","unique_id":"quoted-1ns"}})"},
                {"attributes", QJsonObject{{"type", "quote"}}}});
        QJsonObject body{{"unique_id", id}, {"content", text}, {"type", 1}};
        if (c.quoted) body.insert("quotes", block.quotes);
        // Both signs of the first exchange are cleared before the next send, or the wait below
        // would end at once on the old reply and announcement.
        code.reset();
        announced.clear();
        // Pushed a second later, so the push is newer than the stored row.
        clock.clock.advance(1000);
        sender.sendMessage(ScoketHepper::getSendRequestModel(c.event, "edit", QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))),
                           &owner, [&](const SendResponseModel& reply) { code = reply.code; });
        // The reply comes back on the sender's socket and the push on the receiver's, so neither
        // stands for the other and both are awaited.
        ASSERT_TRUE(waitUntil([&] { return code.has_value() && !announced.isEmpty(); }));
        EXPECT_EQ(code, 200);
        // The service's list is compared where the text has no quote item; the receiver's rows are
        // compared in every case.
        if (!c.quoteItem) EXPECT_EQ(stored().value("block_quotes").toArray().size(), c.quotesAfter);
        EXPECT_EQ(count("TABLE_NOTE_QUOTE", quotesHere), c.quotesAfter) << "on the other device";
    }
}

// A tag's rename or removal carries the notes' rewritten text; the service
// keeps it, or the next pull would bring the old "#name" back.
TEST_F(LoopbackTest, ATagChangeKeepsTheNotesTextItCarries) {
    struct Case {
        const char* event;
        // The key under which the request names the old tag, not a whole body: "old_name" for a
        // rename, "name" for a removal.
        const char* body;
        const char* text;  // the note's text the service then serves
        QStringList tags;
    };
    const QJsonArray renamed{QJsonObject{{"insert", "文 "}}, QJsonObject{{"insert", "#新"}, {"attributes", QJsonObject{{"type", "tag"}}}}};
    const QJsonArray removed{QJsonObject{{"insert", "文 "}}};
    // Wraps one note's rewritten text as the list a tag request carries.
    const auto blockContent = [](const QString& id, const QJsonArray& content) {
        return QJsonArray{QJsonObject{{"unique_id", id}, {"content", content}}};
    };
    const Case cases[] = {
        {"update_tag", "old_name", "#新", {"新"}},
        {"delete_tag", "name", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        std::optional<int> code;
        // The sender lists the first note; the second reached the service
        // from another device and is unknown to it.
        const QString listed = QStringLiteral("%1-1ns").arg(c.event);
        const QString unknown = QStringLiteral("%1-2ns").arg(c.event);
        // Both notes are uploaded by the same client. What makes the second one unknown is that
        // the tag request below leaves it out of block_content, so the service has to rewrite its
        // text by itself.
        for (const QString& id : {listed, unknown}) {
            UploadBlock block;
            block.uniqueId = id;
            block.content = QJsonArray{QJsonObject{{"insert", "文 "}}, QJsonObject{{"insert", "#旧"}, {"attributes", QJsonObject{{"type", "tag"}}}}};
            block.status = 1;
            block.createTime = 1700000000;
            block.blockTags = UploadBlock::makeBlockTags({"旧"}, block.uniqueId);
            // Cleared for each upload, so that the wait is for this note's reply and not the
            // previous one.
            code.reset();
            sender.sendMessage(ScoketHepper::getSendRequestModel("upload_block", "edit", block.toJsonText()), &owner,
                               [&](const SendResponseModel& reply) { code = reply.code; });
            ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
        }
        const bool rename = QLatin1String(c.event) == QLatin1String("update_tag");
        // Only the listed note's new text is sent; the request says nothing of the second note.
        QJsonObject body{{c.body, "旧"}, {"block_content", blockContent(listed, rename ? renamed : removed)}};
        if (rename) body.insert("new_name", "新");
        else body.insert("is_only_delete", 1);
        code.reset();
        sender.sendMessage(ScoketHepper::getSendRequestModel(c.event, "edit", QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))),
                           &owner, [&](const SendResponseModel& reply) { code = reply.code; });
        ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
        EXPECT_EQ(code, 200);
        int checked = 0;
        for (const QJsonValue& v : server.store().notes("u1", 0, 0, 10)) {
            const QJsonObject stored = v.toObject();
            // Notes from the earlier case are still in the store and carry that case's tags, so
            // they are passed over.
            if (stored.value("unique_id") != listed && stored.value("unique_id") != unknown) continue;
            ++checked;
            SCOPED_TRACE(qPrintable(stored.value("unique_id").toString()));
            EXPECT_FALSE(stored.value("content").toString().contains("#旧")) << qPrintable(stored.value("content").toString());
            EXPECT_TRUE(stored.value("content").toString().contains("文 "));
            // The removal case has an empty text here and nothing further to look for.
            if (*c.text) { EXPECT_TRUE(stored.value("content").toString().contains(QString::fromUtf8(c.text))); }
            QStringList tags;
            for (const QJsonValue& t : stored.value("tags").toArray()) tags << t.toString();
            EXPECT_EQ(tags, c.tags);
            // Changing a tag must not disturb the note's status, which was uploaded as 1.
            EXPECT_EQ(stored.value("status").toInt(), 1);
        }
        // Without this count the loop would also pass if the store had lost a note, since the
        // checks inside would simply not run for it.
        EXPECT_EQ(checked, 2);
    }
}

TEST_F(LoopbackTest, AResultPushOnCueReachesOnlyTheRequestThatWaits) {
    QVariantList got;
    eventBus().on("asr-file-9", &owner, [&](const QVariant& v) { got << v; });
    // The wait is registered before the push is cued, because a result for a key nobody expects is
    // not passed on.
    PushRelay::expect(SyncEventType::asrResult, "asr-file-9");
    DevSync::cue(server, "asr_result", QJsonObject{{"text", "第一段"}}, "asr-file-9", QString::number(pushTime));
    // The same kind of result for a key that was never registered; it must not show up in got.
    DevSync::cue(server, "asr_result", QJsonObject{{"text", "别人的"}}, "asr-file-0", std::nullopt);
    // A push for a note that is not stored serves as an end marker: it changes no note, but it
    // passes through the handlers' queue after the two results.
    DevSync::cue(server, "sync_update_status", QJsonObject{{"unique_id", "none"}, {"status", 2}});
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
    // The frames arrive in order; the last one has been applied once the queue is idle.
    ASSERT_TRUE(waitUntil([&] { return handlers->queue().pending() == 0; }));
    EXPECT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].toMap().value("text").toString(), "第一段");
}

TEST_F(LoopbackTest, TheUserRefreshKeepsTheTokenAndAnnouncesTheChange) {
    UserInfo signedIn = *UserInfoManager::getUserInfo();
    // The answer below holds no token, so the one saved here can survive only if the refresh
    // carries it over from the stored user.
    signedIn.token = QStringLiteral("tok-u1");
    UserInfoManager::saveUserInfo(signedIn);
    // The service's user record, as the information request answers it.
    server.setRoute("GET", "/v1/user/info", [](const QString&, const DevHttpRequest&) {
        return DevServer::envelope(100, "success",
                                   QJsonObject{{"user_id", "u1"}, {"user_name", "新昵称"}, {"namespace", "ns"},
                                               {"register_time", "1700000000"}, {"is_fill_portrait", 1}});
    });
    int announcedChanges = 0;
    eventBus().on("updataUserInfo", &owner, [&](const QVariant&) { ++announcedChanges; });
    bool done = false;
    ContentDataUtils::getUserInfo(&owner, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(announcedChanges, 1);
    // Dropping the cached user makes the next read come from storage, so the checks cover what was
    // saved and not just what was held in memory.
    UserInfoManager::forgetCache();
    EXPECT_EQ(UserInfoManager::getUserInfo()->userName, "新昵称");
    EXPECT_EQ(UserInfoManager::getUserInfo()->token, "tok-u1");
}

}  // namespace
