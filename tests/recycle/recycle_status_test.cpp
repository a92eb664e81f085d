// Restore and delete for good: sent first, applied only on reply 200.
#include "recycle_fixture.h"

#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "dev_ws.h"
#include "offline/note_sync_state.h"
#include "utils/event_bus.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

namespace test {
namespace {

class RecycleStatusTest : public RecycleTest {
protected:
    void SetUp() override {
        RecycleTest::SetUp();
        for (const char* id : {"n1", "n2"}) {
            const QString key = QString::fromLatin1(id);
            storeOnServer(storeNote(key, 2, 2));
            storeSideRows(key);
        }
        storeNote(QStringLiteral("n1-r"), 1, 0, QStringLiteral("n1"));
        storeSideRows(QStringLiteral("n1-r"));
        open(true);
        ASSERT_EQ(bin().notes().size(), 2);
    }
    ContentBean listed(const QString& key) const {
        for (const ContentBean& note : bin().notes())
            if (RecycleContentController::keyOf(note) == key) return note;
        return {};
    }
    // Chooses the menu entry on n1's card and waits for the reply's toast.
    void choose(const QString& key) {
        toasts.clear();
        bin().contentOperation(listed(QStringLiteral("n1")), key, list.get());
        ASSERT_TRUE(advanceUntil([&] { return !toasts.isEmpty(); }, 40'000));
    }
    qint64 storedStatus(const QString& key) const {
        const db::Rows rows = DBActionHelper::find(key);
        return rows.isEmpty() ? -100 : rows.first().value(QStringLiteral("status")).toLongLong();
    }
    QJsonObject lastStatusRequest() const {
        QJsonObject out;
        for (const auto& r : server->store().received(QStringLiteral("ws")))
            if (r.path == QLatin1String("update_status")) out = QJsonDocument::fromJson(r.body).object();
        return out;
    }
};

TEST_F(RecycleStatusTest, RestoreWithReply200StoresStatusOneAndRemovesTheCard) {
    choose(RecycleContentController::kRestoreKey);
    EXPECT_EQ(toasts, QStringList{"other:操作成功"});
    EXPECT_EQ(storedStatus(QStringLiteral("n1")), 1);
    EXPECT_EQ(listedKeys(), QStringList{"n2"});
    EXPECT_EQ(list->card(QStringLiteral("n1")), nullptr);
    EXPECT_EQ(rowsOf(QStringLiteral("n1")), (QList<qint64>{1, 1, 1, 1})) << "restoring keeps every row";
    EXPECT_EQ(statusRequests(), 1);
}

TEST_F(RecycleStatusTest, DeleteWithReply200RemovesTheNoteWithAllItsRows) {
    choose(RecycleContentController::kDeleteKey);
    EXPECT_EQ(toasts, QStringList{"other:操作成功"});
    EXPECT_EQ(listedKeys(), QStringList{"n2"});
    EXPECT_EQ(rowsOf(QStringLiteral("n1")), (QList<qint64>{0, 0, 0, 0}));
    EXPECT_EQ(rowsOf(QStringLiteral("n2")), (QList<qint64>{1, 1, 1, 1}));
}

// The parent's follow-up records are notes of their own on the service:
// deleted here only, they stayed there (and on the other device) under a
// parent nobody could see. Each the service holds goes for good there too,
// by its own request (one with an edit waiting after that edit, with the
// replay); one it never had goes here only.
TEST_F(RecycleStatusTest, DeletingAParentForGoodDeletesItsRecordsForGoodOnTheServiceToo) {
    storeOnServer(storeNote(QStringLiteral("n1-held"), 1, 0, QStringLiteral("n1")));
    storeOnServer(storeNote(QStringLiteral("n1-edited"), 1, 0, QStringLiteral("n1")));
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "n1-edited"}},
                                               {{"isUploadSuccess", 3}, {"noteStatus", 2}}));
    storeNote(QStringLiteral("n1-new"), 1, 0, QStringLiteral("n1"));
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "n1-new"}},
                                               {{"isUploadSuccess", 0}, {"noteStatus", 1}}));
    choose(RecycleContentController::kDeleteKey);
    ASSERT_TRUE(advanceUntil([&] { return statusRequests() == 3; }, 20'000));
    advanceUntil([] { return false; }, 2000);
    auto serverStatus = [&](const QString& id) {
        for (const QJsonValue& v : server->store().notes(QString::fromLatin1(kUserId), 0, 0, 100))
            if (v.toObject().value("unique_id").toString() == id) return v.toObject().value("status").toInt(1);
        return -100;
    };
    struct Case {
        const char* id;
        qint64 local;  // the row's status, -100 when gone
        int upload, pending, flags;
        int onServer;
    };
    const Case cases[] = {
        // Refused (here: the service does not hold it): left for the replay.
        {"n1-r", -1, 3, 2, int(NoteSyncState::statusFlag), -100},
        {"n1-held", -1, 5, 0, 0, -1},
        {"n1-edited", -1, 3, 2, int(NoteSyncState::statusFlag), 1},  // goes after its edit
        {"n1-new", -100, 0, 0, 0, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(storedStatus(id), c.local);
        EXPECT_EQ(serverStatus(id), c.onServer);
        if (c.local == -100) continue;
        const db::Row row = DBActionHelper::find(id).value(0);
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), c.upload);
        EXPECT_EQ(row.value("noteStatus").toInt(), c.pending);
        EXPECT_EQ(NoteSyncState::pendingFlags(id, QString::fromLatin1(kUserId)), c.flags);
    }
}

