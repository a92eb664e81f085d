// A recorded note's whole road against the development server on loopback:
// upload, "audio_asr", the pushed transcript, "upload_block".
#include "voice_fixture.h"

#include "constants/enum_text.h"
#include "config/global.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/db_user.h"
#include "dev_asr.h"
#include "offline/offline_data.h"
#include "offline/note_sync_state.h"
#include "offline/sending_notes.h"
#include "connectivity/connectivity_manager.h"
#include "utils/toast_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// Splits a send in two: recordAndSend() returns once the note is stored, and waitSent() runs the
// event loop until the sender is through. Between them a test can act on a note that is still on
// its way. The controller is a member because its callbacks and the send go on after
// recordAndSend() has returned.
class VoiceSendTest : public test::VoiceLoopbackTest {
protected:
    // Records 3 s (one heartbeat step of the clock), pauses and sends; the
    // note's unique id.
    QString recordAndSend() {
        const int seconds = 3;
        // A second call in the same test replaces the controller of the first.
        controller = std::make_unique<SoundRecordController>(std::make_unique<test::FakeRecorder>(log), channel.get());
        SoundRecordCallbacks cb;
        cb.close = [this] { events << QStringLiteral("close"); };
        cb.created = [this](const ContentBean& n) { events << "created:" + state(n); };
        cb.changed = [this](const ContentBean& n) {
            events << "changed:" + state(n);
            // Called after the event is logged and inside the sender's report, so what the test
            // does here happens in the middle of the send.
            if (onChanged) onChanged(n);
        };
        controller->initRecord(&owner, cb);
        // All three seconds are fed at once, which is enough because the file's length comes from
        // the samples and the controller's from the clock. Both arrive at 3.
        static_cast<test::FakeRecorder*>(controller->recorder())->feed(seconds);
        const QString label = SoundRecordController::formatElapsed(seconds);
        // The clock is moved until the label reads "00:00:03", so the test does not depend on how
        // far one step goes.
        EXPECT_TRUE(advanceUntil([&] { return controller->elapsedLabel.value() == label; }));
        controller->tapPause();
        EXPECT_TRUE(controller->createVoiceNode());
        // The first voice row is taken for the new note, so a test that records more than once
        // must delete the earlier row. No row gives an empty id, which the callers check.
        const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, {{"type", 3}});
        return rows.isEmpty() ? QString() : rows.first().value("unique_id").toString();
    }
    // The files and frames go over the real network while the clock stands
    // (a moving clock would time the upload out); the transcript is pushed
    // at once, when the clock is told that no time passed.
    bool waitSent() {
        return waitUntil([this] {
            // As no time passes, only what is already due can run. A test that waits for a
            // transcript therefore sets the server's delay to 0; with a longer one the push would
            // not come.
            clock->clock.advance(0);
            return VoiceNoteSender::running() == 0;
        });
    }
    // Read from the database again, so the checks see what was stored and not what a callback
    // carried.
    ContentBean stored(const QString& id) const { return ContentBean::fromJson(noteRow(id)); }
    static QString state(const ContentBean& n) {
        return enumValueName(n.isUploadSuccess.value_or(UploadStatusType::uploadSuccess)) + QLatin1Char('/') +
               enumValueName(n.isTranslationText.value_or(TransTexting::unTransText));
    }
    // The request as the text that was sent. lastRequest() gives it parsed, which hides the key
    // order and the spacing.
    QString rawRequest(const QString& event) const {
        QString out;
        for (const auto& r : server->store().received(QStringLiteral("ws")))
            if (r.method == "FRAME" && r.path == event)
                out = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("request")).toString();
        return out;
    }

    std::unique_ptr<SoundRecordController> controller;
    // Runs as the sender reports a change (the user acting meanwhile).
    std::function<void(const ContentBean&)> onChanged;
};

