/*
 * Checks how notes written without a connection are delivered as upload_block requests when a
 * replay runs. A test usually seeds a pending note row, and perhaps a file row, through the
 * fixture. It then queues a server fault or alters the row, replays, and compares the local rows
 * with what the server and object store hold. The outcome is read from isUploadSuccess: 0 still
 * waits, 2 is uploaded, 3 has failed. Faults must be queued before the replay they are meant to
 * hit, and tests that act while a request is out wait for SendingNotes to empty before reading the
 * row.
 */
#include "beans/content_bean.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "offline/note_sync_state.h"
#include "offline/offline_data.h"
#include "config/global.h"
#include "offline/sending_notes.h"
#include "oss/upload_path_guard.h"
#include "outbound_fixture.h"
#include "utils/event_bus.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

class OfflineReplayTest : public test::OutboundTest {
protected:
    // Each comparison adds 0 or 1, so this is the total over all notes and all runs since the
    // received list was last cleared. Tests therefore compare it before and after a run. Replayed
    // edits go out as update_content or update_block and are not counted here.
    int uploadFrames() const {
        int n = 0;
        for (const auto& r : server->store().received("ws")) n += r.method == "FRAME" && r.path == "upload_block";
        return n;
    }

    // The payload is JSON inside JSON: the frame body is an object whose "request" value is itself
    // a string of JSON, hence the two parses. Later frames overwrite earlier ones. With no upload
    // frame at all the result is an empty object, in which every key is absent.
    QJsonObject lastUploadPayload() const {
        QJsonObject last;
        for (const auto& r : server->store().received("ws")) {
            if (r.method != "FRAME" || r.path != "upload_block") continue;
            const QJsonObject frame = QJsonDocument::fromJson(r.body).object();
            last = QJsonDocument::fromJson(frame.value("request").toString().toUtf8()).object();
        }
        return last;
    }

    // The server holds the note once, with its one attachment stored in the
    // object store, and the local row is marked uploaded.
    void expectDeliveredOnce(const QString& uid, const QByteArray& bytes, const char* label) {
        EXPECT_EQ(noteUpload->stored(uid), 1) << label;
        const QJsonObject onServer = noteUpload->note(kUserId, uid);
        const QJsonArray attachments = onServer.value("attachment").toArray();
        // This guards first() below, which needs a non-empty array. A failed ASSERT leaves only
        // this helper; the calling test goes on with its next statement.
        ASSERT_EQ(attachments.size(), 1) << label;
        const QJsonObject file = attachments.first().toObject();
        EXPECT_TRUE(file.value("url").toString().startsWith("http")) << label;
        EXPECT_EQ(objectStore->object(file.value("path").toString()), bytes) << label;

        const QVariantMap row = noteRow(uid);
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), 2) << label;
        // The local row must carry the same time the server holds. JSON numbers are read as
        // doubles, which hold whole seconds of this size exactly, so the cast back to qint64 loses
        // nothing.
        EXPECT_EQ(row.value("update_time").toLongLong(), qint64(onServer.value("update_time").toDouble())) << label;
        const ContentBean stored = ContentBean::fromJson(row);
        ASSERT_EQ(stored.attachment.size(), 1) << label;
        // The attachment is recorded twice locally, in the note's own row and in the file row.
        // Both must have moved from the local file to the stored object, so the path is checked
        // here and the file row's url below.
        EXPECT_EQ(stored.attachment.first().path, file.value("path").toString()) << label;
        // Action 1 marks a file still to be added and 0 a settled one, so 0 shows that the file
        // row was completed along with the note.
        EXPECT_EQ(fileRow(uid).value("action").toInt(), 0) << label;
        EXPECT_TRUE(fileRow(uid).value("url").toString().startsWith("http")) << label;
        EXPECT_EQ(objectStore->requestsWithToken(), 0) << label;
    }
};

