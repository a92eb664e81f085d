// The polish against the development server: the request on the channel,
// the reply applied, and the polished text sent back with its attr.
#include "outbound_fixture.h"

#include "dev_polish.h"

#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "offline/note_sync_state.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/voice/voice_container_widegt_state.h"
#include "socket/scoket_hepper.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// Sets the real page and list controllers to work against the development server, with the voice
// note v1 put in three places: the local table, the server's store and the page's list. A test
// starts a polish through the VoiceCards singleton and then reads the outcome from listed() for
// the page, noteRow() for the local row and frames() for what reached the server. These can differ
// for a while, so the tests wait for the one they are about to check.
class VoicePolishServerTest : public test::OutboundTest {
protected:
    // The note has to be in the table before a polish starts, as the tests read its outcome back
    // from the row. The page controller is made before the list controller, which takes a pointer
    // to it.
    void SetUp() override {
        OutboundTest::SetUp();
        ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
        // Toasts are collected in a list, and a completion that comes with one is called at once
        // with an empty string, so nothing that waits for it is held up.
        ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString> done) {
            toasts << text;
            if (done) done(QString());
        });
        connectChannel();
        polish = std::make_unique<DevPolish>(*server);
        page = ServiceRegistry::put(std::make_unique<ContentController>(nullptr, nullptr, channel.get()));
        list = ServiceRegistry::put(std::make_unique<ContentListController>(page, nullptr, channel.get()));
        // The cards' own sender, on this test's channel.
        VoiceCards::instance().setSender([this](const QJsonObject& request, const QString& fileId, QObject* context,
                                                SocketManagerUtil::Callback done) {
            // The file id travels beside the request, and the first test expects to find it at the
            // end of the frame's request_id.
            ScokeSendExtension::sendModel(SocketSend::polish, request, context, std::move(done), fileId, {}, *channel);
        });
        ContentBean n;
        // The note is v1 and its recording f1. The polish request carries the recording's id as
        // its unique_id while update_content carries the note's, so the differing values show a
        // mix-up of the two.
        n.id = n.uniqueId = QStringLiteral("v1");
        n.userId = kUserId;
        ContentItem item;
        // The space in front and the line break at the end are there on purpose: the request is
        // expected to keep the space and lose the line break.
        item.insert = QStringLiteral(" 明天十点开会\n");
        n.content = {item};
        n.type = QStringLiteral("voice");
        n.createTime = n.updateTime = 1700000000;
        n.isTranslationText = TransTexting::transTextSuccess;
        // The transcript starts out equal to the content, so a later difference between them shows
        // that the polish replaced the content alone.
        n.voiceConvertText = item.insert;
        Media file;
        file.id = QStringLiteral("f1");
        file.path = QStringLiteral("user-1/voice/f1.wav");
        file.duration = 12;
        n.attachment = {file};
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
        server->store().putNote(kUserId, {{"unique_id", "v1"}, {"content", R"([{"insert":" 明天十点开会\n"}])"},
                                          {"type", 3}, {"status", 1}, {"create_time", 1700000000},
                                          {"update_time", 1700000000}});
        page->noteList.setAndNotify({n});
    }
    // The controllers are taken out of the registry before the base fixture is torn down, as they
    // were given its channel. Objects waiting for deleteLater are then destroyed here and not in
    // the middle of a later test, and the toast presenter is cleared because it captures this
    // fixture.
    void TearDown() override {
        ServiceRegistry::clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ToastExt::setPresenter({});
        ConnectivityManager::getInstance().update({QStringLiteral("none")});
        OutboundTest::TearDown();
    }
    ContentBean listed() const { return page->noteList.value().first(); }
    // Picks the frames of one event out of the server's log, in the log's order. The list is empty
    // when none has arrived, which is how the tests show that nothing was sent.
    QList<QJsonObject> frames(const QString& event) const {
        QList<QJsonObject> out;
        for (const auto& r : server->store().received("ws"))
            if (r.method == "FRAME" && r.path == event) out << QJsonDocument::fromJson(r.body).object();
        return out;
    }
    // The request inside a frame is JSON held in a string, so it is parsed a second time. A
    // missing or malformed one gives an empty object.
    static QJsonObject requestOf(const QJsonObject& frame) {
        return QJsonDocument::fromJson(frame.value("request").toString().toUtf8()).object();
    }

    std::unique_ptr<DevPolish> polish;
    ContentController* page = nullptr;
    ContentListController* list = nullptr;
    QStringList toasts;
};