TEST_F(VoiceSendTest, TheRecordingIsUploadedTranscribedAndRegisteredWithItsTranscript) {
    asr->setDelayMs(0);
    const QString id = recordAndSend();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitSent());

    // Speech to text comes before the registration, because upload_block carries the transcript.
    EXPECT_EQ(framesSent(), (QStringList{"audio_asr", "upload_block"}));
    const ContentBean note = stored(id);
    ASSERT_EQ(note.attachment.size(), 1);
    const QJsonObject asrRequest = lastRequest(QStringLiteral("audio_asr"));
    // The transcription is asked for under the attachment's id, not the note's. The note's own id
    // is the one in upload_block, where the attachment's appears as "file_id".
    EXPECT_EQ(asrRequest.value("unique_id").toString(), note.attachment.first().id);
    EXPECT_EQ(asrRequest.value("category").toInt(), 1);
    EXPECT_TRUE(objectStore->hasObject(asrRequest.value("path").toString())) << "the uploaded object";

    const QString block = rawRequest(QStringLiteral("upload_block"));
    EXPECT_TRUE(block.startsWith(QLatin1String(R"({"attachment":[{)"))) << qPrintable(block);
    const QJsonObject sent = QJsonDocument::fromJson(block.toUtf8()).object();
    // keys() comes sorted, so this list says nothing about the order in the text; it does pin that
    // no field is missing or added.
    EXPECT_EQ(sent.keys(), (QStringList{"attachment", "attr", "content", "create_time", "is_collect", "is_todo",
                                        "status", "type", "unique_id"}));
    ASSERT_EQ(sent.value("content").toArray().size(), 1);
    // The text names 3 seconds, the length recordAndSend() fed, and travels as an "insert" element
    // of the content.
    EXPECT_EQ(sent.value("content").toArray().first().toObject().value("insert").toString(),
              QStringLiteral("语音时长约 3 秒"));
    EXPECT_EQ(sent.value("type").toInt(), 3);
    EXPECT_EQ(sent.value("unique_id").toString(), id);
    const QJsonObject attachment = sent.value("attachment").toArray().first().toObject();
    EXPECT_EQ(attachment.value("file_id").toString(), note.attachment.first().id);
    EXPECT_EQ(attachment.value("duration").toInt(), 3);
    // Both requests name the same object in the store.
    EXPECT_EQ(attachment.value("path").toString(), asrRequest.value("path").toString());

    EXPECT_EQ(note.isUploadSuccess, UploadStatusType::uploadSuccess);
    // Nothing is left for a replay: the note is marked `unthing` instead of the `add` it has while
    // waiting, and its file row goes to 0.
    EXPECT_EQ(note.noteStatus, BlockActiveType::unthing);
    EXPECT_EQ(note.isTranslationText, TransTexting::transTextSuccess);
    EXPECT_EQ(note.voiceConvertText, QStringLiteral("语音时长约 3 秒"));
    EXPECT_EQ(fileRow(id).value("action").toInt(), 0);
    // Claimed for the send from its start: the card says it is on its way.
    EXPECT_EQ(events, (QStringList{"close", "created:notUpload/unTransText", "changed:uploading/transTexting",
                                   "changed:uploading/transTextSuccess", "created:uploadSuccess/transTextSuccess"}));
    // The claim is given up at the end of the send; while it stood, the note counted as being
    // sent.
    EXPECT_FALSE(SendingNotes::contains(id));
    EXPECT_TRUE(overlayToasts.isEmpty());
}

TEST_F(VoiceSendTest, AFailedUploadLeavesTheNoteFailedAndUntranscribed) {
    // One failure is enough, as the send does not try again by itself here. The note stays
    // `unTransText` rather than `transTextFail`, since a transcript was not asked for.
    objectStore->failNextUploads(1);
    const QString id = recordAndSend();
    ASSERT_TRUE(waitSent());
    EXPECT_TRUE(framesSent().isEmpty()) << "no speech to text, no upload_block";
    EXPECT_EQ(stored(id).isUploadSuccess, UploadStatusType::uploadFail);
    EXPECT_EQ(stored(id).isTranslationText, TransTexting::unTransText);
    EXPECT_FALSE(SendingNotes::contains(id)) << "the replay may take it";
}