TEST_F(OfflineReplayTest, ANoteWrittenOfflineReachesTheServerExactlyOnceAtEveryFaultPoint) {
    struct FaultPoint {
        const char* name;
        std::function<void()> inject;   // before the first replay
        std::function<void()> restore;  // before the second
    };
    // For the first point, refusing is switched on before the connections are dropped, so a client
    // that reconnects at once cannot slip in between. For the last, a lifetime of -1000 ms gives a
    // policy that ran out a second before it was issued; the restore sets 15 * 60 * 1000 = 900000
    // ms, a quarter of an hour.
    const std::vector<FaultPoint> points = {
        {"server down before the send", [this] { server->ws().setRefuse(true), server->ws().dropAll(); },
         [this] { server->ws().setRefuse(false); }},
        {"connection dropped after the server stored the note",
         [this] {
             // The reply text is broken JSON, so even if it got out before the connection dropped
             // it could not be read as an acceptance.
             server->ws().addFault({"upload_block", 1, false, 0, std::nullopt, {}, "{not a reply"});
             noteUpload->dropConnectionAfterNextStore();
         },
         [] {}},
        {"reply lost", [this] { server->ws().addFault({"upload_block", 1, false, 0, std::nullopt, {}, "{lost"}); },
         [] {}},
        {"attachment upload failing", [this] { objectStore->failNextUploads(1); },
         [] {}},
        {"upload credentials expired", [this] { objectStore->setPolicyLifetimeMs(-1000); },
         [this] { objectStore->setPolicyLifetimeMs(15 * 60 * 1000); }},
    };
    connectChannel();
    int n = 0;
    for (const FaultPoint& p : points) {
        // Every round has its own uid and bytes, offline-note-1 for the first. The server is
        // shared by all rounds, so a reused uid would mix one fault's stored count with the next.
        const QString uid = QStringLiteral("offline-note-%1").arg(++n);
        const QByteArray bytes = "image bytes of " + uid.toUtf8();
        writeOfflineNote(uid, bytes);

        p.inject();
        replay();
        // Only "not uploaded" is required here, whether the fault leaves the note waiting or
        // failed; either way the next replay has to pick it up.
        EXPECT_NE(noteRow(uid).value("isUploadSuccess").toInt(), 2) << p.name;

        p.restore();
        // Both ends are asked, because the client's status alone may still read connected for a
        // socket the server has already dropped.
        ASSERT_TRUE(advanceUntil([&] {
            return channel->status() == SocketStatus::socketStatusConnected && server->ws().connectionCount() == 1;
        })) << p.name;
        replay();
        expectDeliveredOnce(uid, bytes, p.name);

        // A further run finds nothing to send.
        const int frames = uploadFrames();
        replay();
        EXPECT_EQ(uploadFrames(), frames) << p.name;
    }
}

TEST_F(OfflineReplayTest, RepliesDecideTheStateOfTheNote) {
    connectChannel();
    writeOfflineNote("n-423");
    server->ws().addFault({"upload_block", 1, false, 0, 423, "locked", {}});
    replay();
    // A 423 puts the note back to waiting with its time untouched, while the 500 further down
    // marks it failed and sets its time to 0. Both kinds remain eligible for a later run.
    EXPECT_EQ(noteRow("n-423").value("isUploadSuccess").toInt(), 0);
    EXPECT_EQ(noteRow("n-423").value("update_time").toLongLong(), 1700000000);

    // A note answered 423 stays qualified and goes out with the next run.
    QStringList announced;
    EventBus::instance().on("offdataUpdataSuccess", &owner, [&](const QVariant& v) { announced << v.toString(); });
    replay();
    EXPECT_EQ(noteRow("n-423").value("isUploadSuccess").toInt(), 2);
    EXPECT_EQ(announced, QStringList{"n-423"});

    writeOfflineNote("n-500");
    server->ws().addFault({"upload_block", 1, false, 0, 500, "boom", {}});
    replay();
    EXPECT_EQ(noteRow("n-500").value("isUploadSuccess").toInt(), 3);
    EXPECT_EQ(noteRow("n-500").value("update_time").toLongLong(), 0);
    // The list still holds only the earlier note, so a refused upload raises no announcement.
    EXPECT_EQ(announced, QStringList{"n-423"});

    // A note without files goes without an attachment list, with its tag link.
    const QJsonObject payload = lastUploadPayload();
    EXPECT_FALSE(payload.contains("attachment"));
    EXPECT_EQ(payload.value("block_tags").toArray().first().toObject().value("name").toString(), "work");
    EXPECT_EQ(payload.value("todo_time").toString(), "");
}