TEST_F(VoicePolishServerTest, ThePolishedTextReplacesTheTranscriptAndGoesBackWithItsAttr) {
    VoiceCards::instance().polish(listed());
    // The page's note reaches state 2 before the update is sure to be at the server, so the
    // update_content frame gets a wait of its own further down.
    ASSERT_TRUE(advanceUntil([&] { return listed().polishStateCode == 2; }));
    const QList<QJsonObject> asked = frames("polish");
    ASSERT_EQ(asked.size(), 1);
    const QString id = asked[0].value("request_id").toString();
    EXPECT_TRUE(id.startsWith("polish") && id.endsWith("f1")) << id.toStdString();
    EXPECT_EQ(requestOf(asked[0]), (QJsonObject{{"unique_id", "f1"}, {"result", " 明天十点开会"}, {"category", 3}}));
    EXPECT_EQ(listed().content.first().insert, QStringLiteral("明天十点开会（润色）"));
    ASSERT_TRUE(advanceUntil([&] { return !frames("update_content").isEmpty(); }));
    const QJsonObject update = requestOf(frames("update_content").first());
    EXPECT_EQ(update.value("attr").toObject(), (QJsonObject{{"isPolishSuccess", true}}));
    EXPECT_EQ(update.value("content").toArray().first().toObject().value("insert").toString(),
              QStringLiteral("明天十点开会（润色）"));
    EXPECT_EQ(update.value("unique_id").toString(), QStringLiteral("v1"));
    const ContentBean row = ContentBean::fromJson(noteRow("v1"));
    EXPECT_EQ(row.polishStateCode, 2);
    // The row keeps the transcript as it was, with its space and line break, though its content is
    // now the polished text.
    EXPECT_EQ(row.voiceConvertText, QStringLiteral(" 明天十点开会\n"));
    EXPECT_NE(listed().isUploadSuccess, UploadStatusType::uploadFail);
    EXPECT_FALSE(toasts.contains(ContentListController::kUpdateFailedText));
}

// The polish writes its own columns: the listed copy may lag behind the row
// (here a star of the other device's pulled in, and a change of ours still
// to send), and written whole it would take both back and mark the note in
// step with the change never sent.
TEST_F(VoicePolishServerTest, ThePolishKeepsWhatTheRowTookAfterTheCardWasListed) {
    // These fields go to the row only. The listed note that the polish starts from still has
    // neither the star nor the pending edit.
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "v1"}},
                                               {{"is_collect", 1},
                                                {"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                {"noteStatus", int(BlockActiveType::edit)}}));
    VoiceCards::instance().polish(listed());
    ASSERT_TRUE(advanceUntil([&] { return !frames("update_content").isEmpty(); }));
    // The frame's arrival at the server does not yet settle the row. Only when the note is no
    // longer being sent can the last check tell whether the finished send wrongly cleared the
    // earlier change.
    ASSERT_TRUE(advanceUntil([&] { return !NoteSyncState::isSending(ContentBean::fromJson(noteRow("v1"))); }));
    const ContentBean row = ContentBean::fromJson(noteRow("v1"));
    EXPECT_EQ(row.isCollect, 1);
    EXPECT_EQ(row.polishStateCode, 2);
    EXPECT_EQ(row.content.first().insert, QStringLiteral("明天十点开会（润色）"));
    EXPECT_TRUE(NoteSyncState::awaitsEdit(row)) << "the earlier change still goes out";
}

TEST_F(VoicePolishServerTest, ARefusedOrEmptyPolishMarksItFailed) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "refused");
        // The second round sets the failure code back to 0, so the empty text alone has to make
        // the polish fail.
        polish->setFailCode(empty ? 0 : 500);
        polish->setEmpty(empty);
        VoiceCards::instance().polish(listed());
        ASSERT_TRUE(advanceUntil([&] { return listed().polishStateCode == 3; }));
        EXPECT_EQ(ContentBean::fromJson(noteRow("v1")).polishStateCode, 3);
        EXPECT_EQ(listed().content.first().insert, QStringLiteral(" 明天十点开会\n"));
        // The server's log is not cleared between the rounds, so in the second one this covers
        // both.
        EXPECT_TRUE(frames("update_content").isEmpty());
    }
}

// A polish takes a while; when the note's text changes meanwhile (the
// other device's transcript or edit pushed in, an edit here), the polish of
// the older text must not replace the later change: it is not applied, not
// sent, and the card offers polishing again.
TEST_F(VoicePolishServerTest, APolishThatComesAfterTheTextChangedLeavesTheLaterText) {
    // This sender keeps the callback and sends nothing, which lets the test change the note
    // between the request and its reply.
    SocketManagerUtil::Callback answer;
    VoiceCards::instance().setSender(
        [&](const QJsonObject&, const QString&, QObject*, SocketManagerUtil::Callback done) { answer = std::move(done); });
    VoiceCards::instance().polish(listed());
    ASSERT_TRUE(answer);
    const QString later = QStringLiteral(R"([{"insert":"后天九点开会\n"}])");
    // Only the row gets the new text; the page's list still holds the old one. Comparing the reply
    // with the listed note would therefore miss the change.
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "v1"}}, {{"content", later}}));
    SendResponseModel reply;
    reply.code = 200;
    reply.content = QStringLiteral("明天十点开会（润色）");
    answer(reply);
    // This wait is expected to run out. It gives a wrongly sent update time to arrive, without
    // which the check below would pass too early.
    advanceUntil([&] { return !frames("update_content").isEmpty(); }, 5'000);
    EXPECT_TRUE(frames("update_content").isEmpty());
    const ContentBean row = ContentBean::fromJson(noteRow("v1"));
    EXPECT_EQ(row.content.first().insert, QStringLiteral("后天九点开会\n"));
    EXPECT_EQ(row.polishStateCode, 3);
    // Dropping the polish must not leave an edit waiting either, or the older text could still go
    // out later.
    EXPECT_FALSE(NoteSyncState::awaitsEdit(row));
    EXPECT_EQ(listed().polishStateCode, 3);
    EXPECT_FALSE(VoiceContainerWidegt::isPolished(listed()));
}

}  // namespace
