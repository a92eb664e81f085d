#include "beans/content_bean.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "offline/note_sync_state.h"
#include "offline/sending_notes.h"
#include "outbound_fixture.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using E = NoteSyncState::Event;

class SyncStateReplayTest : public test::OutboundTest {
protected:
    QJsonObject onServer(const QString& uid) const { return noteUpload->note(kUserId, uid); }
    QString serverText(const QString& uid) const { return onServer(uid).value("content").toString(); }
    static int upload(const QVariantMap& row) { return row.value("isUploadSuccess").toInt(); }
    static int pending(const QVariantMap& row) { return row.value("noteStatus").toInt(); }

    // Rewrites the stored note's text, as a save does before it sends.
    void storeText(const QString& uid, const QString& text) {
        ContentBean note = ContentBean::fromJson(noteRow(uid));
        ContentItem item;
        item.insert = text;
        note.content = {item};
        note.updateTime = Clock::instance().nowSeconds();
        ASSERT_TRUE(DBActionHelper::updateById(note.toDBJson()));
    }
    void setColumns(const QString& uid, UploadStatusType upload, BlockActiveType pending) {
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", uid}},
                                                   {{"isUploadSuccess", int(upload)}, {"noteStatus", int(pending)}}));
    }
};

// A client that quit (or signed out) in the middle of a send finds the row
// "uploading" at its next start: the replay sends that change and the row
// ends in step with the service.
TEST_F(SyncStateReplayTest, AClientStartedWithARowLeftUploadingSendsItAndEndsInStep) {
    connectChannel();
    // An in-place save of a note the service holds, cut off after its store.
    writeOfflineNote("held");
    replay();
    ASSERT_EQ(noteUpload->stored("held"), 1);
    storeText("held", "changed before the quit\n");
    setColumns("held", UploadStatusType::uploading, BlockActiveType::unthing);
    // A picked file's note, and a composed note, cut off during their first upload.
    writeOfflineNote("picked", "file bytes");
    setColumns("picked", UploadStatusType::uploading, BlockActiveType::add);
    writeOfflineNote("composed");
    setColumns("composed", UploadStatusType::uploading, BlockActiveType::add);

    NoteSyncState::forgetRecovered();  // a new process
    replay();

    EXPECT_TRUE(serverText("held").contains("changed before the quit"));
    EXPECT_EQ(upload(noteRow("held")), int(UploadStatusType::syncSuccess));
    EXPECT_EQ(pending(noteRow("held")), int(BlockActiveType::unthing));
    for (const char* uid : {"picked", "composed"}) {
        EXPECT_EQ(noteUpload->stored(uid), 1) << uid;
        EXPECT_EQ(upload(noteRow(uid)), int(UploadStatusType::uploadSuccess)) << uid;
        EXPECT_EQ(pending(noteRow(uid)), int(BlockActiveType::unthing)) << uid;
    }
    EXPECT_EQ(onServer("picked").value("attachment").toArray().size(), 1);
}

// A note changed while its replayed upload is out is not marked in step by
// that upload's reply: the next run sends the change.
TEST_F(SyncStateReplayTest, AChangeMadeWhileTheUploadIsOutIsSentByTheNextRun) {
    connectChannel();
    writeOfflineNote("n1");
    offline = std::make_unique<OfflineData>(*channel);
    bool sent = false;
    offline->uploadNewData(&owner, [&] { sent = true; });
    ASSERT_TRUE(test::waitUntil([&] { return sent; }));
    // Sent, not answered yet: the user changes the note.
    storeText("n1", "newer text\n");
    NoteSyncState::record("n1", kUserId, E::edited);
    advanceUntil([] { return SendingNotes::count() == 0; });
    ASSERT_EQ(noteUpload->stored("n1"), 1);
    EXPECT_TRUE(NoteSyncState::awaitsEdit(ContentBean::fromJson(noteRow("n1"))));

    replay();
    EXPECT_TRUE(serverText("n1").contains("newer text"));
    EXPECT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(noteRow("n1"))));
}

// A first upload on its way may land even when its answer never comes: the
// user edits the note meanwhile and the client quits before the answer.
// Started again, the note must not count as never sent: its whole form
// waits for a pull that read every page (which finds whether the service
// holds it), and a deletion bins it rather than removing it here only.
TEST_F(SyncStateReplayTest, AnEditDuringAFirstUploadThatAQuitCutOffWaitsForAPull) {
    connectChannel();
    writeOfflineNote("n1");
    setColumns("n1", UploadStatusType::uploading, BlockActiveType::add);
    storeText("n1", "edited while the upload was out\n");
    NoteSyncState::record("n1", kUserId, E::edited);
    NoteSyncState::forgetRecovered();  // the quit: a new process

    EXPECT_FALSE(NoteSyncState::neverSent(ContentBean::fromJson(noteRow("n1"))));
    offline = std::make_unique<OfflineData>(*channel);
    bool ran = false;
    offline->uploadNewData(&owner, [&] { ran = true; }, false);
    ASSERT_TRUE(test::waitUntil([&] { return ran; }));
    advanceUntil([] { return SendingNotes::count() == 0; });
    EXPECT_EQ(frames({"upload_block"}, "n1"), 0) << "sent whole before a pull";

    replay();  // after a pull that read every page
    EXPECT_EQ(noteUpload->stored("n1"), 1);
    EXPECT_TRUE(serverText("n1").contains("edited while the upload was out"));
}

// A tag change that waits for another sender's edit runs on once none of
// the notes it waits for is being sent, and never after its owner is gone.
TEST(SendingNotesWait, RunsOnceNoneOfItsNotesIsBeingSentAndNotAfterItsOwnerIsGone) {
    SendingNotes::clear();
    ASSERT_TRUE(SendingNotes::tryBegin("a"));
    ASSERT_TRUE(SendingNotes::tryBegin("b"));
    QObject owner;
    int ran = 0;
    SendingNotes::whenNoneOf({"a", "b"}, &owner, [&] { ++ran; });
    auto gone = std::make_unique<QObject>();
    bool ranForGone = false;
    SendingNotes::whenNoneOf({"a"}, gone.get(), [&] { ranForGone = true; });
    gone.reset();
    SendingNotes::end("a");
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0) << "b is still being sent";
    SendingNotes::end("b");
    EXPECT_EQ(ran, 0) << "on a later turn, after the sender that ended";
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(ranForGone);
    ASSERT_TRUE(SendingNotes::tryBegin("a"));
    SendingNotes::end("a");
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1) << "once";
}

}  // namespace