TEST_F(VoiceSendTest, AFailedOrRefusedTranscriptionStillRegistersTheNoteWithEmptyContent) {
    // Three ways to get no transcript, told apart by the toast: the default text when the server
    // gives no message, the server's own words when it does, and a separate text when the request
    // itself is refused. In all three the upload has succeeded, so the note is registered without
    // text.
    const struct {
        const char* name;
        std::function<void(DevAsr&)> fault;
        QString toast;
    } cases[] = {
        {"failed without a message", [](DevAsr& a) { a.setFail(true); }, AsrUtil::kFailedText},
        {"failed with one", [](DevAsr& a) { a.setFail(true, QStringLiteral("音频质量太差")); }, QStringLiteral("音频质量太差")},
        {"refused", [](DevAsr& a) { a.setRefuse(true); }, AsrUtil::kRefusedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps its frames over the passes; without this the second pass would see four
        // instead of two.
        server->store().clearReceived();
        overlayToasts.clear();
        // A new DevAsr starts without the fault set in the pass before.
        asr = std::make_unique<DevAsr>(*server, objectStore.get());
        asr->setDelayMs(0);
        c.fault(*asr);
        const QString id = recordAndSend();
        ASSERT_TRUE(waitSent());
        EXPECT_EQ(framesSent(), (QStringList{"audio_asr", "upload_block"}));
        EXPECT_EQ(lastRequest(QStringLiteral("upload_block")).value("content").toArray(), QJsonArray());
        EXPECT_EQ(stored(id).isTranslationText, TransTexting::transTextFail);
        EXPECT_EQ(stored(id).isUploadSuccess, UploadStatusType::uploadSuccess);
        EXPECT_EQ(overlayToasts, QStringList{c.toast});
        // recordAndSend() picks the first voice row, so this one has to go before the next pass.
        DBActionHelper::deleteRows(DbTables::noteList, {{"unique_id", id}});
    }
}

// A transcript the database refuses is neither shown nor sent: the note
// waits as stored (its recording, no text) for the replay, and
// "保存失败，请重试" is told.
TEST_F(VoiceSendTest, ATranscriptTheDatabaseRefusesIsNeitherShownNorSent) {
    QStringList errors;
    // Replaces the toast presenter with one that refers to a local list, and is therefore removed
    // again below, before that list goes.
    ToastUtil::setPresenter([&](ToastUtil::Kind, const QString& text) { errors << text; });
    asr->setDelayMs(0);
    ASSERT_TRUE(DBManager::instance().outsideSql([](db::Connection& c) {
        // The trigger concerns updates that set `content`. Storing the new note is an insert and
        // its status changes leave that column alone, so the write of the transcript is the one
        // that fails, and ABORT undoes that statement.
        c.execute("CREATE TRIGGER refuse_text BEFORE UPDATE OF content ON TABLE_NOTE_LIST "
                  "BEGIN SELECT RAISE(ABORT, 'no'); END");
    }));
    const QString id = recordAndSend();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitSent());
    ToastUtil::setPresenter({});
    EXPECT_EQ(framesSent(), QStringList{"audio_asr"}) << "no upload_block of a text the row does not hold";
    EXPECT_EQ(errors, QStringList{VoiceNoteSender::kStoreFailed});
    EXPECT_TRUE(stored(id).content.isEmpty());
    EXPECT_TRUE(NoteSyncState::awaitsUpload(stored(id))) << "the replay sends it";
    // The last thing the card hears is a failed upload with no text, though the server did deliver
    // a transcript.
    EXPECT_EQ(events.last(), QStringLiteral("changed:uploadFail/unTransText"));
    EXPECT_FALSE(SendingNotes::contains(id));
}