// The page may close before the reply: an accepted restore or delete is
// still stored, so the row stays like the server's.
TEST_F(RecycleStatusTest, AReplyAfterThePageClosedIsStillStored) {
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restore" : "delete");
        if (!restore) {
            TearDown();
            SetUp();
        }
        DevWsFault slow;
        slow.event = QStringLiteral("update_status");
        slow.remaining = 1;
        slow.delayMs = 2000;
        server->ws().addFault(slow);
        bin().contentOperation(listed(QStringLiteral("n1")),
                               restore ? RecycleContentController::kRestoreKey : RecycleContentController::kDeleteKey,
                               list.get());
        ASSERT_TRUE(advanceUntil([&] { return statusRequests() == 1; }, 9000));
        list.reset();  // the page closes
        advanceUntil([] { return false; }, 6000);
        if (restore)
            EXPECT_EQ(storedStatus(QStringLiteral("n1")), 1);
        else
            EXPECT_EQ(rowsOf(QStringLiteral("n1")), (QList<qint64>{0, 0, 0, 0}));
    }
}

TEST_F(RecycleStatusTest, TheRequestCarriesTheStatusAndTheNotesId) {
    struct Case {
        QString key;
        int status;
    };
    for (const Case& c : {Case{RecycleContentController::kRestoreKey, 1}, Case{RecycleContentController::kDeleteKey, -1}}) {
        server->ws().addFault(DevWsFault{QStringLiteral("update_status"), 1, false, 0, 500, QStringLiteral("no"), {}});
        choose(c.key);
        const QJsonObject frame = lastStatusRequest();
        const QJsonObject request =
            QJsonDocument::fromJson(frame.value(QStringLiteral("request")).toString().toUtf8()).object();
        EXPECT_EQ(request.value(QStringLiteral("status")).toInt(), c.status) << c.key.toStdString();
        EXPECT_EQ(request.value(QStringLiteral("unique_id")).toString(), QStringLiteral("n1"));
        EXPECT_TRUE(frame.value(QStringLiteral("request_id")).toString().startsWith(QLatin1String("todo")))
            << QJsonDocument(frame).toJson().toStdString();
    }
}

