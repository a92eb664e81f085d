// The recorder's controller on a fake recorder and a manual clock: the
// elapsed label, the duration over pauses, the refusals and the offline send.
#include "voice_fixture.h"

#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "utils/path_helper.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using SoundRecordTest = test::VoiceTest;

// The pairs sit on both sides of a carry: 59 and 60 for the minute, 3599 and 3600 for the hour.
// Hours are padded to two digits but not cut to two, so 360000 / 3600 gives "100", and a negative
// count is shown as zero.
TEST(ElapsedLabel, HoursMinutesAndSecondsPaddedToTwoDigits) {
    const struct {
        qint64 seconds;
        const char* label;
    } cases[] = {{0, "00:00:00"},       {59, "00:00:59"},      {60, "00:01:00"},       {3599, "00:59:59"},
                 {3600, "01:00:00"},    {86399, "23:59:59"},   {360000, "100:00:00"},  {-3, "00:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(SoundRecordController::formatElapsed(c.seconds), QString::fromLatin1(c.label));
}

TEST_F(SoundRecordTest, TenSecondsPausedThenFiveMoreMakeANoteOfFifteen) {
    // With the network gone the send stores the note without starting an upload, so the row and
    // its file can be read as they were first written.
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    auto c = makeController();
    open(*c);
    EXPECT_EQ(log->calls, QStringList{"start"});
    record(*c, 10);
    EXPECT_EQ(c->elapsedLabel.value(), QStringLiteral("00:00:10"));
    c->tapPause();
    // Time in a pause counts for nothing.
    clock->clock.advance(7'000);
    EXPECT_EQ(c->elapsedLabel.value(), QStringLiteral("00:00:10"));
    EXPECT_FALSE(c->isTicking());
    c->tapContinue();
    record(*c, 5);
    c->tapPause();
    EXPECT_EQ(c->elapsedLabel.value(), QStringLiteral("00:00:15"));
    EXPECT_EQ(log->calls, (QStringList{"start", "pause", "resume", "pause"})) << "one file, resumed";

    ASSERT_TRUE(c->createVoiceNode());
    const db::Rows rows = noteRows();
    ASSERT_EQ(rows.size(), 1);
    const ContentBean note = ContentBean::fromJson(rows.first());
    // The length is checked in three places that have to agree: the note, its attachment and,
    // further down, the WAV file itself.
    EXPECT_EQ(note.fileDuration, 15);
    ASSERT_EQ(note.attachment.size(), 1);
    EXPECT_EQ(note.attachment.first().duration, 15);
    const QString file = note.attachment.first().path;
    EXPECT_EQ(QFileInfo(file).absolutePath(), PathHelper::instance().getHomePath() + QStringLiteral("/voice"));
    EXPECT_TRUE(file.endsWith(QLatin1String(".wav")));
    EXPECT_EQ(note.attachment.first().size, QFileInfo(file).size());
    std::optional<WavInfo> wav = WavInfo::read(file);
    ASSERT_TRUE(wav);
    // The controller takes its 15 from the clock, the file takes its own from the samples. The 7 s
    // in the pause moved the clock but fed nothing, so (10 + 5) × 1000 ms is left in both.
    EXPECT_EQ(wav->durationMs(), 15'000) << "the fed samples, paused in between";
    // A finished send puts the controller back to state 0 with no path; a failed one keeps state
    // 2.
    EXPECT_EQ(c->recordingState.value(), 0);
    EXPECT_TRUE(c->filePath.isEmpty());
}

// A manual clock whose wall time can be set back while its monotonic time
// goes on, as a user changing the system time.
class WallJumpClock : public test::ManualClock {
public:
    using ManualClock::ManualClock;
    // Wall time plus everything taken off it so far. The two lines of setWallBack must change by
    // the same amount: at 1000, a step back of 400 leaves a wall time of 600 and 400 jumped, and
    // their sum is still 1000.
    qint64 monotonicMs() const override { return nowMs() + m_jumped; }
    void setWallBack(qint64 ms) {
        setNow(nowMs() - ms);
        m_jumped += ms;
    }

private:
    qint64 m_jumped = 0;
};

TEST_F(SoundRecordTest, ASetBackWallClockDoesNotShortenTheRecording) {
    WallJumpClock wall;
    // Installed before the controller is made, so that the start and the end of the segment are
    // read from the same clock.
    Clock::setInstance(&wall);
    auto c = makeController();
    open(*c);
    // The fixture's record() would move the fixture's own clock, which is not the installed one
    // here, so this clock is advanced by hand.
    for (int i = 0; i < 4; ++i) wall.advance(1000);
    wall.setWallBack(3'600'000);
    // (The manual clock's timers follow its wall time, so no tick is due
    // here; the pause measures the segment itself.)
    wall.advance(2000);
    c->tapPause();
    // 4000 ms before the jump and 2000 ms after it make 6 s of monotonic time. Measured by wall
    // time the segment would be 6000 - 3600000 ms, far below zero.
    EXPECT_EQ(c->accumulatedSeconds, 6);
    // The controller goes while its clock is still installed. Then the fixture's clock is put
    // back, because `wall` is a local and must not stay the instance after the test.
    c.reset();
    Clock::setInstance(&clock->clock);
}

TEST_F(SoundRecordTest, WithoutAnInputDeviceItSaysSoAndClosesWithoutRecording) {
    // The log is shared with the fake recorder, which reads this flag when it is asked for its
    // devices.
    log->hasDevice = false;
    auto c = makeController();
    open(*c);
    EXPECT_EQ(toasts, QStringList{"error:" + SoundRecordController::kNoDeviceText});
    EXPECT_EQ(events, QStringList{"close"});
    EXPECT_TRUE(log->calls.isEmpty());
    EXPECT_FALSE(c->isTicking());
}

// Unlike a missing device, a missing permission gives neither a toast nor a close.
TEST_F(SoundRecordTest, WithoutPermissionNothingRecordsAndThePanelStays) {
    log->permission = false;
    auto c = makeController();
    open(*c);
    EXPECT_TRUE(log->calls.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(SoundRecordTest, SendingWhenTheRecorderGivesNoFileMakesNoNote) {
    auto c = makeController();
    open(*c);
    record(*c, 3);
    c->tapPause();
    // The fake still closes its file and logs the stop, but returns no path, which is the failure
    // the controller has to report.
    log->stopGivesNothing = true;
    EXPECT_FALSE(c->createVoiceNode());
    EXPECT_EQ(toasts, QStringList{"error:" + SoundRecordController::kFailText});
    EXPECT_TRUE(noteRows().isEmpty());
    EXPECT_TRUE(events.isEmpty()) << "the panel stays";
    EXPECT_EQ(c->recordingState.value(), 2);
}

TEST_F(SoundRecordTest, OfflineTheNoteWaitsUntranscribedForTheReplay) {
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    auto c = makeController();
    open(*c);
    record(*c, 2);
    c->tapPause();
    ASSERT_TRUE(c->createVoiceNode());
    const db::Rows rows = noteRows();
    ASSERT_EQ(rows.size(), 1);
    const ContentBean note = ContentBean::fromJson(rows.first());
    EXPECT_EQ(note.isUploadSuccess, UploadStatusType::notUpload);
    EXPECT_EQ(note.isTranslationText, TransTexting::unTransText);
    EXPECT_EQ(note.noteStatus, BlockActiveType::add) << "what the replay looks for";
    // The whole sequence is pinned, repeats included: `close` and `created` both come twice, the
    // latter with the same state, so the receiving side has to bear a repeat.
    EXPECT_EQ(events, (QStringList{"close", "created:notUpload/unTransText", "created:notUpload/unTransText", "close"}));
    EXPECT_EQ(AsrUtil::instance().runningCount(), 0);
    EXPECT_EQ(VoiceNoteSender::running(), 0) << "no upload is attempted";
    const db::Rows files = DBActionHelper::findOrcondition(DbTables::noteFile, {{"unique_id", note.uniqueId}});
    ASSERT_EQ(files.size(), 1);
    // The file's row is still marked 1 here; after a successful upload the same column holds 0.
    EXPECT_EQ(files.first().value("action").toInt(), 1);

    // Closing the panel after the send stops nothing and tells nothing.
    toasts.clear();
    c->dispose();
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(log->calls.count("stop"), 1);
}

TEST_F(SoundRecordTest, ClosingWhileRecordingOrPausedMakesNoNoteAndNoToast) {
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "recording");
        // Both passes share the fixture's log and toasts, so these are emptied to judge the second
        // pass by itself.
        log->calls.clear();
        toasts.clear();
        auto c = makeController();
        open(*c);
        record(*c, 3);
        if (paused) c->tapPause();
        c.reset();  // the panel went
        // The controller owned the recorder and both are gone, but the test still holds the log.
        // Its last two entries are compared because the paused pass has a "pause" before them and
        // the other has not.
        EXPECT_EQ(log->calls.mid(log->calls.size() - 2), (QStringList{"stop", "dispose"}));
        EXPECT_TRUE(noteRows().isEmpty());
        EXPECT_TRUE(toasts.isEmpty());
    }
}

}  // namespace