TEST_F(OfflineReplayTest, AnAcceptedNoteIsAnnouncedOnlyOnceItsStateIsStored) {
    connectChannel();
    writeOfflineNote("n1", "bytes of n1");
    QStringList announced, toldToReplay;
    EventBus::instance().on("offdataUpdataSuccess", &owner, [&](const QVariant& v) { announced << v.toString(); });
    EventBus::instance().on(NoteSyncState::sendRefusedEvent(), &owner,
                            [&](const QVariant& v) { toldToReplay << v.toString(); });
    // The server accepts the note, but completing its file row fails: the
    // note's own row must not be marked uploaded without it.
    DBManager::instance().myDB()->execute("CREATE TRIGGER refuse_write BEFORE UPDATE OF action ON TABLE_NOTE_FILE "
                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // The trigger fires only for updates that set the action column of the file table, so the
    // note's own row could still be written. RAISE(ABORT) undoes the failing statement and returns
    // an error to the caller, which must then hold back both the uploaded state and the
    // announcement.
    replay();
    EXPECT_EQ(noteUpload->stored("n1"), 1);
    EXPECT_TRUE(announced.isEmpty());
    // Failed, not waiting: the service holds it, so a delete of it must reach the service.
    EXPECT_EQ(noteRow("n1").value("isUploadSuccess").toInt(), 3);
    EXPECT_EQ(noteRow("n1").value("update_time").toLongLong(), 1700000000);
    EXPECT_EQ(fileRow("n1").value("action").toInt(), 1);
    // On a steady channel nothing else would send it again.
    EXPECT_EQ(toldToReplay, QStringList{"n1"});

    // Still pending, it goes again and lands as the same note.
    DBManager::instance().myDB()->execute("DROP TRIGGER refuse_write");
    replay();
    EXPECT_EQ(announced, QStringList{"n1"});
    expectDeliveredOnce("n1", "bytes of n1", "after the refused write");
}

TEST_F(OfflineReplayTest, WithTheChannelDownEveryNoteEndsFailedWithUpdateTimeZero) {
    channel = std::make_unique<SocketManagerUtil>();  // never connected
    clock = std::make_unique<test::ScopedManualClock>();
    writeOfflineNote("a");
    writeOfflineNote("b", "bytes");
    replay(0);
    // One note has a file and one has none, so both paths through the run must end in the same
    // state: the one a 500 answer also leaves.
    for (const char* uid : {"a", "b"}) {
        EXPECT_EQ(noteRow(uid).value("isUploadSuccess").toInt(), 3) << uid;
        EXPECT_EQ(noteRow(uid).value("update_time").toLongLong(), 0) << uid;
    }
    // A claim left behind after a failure would make later replays pass over the note as already
    // being sent.
    EXPECT_EQ(SendingNotes::count(), 0);
}

// Each note here differs from a sendable one in its own way: already uploaded, a pending edit,
// held back by the global list, claimed by another sender, or a failed video. One replay must then
// produce no upload_block at all.
TEST_F(OfflineReplayTest, OnlyQualifyingNotesAreSent) {
    connectChannel();
    writeOfflineNote("synced");
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "synced"}}, {{"isUploadSuccess", 2}});
    // Pending edits of notes the server holds are no new notes: they go
    // as updates (a failed favourite of an older run included).
    writeOfflineNote("edited");
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "edited"}}, {{"noteStatus", 2}});
    writeOfflineNote("favour-failed");
    // The upload state already says 2, yet noteStatus 2 still marks a pending edit, so the note
    // goes out as an update.
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "favour-failed"}},
                                   {{"noteStatus", 2}, {"isUploadSuccess", 2}});
    writeOfflineNote("held");
    Global::UnUpdateList << "held";
    writeOfflineNote("busy");
    ASSERT_TRUE(SendingNotes::tryBegin("busy"));  // the composer is sending it
    // State 3 is what keeps this one back, not its type: a freshly written video note is sent, as
    // the test of file kinds shows.
    writeOfflineNote("video", "frames", "video");
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "video"}}, {{"isUploadSuccess", 3}});

    replay();
    EXPECT_EQ(uploadFrames(), 0);
    EXPECT_EQ(frames({"update_content", "update_block"}, "edited"), 1);
    EXPECT_EQ(frames({"update_content", "update_block"}, "favour-failed"), 1);
    // Without a uid the count covers all notes: one for "edited" plus one for "favour-failed"
    // makes 2, so none of the others went out as an update.
    EXPECT_EQ(frames({"update_content", "update_block"}), 2);
    // The replay must neither send a note claimed elsewhere nor release that claim, which belongs
    // to whoever took it.
    EXPECT_TRUE(SendingNotes::contains("busy"));
    SendingNotes::end("busy");
    EXPECT_EQ(noteRow("video").value("isUploadSuccess").toInt(), 3);
}