TEST_F(RecycleStatusTest, ARefusedOrUnansweredRequestLeavesTheNoteInTheBin) {
    struct Case {
        const char* what;
        QString key;
        DevWsFault fault;
    };
    const QString event = QStringLiteral("update_status");
    const Case cases[] = {
        {"restore refused", RecycleContentController::kRestoreKey, DevWsFault{event, 1, false, 0, 500, "no", {}}},
        {"delete refused", RecycleContentController::kDeleteKey, DevWsFault{event, 1, false, 0, 404, "no", {}}},
        {"restore unanswered", RecycleContentController::kRestoreKey, DevWsFault{event, 1, true, 0, {}, {}, {}}},
        {"delete unanswered", RecycleContentController::kDeleteKey, DevWsFault{event, 1, true, 0, {}, {}, {}}},
    };
    // The service may hold the change all the same (made, then answered
    // 500, or its answer lost): the failure is announced for the replay
    // after a failed send, whose pull tells the row what the service holds.
    QStringList announced;
    QObject owner;
    EventBus::instance().on(NoteSyncState::sendRefusedEvent(), &owner,
                            [&](const QVariant& v) { announced << v.toString(); });
    for (const Case& c : cases) {
        announced.clear();
        server->ws().addFault(c.fault);
        choose(c.key);
        EXPECT_EQ(announced, QStringList{"n1"}) << c.what;
        EXPECT_EQ(toasts, QStringList{"other:操作失败"}) << c.what;
        EXPECT_EQ(listedKeys(), (QStringList{"n2", "n1"})) << c.what;
        EXPECT_NE(list->card(QStringLiteral("n1")), nullptr) << c.what;
        EXPECT_EQ(storedStatus(QStringLiteral("n1")), 2) << c.what;
        EXPECT_EQ(rowsOf(QStringLiteral("n1")), (QList<qint64>{1, 1, 1, 1})) << c.what;
        EXPECT_EQ(rowsOf(QStringLiteral("n1-r")), (QList<qint64>{1, 1, 1, 1})) << c.what;
    }
}

// A restore of a note whose change still waits here (the service holds it
// in the bin) claims the note while it is on its way: the edit replay would
// send the row as it is, binned, after the restore, and the service would
// bin the note again. Accepted, the row is live and still waits, stamped at
// least as the service's copy, and the next replay sends it live.
TEST_F(RecycleStatusTest, ARestoreOnItsWayKeepsTheEditReplayFromSendingTheNoteBinned) {
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"id", "n1"}},
                                               {{"isUploadSuccess", 3}, {"noteStatus", 2}}));
    DevWsFault slow;
    slow.event = QStringLiteral("update_status");
    slow.remaining = 1;
    slow.delayMs = 2000;
    server->ws().addFault(slow);
    toasts.clear();
    const qint64 asked = now();
    bin().contentOperation(listed(QStringLiteral("n1")), RecycleContentController::kRestoreKey, list.get());
    replay();
    ASSERT_TRUE(advanceUntil([&] { return !toasts.isEmpty(); }, 40'000));
    EXPECT_EQ(toasts, QStringList{"other:操作成功"});
    auto serverStatus = [&] {
        for (const QJsonValue& v : server->store().notes(QString::fromLatin1(kUserId), 0, 0, 1 << 30))
            if (v.toObject().value("unique_id").toString() == QLatin1String("n1"))
                return v.toObject().value("status").toInt();
        return -100;
    };
    EXPECT_EQ(serverStatus(), 1);
    EXPECT_EQ(frames({"update_block"}, QStringLiteral("n1")), 0) << "sent under the restore";
    const QVariantMap row = noteRow(QStringLiteral("n1"));
    EXPECT_EQ(row.value("status").toInt(), 1);
    EXPECT_EQ(row.value("noteStatus").toInt(), 2) << "the waiting change still waits";
    EXPECT_GT(row.value("update_time").toLongLong(), asked);

    replay();
    EXPECT_EQ(frames({"update_block"}, QStringLiteral("n1")), 1);
    EXPECT_EQ(serverStatus(), 1);
    EXPECT_EQ(noteRow(QStringLiteral("n1")).value("noteStatus").toInt(), 0);
}

// A move to the bin that waited behind an edit (its status still to send)
// and is then undone in the bin: the restore's own request gave the service
// the status. The edit replay that follows must not send "update_status" 1
// again, or it takes the note out of the bin the other device moved it to
// meanwhile.
TEST_F(RecycleStatusTest, AnAcceptedRestoreSettlesTheBinStateStillToSend) {
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"id", "n1"}},
                                               {{"isUploadSuccess", 3}, {"noteStatus", 2},
                                                {"pendingFlags", int(NoteSyncState::statusFlag)}}));
    choose(RecycleContentController::kRestoreKey);
    ASSERT_EQ(toasts, QStringList{"other:操作成功"});
    EXPECT_EQ(noteRow(QStringLiteral("n1")).value("pendingFlags").toInt() & NoteSyncState::statusFlag, 0);

    // The other device bins the note again, later than the restore.
    QJsonObject binned;
    for (const QJsonValue& v : server->store().notes(QString::fromLatin1(kUserId), 0, 0, 1 << 30))
        if (v.toObject().value("unique_id").toString() == QLatin1String("n1")) binned = v.toObject();
    ASSERT_FALSE(binned.isEmpty());
    binned.insert("status", 2);
    binned.insert("update_time", double(now() + 60));
    ASSERT_TRUE(server->store().putNote(QString::fromLatin1(kUserId), binned));

    replay();
    EXPECT_EQ(frames({"update_block", "update_content"}, QStringLiteral("n1")), 1) << "the edit still goes";
    EXPECT_EQ(statusRequests(), 1) << "only the restore itself";
    for (const QJsonValue& v : server->store().notes(QString::fromLatin1(kUserId), 0, 0, 1 << 30))
        if (v.toObject().value("unique_id").toString() == QLatin1String("n1"))
            EXPECT_EQ(v.toObject().value("status").toInt(), 2);
}