// The user stars the note while its upload_block is on its way: the reply
// does not undo the star, and the note waits for the edit replay with it.
TEST_F(VoiceSendTest, AChangeMadeWhileTheNoteIsSentStaysPendingAfterTheReply) {
    asr->setDelayMs(0);
    onChanged = [](const ContentBean& n) {
        // The first change reported is `transTexting` and is passed over. The second has the
        // transcript and comes before the reply to upload_block, which is the moment the star has
        // to fall in.
        if (n.isTranslationText != TransTexting::transTextSuccess) return;
        ASSERT_TRUE(NoteSyncState::record(n.uniqueId, DbUser::currentUserId(), NoteSyncState::Event::flagChanged,
                                          {{"is_collect", 1}}));
    };
    const QString id = recordAndSend();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitSent());
    // The star causes no third frame: this send does not pass it on, it is left for the edit
    // replay.
    EXPECT_EQ(framesSent(), (QStringList{"audio_asr", "upload_block"}));
    const ContentBean note = stored(id);
    EXPECT_EQ(note.isCollect, 1);
    EXPECT_TRUE(NoteSyncState::awaitsEdit(note)) << "the star still has to reach the service";
}

// A refused upload_block leaves the note for the upload replay, and its
// card no longer says it is on its way.
TEST_F(VoiceSendTest, ARefusedNoteWaitsForTheReplayAndItsCardSaysSo) {
    asr->setDelayMs(0);
    DevWsFault refuse;
    // The fault is tied to this event, so audio_asr still works and the note ends with its
    // transcript but without its registration.
    refuse.event = QStringLiteral("upload_block");
    refuse.refuse = true;
    server->ws().addFault(refuse);
    const QString id = recordAndSend();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitSent());
    EXPECT_TRUE(NoteSyncState::awaitsUpload(stored(id)));
    EXPECT_EQ(events.last(), QStringLiteral("close"));
    // After a refusal a `close` follows the final `created`, so the state is in the last event but
    // one. value() gives an empty string instead of failing when there are fewer than two events.
    EXPECT_EQ(events.value(events.size() - 2), QStringLiteral("created:uploadFail/transTextSuccess"));
    EXPECT_FALSE(SendingNotes::contains(id));
}

TEST_F(VoiceSendTest, ANoteDeletedWhileItsFileUploadsIsNotSent) {
    const QString id = recordAndSend();
    ASSERT_FALSE(id.isEmpty());
    // Added before the event loop runs again in waitSent(), so the upload has begun but its result
    // has not been handled. The sender has to notice the id afterwards and stop before audio_asr.
    Global::UnUpdateList << id;  // the card's delete of a note the server never had
    ASSERT_TRUE(waitSent());
    EXPECT_TRUE(framesSent().isEmpty());
    // The mark is used up by the send and does not stay in the list.
    EXPECT_FALSE(Global::UnUpdateList.contains(id));
    EXPECT_FALSE(SendingNotes::contains(id));
}

}  // namespace

namespace {

TEST_F(VoiceSendTest, ANoteRecordedOfflineIsSentByTheReplayOnceTheNetworkIsBack) {
    // Set before recording, so the send stores the note and returns its id without a frame going
    // out.
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    const QString id = recordAndSend();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(framesSent().isEmpty());

    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    OfflineData replay(*channel);
    bool done = false;
    // The test starts the replay itself and does not count on the change of network to do it.
    replay.uploadNewData(&owner, [&] { done = true; });
    // Waits for the claim to be released as well as for the callback, so that the row is read
    // after the send has let go of it.
    ASSERT_TRUE(waitUntil([&] { return done && !SendingNotes::contains(id); }));
    EXPECT_EQ(framesSent(), QStringList{"upload_block"}) << "untranscribed: the replay sends the note as it is";
    const QJsonObject sent = lastRequest(QStringLiteral("upload_block"));
    EXPECT_EQ(sent.value("type").toInt(), 3);
    ASSERT_EQ(sent.value("attachment").toArray().size(), 1);
    // The recording was still a local file when the replay began, so finding the object shows that
    // the replay uploaded it too and put its stored path in the request.
    EXPECT_TRUE(objectStore->hasObject(sent.value("attachment").toArray().first().toObject().value("path").toString()));
    EXPECT_EQ(stored(id).isUploadSuccess, UploadStatusType::uploadSuccess);
}

}  // namespace