TEST_F(OfflineReplayTest, FilesAlreadyStoredAreSentAsTheyAre) {
    connectChannel();
    writeOfflineNote("remote", "x");
    const QString storedUrl = objectStore->baseUrl() + "/objects/k/remote.png";
    DBActionHelper::updateByFields(DbTables::noteFile, {{"unique_id", "remote"}},
                                   {{"url", storedUrl}, {"path", "k/remote.png"}});
    replay();
    EXPECT_EQ(noteUpload->stored("remote"), 1);
    // No token was asked for, so the http address in the file row was enough to skip the upload,
    // although a local file had been written for the note too.
    EXPECT_EQ(objectStore->uploadTokensIssued(), 0);
    const QJsonArray sent = lastUploadPayload().value("attachment").toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().toObject().value("url").toString(), storedUrl);
    EXPECT_EQ(noteRow("remote").value("isUploadSuccess").toInt(), 2);
}

TEST_F(OfflineReplayTest, AFileOutsideTheDataFoldersIsRefused) {
    connectChannel();
    writeOfflineNote("outside", "x");
    // The file really exists and is readable, so the refusal below can only come from where it
    // lies. The directory lives until the end of the test because the second replay has to read
    // the file.
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.path() + "/id_rsa";
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("private");
    f.close();
    DBActionHelper::updateByFields(DbTables::noteFile, {{"unique_id", "outside"}}, {{"url", secret}, {"path", secret}});
    replay();
    EXPECT_EQ(objectStore->uploadTokensIssued(), 0);
    EXPECT_EQ(uploadFrames(), 0);
    // A refused path leaves the note waiting rather than failed, and no request of any kind goes
    // out for it.
    EXPECT_EQ(noteRow("outside").value("isUploadSuccess").toInt(), 0);

    // Once the user picked that file, it may go.
    UploadPathGuard::allowPicked(secret);
    replay();
    EXPECT_EQ(noteUpload->stored("outside"), 1);
}

// A replay asked for with no completion (the pull retried later lets the
// held-back first uploads go) runs to its end: the empty completion is not
// called.
TEST_F(OfflineReplayTest, AReplayWithoutACompletionSendsItsNotesAndEndsQuietly) {
    connectChannel();
    writeOfflineNote("later", "x");
    if (!offline) offline = std::make_unique<OfflineData>(*channel);
    offline->uploadNewData(&owner, {}, true);
    ASSERT_TRUE(waitUntil([&] { return noteUpload->stored("later") == 1; }));
    // The server stores the note before its answer is handled here, so the row may be read only
    // once the claim has been released.
    ASSERT_TRUE(advanceUntil([] { return SendingNotes::count() == 0; }));
    EXPECT_EQ(noteRow("later").value("isUploadSuccess").toInt(), 2);
}

TEST_F(OfflineReplayTest, AnEditMadeWhileTheRequestWasOutSurvivesTheReply) {
    connectChannel();
    writeOfflineNote("edit-me", "x");
    server->ws().addFault({"upload_block", 1, false, 3000, std::nullopt, {}, {}});  // the reply comes a tick later
    if (!offline) offline = std::make_unique<OfflineData>(*channel);
    bool sent = false;
    // The completion reports that the run has sent its requests, not that they were answered. With
    // the reply delayed by 3000 ms, that leaves a window between the two waits below and the final
    // one in which the row can be edited.
    offline->uploadNewData(&owner, [&] { sent = true; });
    ASSERT_TRUE(waitUntil([&] { return sent; }));
    ASSERT_TRUE(waitUntil([&] { return noteUpload->stored("edit-me") == 1; }));
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "edit-me"}},
                                   {{"content", R"([{"insert":"edited meanwhile","attributes":{"type":"text"}}])"},
                                    {"is_collect", 1}});
    ASSERT_TRUE(advanceUntil([] { return SendingNotes::count() == 0; }));
    const QVariantMap row = noteRow("edit-me");
    // The reply may set the upload state but must not write back the content or flags read when
    // the note was sent, or the edit would be lost.
    EXPECT_EQ(row.value("isUploadSuccess").toInt(), 2);
    EXPECT_TRUE(row.value("content").toString().contains("edited meanwhile"));
    EXPECT_EQ(row.value("is_collect").toInt(), 1);
}

