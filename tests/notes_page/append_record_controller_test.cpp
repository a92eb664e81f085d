// Follow-up records against the development server: what the dialog's
// controller stores and sends for a parent, and what a record card's
// delete and re-send do.
#include "outbound_fixture.h"

#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "offline/note_sync_state.h"
#include "offline/offline_data.h"
#include "offline/sending_notes.h"
#include "pages/content/widget/append_record/append_record_actions.h"
#include "pages/content/widget/append_record/append_record_edit_controller.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_controller.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "widget/common/text_button.h"
#include "widget/dialog/affirm_dialog_widget.h"
#include "widget/overlay_host.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

QJsonObject text(const QString& t) { return QJsonObject{{"insert", t}}; }

class AppendRecordControllerTest : public test::OutboundTest {
protected:
    void SetUp() override {
        OutboundTest::SetUp();
        ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& t) { toasts << t; });
        ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    }
    void TearDown() override {
        ServiceRegistry::remove<AppendRecordEditController>();
        ServiceRegistry::remove<ContentBottomController>();
        actions.reset();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ToastUtil::setPresenter({});
        ConnectivityManager::getInstance().update({QStringLiteral("none")});
        OutboundTest::TearDown();
    }
    // The notes page over our channel, listing one parent note.
    void open(bool connect = true) {
        if (connect) {
            connectChannel();
        } else {
            clock = std::make_unique<test::ScopedManualClock>();
            channel = std::make_unique<SocketManagerUtil>();
        }
        page = std::make_unique<ContentController>(nullptr, nullptr, channel.get());
        actions = std::make_unique<AppendRecordActions>(page.get(), channel.get());
        parent = writeOfflineNote(QStringLiteral("parent-1"));
        parent.isUploadSuccess = UploadStatusType::uploadSuccess;
        parent.noteStatus = BlockActiveType::unthing;
        ASSERT_TRUE(DBActionHelper::updateById(parent.toDBJson())) << "in step: the replay leaves it";
        page->prependListed(parent);
    }
    // Sends a record as the dialog does: the dialog closes, and its
    // controller goes, right after the send. Waits for the send's end.
    QString sendRecord(const QJsonArray& delta, const QString& plain) {
        auto* dialog = ServiceRegistry::put(std::make_unique<AppendRecordEditController>(parent, page.get(), channel.get()));
        dialog->onInit();
        dialog->mainContent = delta;
        dialog->mainContentStr = plain;
        bool finished = false;
        const bool made = dialog->recordMessage([&] { finished = true; });
        ServiceRegistry::remove<AppendRecordEditController>();
        if (!made) return QString();
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<ContentBean> records = listedParent().appendRecords;
        return records.isEmpty() ? QString() : records.last().uniqueId;
    }
    ContentBean listedParent() const { return page->noteList.value().value(0); }
    std::optional<ContentBean> listedRecord(const QString& id) const {
        for (const ContentBean& r : listedParent().appendRecords)
            if (r.uniqueId == id) return r;
        return std::nullopt;
    }
    QList<QJsonObject> requests(const QString& event, QStringList* ids = nullptr) const {
        QList<QJsonObject> out;
        for (const auto& r : server->store().received("ws")) {
            if (r.method != "FRAME" || r.path != event) continue;
            const QJsonObject f = QJsonDocument::fromJson(r.body).object();
            if (ids) *ids << f.value("request_id").toString();
            out.append(QJsonDocument::fromJson(f.value("request").toString().toUtf8()).object());
        }
        return out;
    }
    ContentBean stored(const QString& id) const { return ContentBean::fromJson(noteRow(id)); }
    // The server answers the next request of the event with 500.
    void refuseNext(const QString& event) {
        server->ws().addFault(DevWsFault{event, 1, false, 0, 500, QStringLiteral("refused"), {}});
    }

    QStringList toasts;
    ContentBean parent;
    std::unique_ptr<ContentController> page;
    std::unique_ptr<AppendRecordActions> actions;
};