TEST_F(RecycleStatusTest, OfflineNothingIsSentAndTheNetworkToastShows) {
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    const int before = statusRequests();
    for (const QString& key : {RecycleContentController::kRestoreKey, RecycleContentController::kDeleteKey}) {
        toasts.clear();
        bin().contentOperation(listed(QStringLiteral("n1")), key, list.get());
        EXPECT_EQ(toasts, QStringList{"other:网络异常，请检查网络"});
    }
    // Give a sent frame every chance to arrive before counting.
    advanceUntil([] { return false; }, 3000);
    EXPECT_EQ(statusRequests(), before);
    EXPECT_EQ(bin().notes().size(), 2);
    EXPECT_EQ(storedStatus(QStringLiteral("n1")), 2);
}

}  // namespace
}  // namespace test

namespace test {
namespace {

using RecycleStatusPagingTest = RecycleTest;

TEST_F(RecycleStatusPagingTest, ANoteDeletedFromTheFirstPageDoesNotMakeTheNextPageSkipOne) {
    storeOnServer(storeNote(QStringLiteral("first"), 2, 1));
    for (int i = 0; i < 200; ++i) storeNote(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), 2, 1);
    open(true);
    ASSERT_EQ(bin().notes().size(), 200);
    ASSERT_TRUE(listedKeys().contains(QStringLiteral("first")));

    ContentBean first;
    for (const ContentBean& note : bin().notes())
        if (note.id == QLatin1String("first")) first = note;
    bin().contentOperation(first, RecycleContentController::kDeleteKey, list.get());
    ASSERT_TRUE(advanceUntil([&] { return !toasts.isEmpty(); }));
    ASSERT_EQ(bin().notes().size(), 199);

    bin().loadMore();
    const QStringList keys = listedKeys();
    EXPECT_EQ(keys.size(), 200) << "the one note that moved up into the first page is listed too";
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    EXPECT_FALSE(keys.contains(QStringLiteral("first")));
    EXPECT_EQ(list->cardCount(), 200);
}

}  // namespace
}  // namespace test
