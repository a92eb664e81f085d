// The related notes against the development server on loopback: the
// request, the server's reply and its later push "sync_relates", through
// the channel and the push dispatcher into the right pane's controller.
#include "outbound_fixture.h"

#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "dev_relates.h"
#include "dev_server.h"
#include "pages/content_type_page/related_page/widget/relate_content_right_controller.h"
#include "support/manual_clock.h"
#include "utils/app_storage_util.h"
#include "web_socket_data/push_relay.h"
#include "web_socket_data/web_socket_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// Runs the right pane's controller over a real channel to the development server, with DevRelates
// answering there and `pushes` receiving on the client side. DevRelates is built on the base's
// server, so it is made after the base's SetUp() and released before its TearDown().
class RelatesLoopbackTest : public test::OutboundTest {
protected:
    void SetUp() override {
        OutboundTest::SetUp();
        // The relay is shared by the process; clearing it keeps a request id awaited by an earlier
        // test from taking a push meant for this one.
        PushRelay::clear();
        relates = std::make_unique<DevRelates>(*server);
        connectChannel();
        // The dispatcher listens on the channel itself, so without this call the later push would
        // never reach the relay.
        pushes.initializeSocketListener(*channel);
    }
    void TearDown() override {
        PushRelay::clear();
        relates.reset();
        OutboundTest::TearDown();
    }
    // The note on both sides: in the local database and on the server.
    ContentBean note(const QString& uniqueId, const QString& text, int status = 1) {
        const QJsonArray content{QJsonObject{{"insert", text + "\n"}, {"attributes", QJsonObject{{"type", "text"}}}}};
        const QString contentText = QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact));
        // The given status goes only into the local row; the server's copy is stored with status 1
        // whatever the argument. That is how a note can be binned on this device and live on the
        // server.
        const QVariantMap row{{"id", uniqueId},          {"unique_id", uniqueId}, {"userId", QString::fromLatin1(kUserId)},
                              {"status", status},        {"type", "1"},           {"content", contentText},
                              {"create_time", "1690000000"}, {"update_time", 1690000000}, {"isUploadSuccess", "2"},
                              {"noteStatus", 0},         {"parent_id", ""}};
        EXPECT_TRUE(DBActionHelper::insert(DbTables::noteList, row));
        EXPECT_TRUE(server->store().putNote(QString::fromLatin1(kUserId),
                                            QJsonObject{{"unique_id", uniqueId}, {"content", contentText},
                                                        {"status", 1}, {"update_time", 1690000000}}));
        return ContentBean::fromJson(row);
    }
    QStringList listed(const RelateContentRightController& right) const {
        QStringList out;
        for (const ContentBean& n : right.relateList) out << n.uniqueId;
        return out;
    }

    std::unique_ptr<DevRelates> relates;
    WebSocketData pushes;
};

TEST_F(RelatesLoopbackTest, TheServersPushedNotesSharingAWordAreShownLiveOnesOnly) {
    // The source holds three words. "hike" shares 爬山 and "plan" shares 计划, while "none" shares
    // nothing. "binned" shares 爬山 as well, but its local row has status 2, so two notes are
    // expected.
    const ContentBean source = note("src", "周末 爬山 计划");
    note("hike", "爬山 装备清单");
    note("plan", "下周 计划");
    note("binned", "爬山 旧照片", 2);  // in the local bin, live on the server
    note("none", "毫不相干");
    RelateContentRightController right([this](const SendRequestModel& r, QObject* context,
                                              SocketManagerUtil::Callback reply) {
        channel->sendMessage(r, context, std::move(reply));
    });
    right.setFirstNoteId(source.uniqueId);
    right.fetchRelateContentRight(source);
    // The request id is read while the push is still outstanding, because the checks below need it
    // after the list has arrived.
    ASSERT_TRUE(waitUntil([&] { return !right.awaitedRequestId().isEmpty(); }));
    const QString requestId = right.awaitedRequestId();
    // The server's delay runs on the manual clock, so moving it forward by that delay releases the
    // push without real waiting.
    clock->clock.advance(DevRelates::kDefaultDelayMs);
    ASSERT_TRUE(waitUntil([&] { return !right.relateList.isEmpty(); }));

    const QStringList ids = listed(right);
    // Compared as sets: the test fixes which notes are listed, not their order.
    EXPECT_EQ(QSet<QString>(ids.cbegin(), ids.cend()), (QSet<QString>{"hike", "plan"}));
    EXPECT_EQ(right.getNoteListLength(), 2);
    // The push has used up the wait for this request id.
    EXPECT_FALSE(PushRelay::isAwaited(SyncEventType::syncRelates, requestId));
    bool asked = false;
    for (const auto& r : server->store().received(QStringLiteral("ws"))) {
        if (r.path != QLatin1String("get_relates")) continue;
        // The frame's "request" field is itself JSON text, so it is parsed a second time to reach
        // the note's unique_id. The frame must also carry the id that the controller was waiting
        // for, which ties the request to the push.
        const QJsonObject frame = QJsonDocument::fromJson(r.body).object();
        EXPECT_EQ(frame.value("request_id").toString(), requestId);
        asked = QJsonDocument::fromJson(frame.value("request").toString().toUtf8()).object().value("unique_id") == "src";
    }
    EXPECT_TRUE(asked);
}

TEST_F(RelatesLoopbackTest, ARefusedRequestLeavesThePaneEmptyAndAwaitsNothing) {
    const ContentBean source = note("src", "周末 爬山 计划");
    // This note shares a word with the source, so the empty list below comes from the refusal and
    // not from a lack of matches.
    note("hike", "爬山 装备清单");
    relates->setReplyCode(500);
    bool replied = false;
    RelateContentRightController right([&](const SendRequestModel& r, QObject* context, SocketManagerUtil::Callback reply) {
        // The controller's own callback runs before the flag is set. When the wait ends, the
        // refusal has already been handled; checking earlier would find the list empty merely
        // because nothing had arrived yet.
        channel->sendMessage(r, context, [&replied, reply](const SendResponseModel& m) {
            reply(m);
            replied = true;
        });
    });
    right.fetchRelateContentRight(source);
    ASSERT_TRUE(waitUntil([&] { return replied; }));
    EXPECT_TRUE(right.awaitedRequestId().isEmpty());
    EXPECT_TRUE(right.relateList.isEmpty());
}

}  // namespace