// The record goes under its parent, not into the list, and reaches the
// server (and the user's other device) with "parent_id", although the
// dialog that made it is gone by the time the reply arrives.
TEST_F(AppendRecordControllerTest, ARecordCarriesItsParentShowsUnderItAndIsInStepAfterTheDialogClosed) {
    open();
    // The user's other device listens for pushed notes.
    QStringList pushed;
    QObject listener;
    SocketManagerUtil other;
    other.addPermanentSubscribe("sync_insert_block", &listener, [&](const SendResponseModel& r) { pushed << r.content; });
    other.init(QStringLiteral("device-0002"), server->wsUrl(), [] { return QString::fromLatin1(kToken); });
    ASSERT_TRUE(advanceUntil([&] { return other.status() == SocketStatus::socketStatusConnected; }, 9000));

    const QString id = sendRecord({text("abc #work\n")}, "abc #work\n");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(toasts.contains(AppendRecordEditController::kAdded));
    ASSERT_EQ(page->noteList.value().size(), 1) << "a record is no entry of the list";
    EXPECT_EQ(listedParent().appendRecords.size(), 1);

    const QList<QJsonObject> sent = requests("upload_block");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value("parent_id").toString(), parent.uniqueId);
    EXPECT_EQ(sent.first().value("unique_id").toString(), id);
    EXPECT_EQ(sent.first().value("type").toInt(), 1);
    EXPECT_EQ(sent.first().value("block_tags").toArray().size(), 1);

    EXPECT_EQ(stored(id).parentId, parent.uniqueId);
    EXPECT_EQ(stored(id).isUploadSuccess, UploadStatusType::uploadSuccess);
    EXPECT_EQ(listedRecord(id)->isUploadSuccess, UploadStatusType::uploadSuccess) << "the card shows it in step";
    EXPECT_EQ(SendingNotes::count(), 0);
    EXPECT_EQ(DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", id}}).value(0).value("action").toInt(), 0);

    ASSERT_TRUE(waitUntil([&] { return !pushed.isEmpty(); }));
    const QJsonObject push = QJsonDocument::fromJson(pushed.first().toUtf8()).object();
    EXPECT_EQ(push.value("unique_id").toString(), id);
    EXPECT_EQ(push.value("parent_id").toString(), parent.uniqueId);
}

// Offline the record waits as notUpload with its parent id, and the offline
// replay sends it under its parent; an empty editor makes no record.
TEST_F(AppendRecordControllerTest, OfflineTheReplaySendsTheRecordUnderItsParentAndAnEmptyEditorMakesNone) {
    open();
    EXPECT_TRUE(sendRecord({text("\n")}, "\n").isEmpty());
    EXPECT_TRUE(listedParent().appendRecords.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());

    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    const QString id = sendRecord({text("later\n")}, "later\n");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(requests("upload_block").isEmpty());
    EXPECT_EQ(listedRecord(id)->isUploadSuccess, UploadStatusType::notUpload);
    EXPECT_EQ(stored(id).isUploadSuccess, UploadStatusType::notUpload);
    EXPECT_EQ(stored(id).parentId, parent.uniqueId);

    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    OfflineData replay(*channel);
    bool sent = false;
    replay.uploadNewData(&owner, [&] { sent = true; });
    ASSERT_TRUE(waitUntil([&] { return sent && SendingNotes::count() == 0; }));
    const QList<QJsonObject> bodies = requests("upload_block");
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies.first().value("unique_id").toString(), id);
    EXPECT_EQ(bodies.first().value("parent_id").toString(), parent.uniqueId);
    EXPECT_EQ(stored(id).isUploadSuccess, UploadStatusType::uploadSuccess);
}

// A refused upload leaves the record failed in its parent's card and in its
// row; the card's re-send of a failed video record keeps it under its parent.
TEST_F(AppendRecordControllerTest, ARefusedRecordIsMarkedFailedAndAVideoRecordIsSentAgainUnderItsParent) {
    open();
    refuseNext("upload_block");
    const QString id = sendRecord({text("refused\n")}, "refused\n");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(listedRecord(id)->isUploadSuccess, UploadStatusType::uploadFail);
    EXPECT_EQ(stored(id).isUploadSuccess, UploadStatusType::uploadFail);
    EXPECT_EQ(SendingNotes::count(), 0);

    auto* composer = ServiceRegistry::put(std::make_unique<ContentBottomController>(page.get(), channel.get()));
    ContentBean video = writeOfflineNote(QStringLiteral("video-record"), QByteArray("mp4 bytes"), "video");
    video.parentId = parent.uniqueId;
    video.isUploadSuccess = UploadStatusType::uploadFail;
    ASSERT_TRUE(DBActionHelper::updateById(video.toDBJson()));
    page->changeListedNotes([&](ContentBean& n) {
        n.appendRecords.append(video);
        return true;
    });
    bool finished = false;
    composer->fileReUpload(video.attachment, video, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    const QList<QJsonObject> sent = requests("upload_block");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().value("unique_id").toString(), video.uniqueId);
    EXPECT_EQ(sent.last().value("parent_id").toString(), parent.uniqueId);
    EXPECT_EQ(listedRecord(video.uniqueId)->isUploadSuccess, UploadStatusType::uploadSuccess);
    EXPECT_EQ(page->noteList.value().size(), 1);
}