// The first upload reached the service but its answer was lost: the note
// is still new here, edits stay local, and the next upload carries them.
// The service keeps one note and takes the form sent again.
TEST_F(OfflineReplayTest, ANoteEditedAfterItsUnansweredUploadReachesTheServiceAsEdited) {
    connectChannel();
    writeOfflineNote("unanswered");
    server->ws().addFault({"upload_block", 1, false, 0, 500, "boom", {}});  // stored, answered 500
    replay();
    ASSERT_EQ(noteUpload->stored("unanswered"), 1);
    ASSERT_EQ(noteRow("unanswered").value("isUploadSuccess").toInt(), 3);
    // Only content and a flag change; noteStatus is not set to edit, so the note still counts as
    // new and goes out again as an upload_block.
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "unanswered"}},
                                   {{"content", R"([{"insert":"edited since","attributes":{"type":"text"}}])"},
                                    {"is_todo", 1}});
    replay();
    // Received counts arrivals and stored counts notes held: two uploads of the same uid arrive,
    // and the second replaces the first instead of adding a note.
    EXPECT_EQ(noteUpload->received("unanswered"), 2);
    EXPECT_EQ(noteUpload->stored("unanswered"), 1) << "one note";
    const QJsonObject held = noteUpload->note(kUserId, "unanswered");
    EXPECT_TRUE(held.value("content").toString().contains("edited since"));
    EXPECT_EQ(held.value("is_todo").toInt(), 1);
    EXPECT_EQ(noteRow("unanswered").value("isUploadSuccess").toInt(), 2);
}

TEST_F(OfflineReplayTest, EachFileIsUploadedWithTheKindOfItsNote) {
    // The kinds the first sends ask for: a recording's own mime, the picture
    // kind for every other file.
    const struct {
        const char* type;
        const char* mime;
    } cases[] = {{"voice", "audio/x-wav"}, {"textAndImage", "image"}, {"video", "image"}};
    connectChannel();
    for (const auto& c : cases) {
        const QString uid = QStringLiteral("kind-") + c.type;
        writeOfflineNote(uid, "bytes of " + uid.toUtf8(), c.type);
        // Clearing first limits the token requests to this round. The whole list is compared
        // below, so a second token request for the same file would fail the test as well.
        server->store().clearReceived();
        replay();
        QStringList mimes;
        for (const auto& r : server->store().received("api")) {
            if (r.path.startsWith("/v1/getUploadToken"))
                mimes << QJsonDocument::fromJson(r.body).object().value("mime").toString();
        }
        EXPECT_EQ(mimes, QStringList{c.mime}) << c.type;
        EXPECT_EQ(noteUpload->stored(uid), 1) << c.type;
    }
}

// The run reads its notes when it starts, and a note waits its turn behind
// the earlier notes' file uploads: a to-do set meanwhile goes out with the
// note.
TEST_F(OfflineReplayTest, ANoteChangedWhileTheRunSendsEarlierNotesGoesAsItIsAtItsTurn) {
    connectChannel();
    // This note must come first and have a file: its upload is what reports progress, and so gives
    // the test a moment inside the run, before the second note's turn.
    writeOfflineNote("first", "bytes of the first note");
    writeOfflineNote("todo-later", "", "text");
    bool changed = false;
    EventBus::instance().on(OfflineData::progressEvent("first"), &owner, [&](const QVariant&) {
        // The exchange returns the old value and sets true, so the first progress report makes the
        // change and later ones return at once.
        if (std::exchange(changed, true)) return;
        DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "todo-later"}}, {{"is_todo", 1}});
    });
    replay();
    ASSERT_TRUE(changed) << "the first note's upload reported progress";
    ASSERT_EQ(noteUpload->stored("todo-later"), 1);
    EXPECT_EQ(noteUpload->note(kUserId, "todo-later").value("is_todo").toInt(), 1);
    EXPECT_EQ(noteRow("todo-later").value("isUploadSuccess").toInt(), 2);
    // The reply's own write to the row must leave the to-do flag set in between as it is.
    EXPECT_EQ(noteRow("todo-later").value("is_todo").toInt(), 1);
}

}  // namespace