// Confirmed, a delete takes the record off its parent's card at once and
// sends "update_status"; only a 200 moves its row to the recycle bin.
TEST_F(AppendRecordControllerTest, DeletingARecordSendsItsStatusAndMovesItsRowOnlyAfterTheServerAccepted) {
    open();
    QWidget window;
    OverlayHost::attach(&window);
    window.resize(600, 500);
    window.show();
    struct Case {
        const char* name;
        bool refused;
    };
    for (const Case& c : {Case{"accepted", false}, Case{"refused", true}}) {
        SCOPED_TRACE(c.name);
        const QString id = sendRecord({text(QString("gone %1\n").arg(c.name))}, QString("gone %1\n").arg(c.name));
        ASSERT_FALSE(id.isEmpty());
        toasts.clear();
        const ContentBean record = *listedRecord(id);
        if (c.refused) refuseNext("update_status");
        const qsizetype before = requests("update_status").size();
        actions->onDeleteTap(listedParent(), record, &window);
        auto* dialog = qobject_cast<AffirmDialogWidget*>(OverlayHost::of(&window)->entries().value(0));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(requests("update_status").size() == before) << "nothing before the confirmation";
        dialog->confirmButton()->click();
        EXPECT_FALSE(listedRecord(id)) << "off the card at once";
        ASSERT_TRUE(waitUntil([&] { return requests("update_status").size() > before; }));
        QStringList ids;
        const QJsonObject body = requests("update_status", &ids).last();
        EXPECT_TRUE(ids.last().startsWith("delete")) << ids.last().toStdString();
        EXPECT_EQ(body.value("unique_id").toString(), id);
        EXPECT_EQ(body.value("status").toInt(), 2);
        ASSERT_TRUE(waitUntil([&] { return c.refused ? !toasts.isEmpty() : stored(id).status == 2; }));
        EXPECT_EQ(stored(id).status, c.refused ? 1 : 2);
        EXPECT_EQ(toasts, c.refused ? QStringList{AppendRecordActions::kFailed} : QStringList());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Offline nothing is asked and nothing changes.
    const QString kept = sendRecord({text("kept\n")}, "kept\n");
    toasts.clear();
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    const qsizetype before = requests("update_status").size();
    actions->onDeleteTap(listedParent(), *listedRecord(kept), &window);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("网络异常,请稍后重试")});
    EXPECT_TRUE(OverlayHost::of(&window)->entries().isEmpty());
    EXPECT_TRUE(listedRecord(kept));
    EXPECT_EQ(requests("update_status").size(), before);
}

// A record whose edit is being replayed is not deleted under the replay:
// the replay carries the record's status as stored (live), and landing after
// the deletion it would undo it on the service while this device shows it
// binned. Once the replay is answered the deletion goes, and a taken
// deletion of a record with a change still to send keeps that change
// pending, now with the status in it.
TEST_F(AppendRecordControllerTest, ADeletionNeverCrossesAReplayOfTheRecord) {
    open();
    const QString id = sendRecord({text("record\n")}, "record\n");
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", id}},
                                               {{"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                {"noteStatus", int(BlockActiveType::edit)}}));
    server->ws().addFault(DevWsFault{"update_block", 1, false, 0, std::nullopt, {}, {}, false, true});
    page->noteReplay().executeEditUpload(stored(id), 0, [] {});
    ASSERT_TRUE(waitUntil([&] { return requests("update_block").size() == 1; }));

    toasts.clear();
    const qsizetype before = requests("update_status").size();
    bool finished = false;
    actions->deleteRecord(listedParent(), *listedRecord(id), [&] { finished = true; });
    EXPECT_TRUE(finished);
    EXPECT_EQ(toasts, QStringList{AppendRecordActions::kUploading});
    EXPECT_TRUE(listedRecord(id)) << "still on its parent's card";
    QCoreApplication::processEvents();
    EXPECT_EQ(requests("update_status").size(), before) << "nothing sent under the replay";
    EXPECT_EQ(stored(id).status, 1);

    // The replay's answer is lost: the edit stays pending. Deleted now, the
    // record is binned with its edit still to send.
    ASSERT_TRUE(waitUntil([&] {
        clock->clock.advance(1000);
        return !NoteSyncState::isSending(stored(id));
    }));
    finished = false;
    actions->deleteRecord(listedParent(), *listedRecord(id), [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(stored(id).status, 2);
    EXPECT_TRUE(NoteSyncState::awaitsEdit(stored(id))) << "the replay sends it binned";
}

}  // namespace
