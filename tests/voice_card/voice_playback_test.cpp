// Playback of voice notes: the page's AudioPlayerManager (links, assets,
// stop only while playing), the notes page's countdown, stop and switch,
// a recording not yet uploaded played from its local file, and the libmpv
// player itself on a short generated recording.
#include "support/fake_audio_output.h"
#include "voice_card_fixture.h"

#include "pages/content/widget/content_controller.h"
#include "platform/mpv_audio_player.h"
#include "platform/mpv_player.h"
#include "utils/service_registry.h"
#include "voice/audio_player_manager.h"

#include <QDataStream>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace test {
namespace {

using FakeOutput = FakeAudioOutput;

std::unique_ptr<AudioPlayerManager> fakeManager(QStringList* log) {
    return std::make_unique<AudioPlayerManager>([log] { return std::make_unique<FakeOutput>(log); });
}

TEST(AudioPlayerManagerTest, PlaysLinksAndAssetsAndStopsOnlyWhilePlaying) {
    QStringList log;
    bool made = false;
    AudioPlayerManager manager([&] {
        made = true;
        return std::make_unique<FakeOutput>(&log);
    });
    manager.stop();
    manager.play(QString());
    EXPECT_FALSE(made) << "nothing played: no platform player yet";
    manager.play(QStringLiteral("https://oss.example/u1/a.wav?sign=1"));
    manager.stop();
    manager.stop();
    manager.play(QStringLiteral("no/such/asset.wav"));
    const QByteArray copyIcon = [] {
        QFile f(AudioPlayerManager::assetPath(QStringLiteral("assets/svg/ic_copy.svg")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(copyIcon.isEmpty()) << "an asset of the application's resources";
    manager.play(QStringLiteral("assets/svg/ic_copy.svg"));
    EXPECT_TRUE(manager.isPlaying());
    EXPECT_FALSE(manager.isStarting());
    EXPECT_EQ(log, (QStringList{"url:https://oss.example/u1/a.wav?sign=1", "stop",
                                QStringLiteral("bytes:%1").arg(copyIcon.size())}));
}

class VoicePlaybackTest : public VoiceCardTest {
protected:
    void SetUp() override {
        VoiceCardTest::SetUp();
        controller = std::make_unique<ContentController>(fakeManager(&log));
    }
    void TearDown() override {
        controller.reset();
        VoiceCardTest::TearDown();
    }
    ContentBean at(int i) const { return controller->noteList.value().at(i); }
    // A recording that exists only here: its path is the local file.
    ContentBean localNote(int n) {
        ContentBean b = voiceNote(n, QStringLiteral("本地"), 3);
        const QString path = root() + QStringLiteral("/voice_%1.wav").arg(n);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        b.attachment[0].path = b.attachment[0].url = path;
        b.isUploadSuccess = UploadStatusType::notUpload;
        return b;
    }
    QStringList log;
    std::unique_ptr<ContentController> controller;
};

TEST_F(VoicePlaybackTest, ATapPlaysCountsDownStopsAndSwitches) {
    controller->noteList.setAndNotify({localNote(1), localNote(2)});
    controller->playVoice(at(0), 3);
    EXPECT_TRUE(at(0).isPlaying);
    EXPECT_EQ(controller->playTime.value(), QStringLiteral("00:03"));
    EXPECT_EQ(log, QStringList{QStringLiteral("file:") + at(0).attachment[0].path});
    clock.clock.advance(1000);
    EXPECT_EQ(controller->playTime.value(), QStringLiteral("00:02"));

    controller->playVoice(at(1), 3);  // another note: the first stops first
    EXPECT_FALSE(at(0).isPlaying);
    EXPECT_TRUE(at(1).isPlaying);
    EXPECT_EQ(log.mid(1), (QStringList{"stop", QStringLiteral("file:") + at(1).attachment[0].path}));
    EXPECT_EQ(controller->playTime.value(), QStringLiteral("00:03"));

    log.clear();
    controller->playVoice(at(1), 3);  // the playing note again: a stop
    EXPECT_EQ(log, QStringList{"stop"});
    EXPECT_EQ(controller->playTime.value(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(at(1).isPlaying);
    EXPECT_FALSE(controller->isCountdownRunning());

    controller->playVoice(at(0), 2);
    log.clear();
    clock.clock.advance(2000);
    EXPECT_EQ(log, QStringList{"stop"}) << "the countdown's end stops the player";
    EXPECT_FALSE(at(0).isPlaying);
    EXPECT_FALSE(controller->isCountdownRunning());
    log.clear();
    clock.clock.advance(5000);
    EXPECT_TRUE(log.isEmpty());
}

// An uploaded recording's path is a storage path: it is never opened as a
// file (it gets a signed link); a local path that does not exist neither.
TEST_F(VoicePlaybackTest, OnlyAnExistingLocalRecordingPlaysFromItsFile) {
    ContentBean local = localNote(1);
    EXPECT_EQ(ContentController::localRecording(local), local.attachment[0].path);
    ContentBean uploaded = voiceNote(2, QStringLiteral("云端"));
    EXPECT_EQ(ContentController::localRecording(uploaded), QString());
    ContentBean gone = localNote(3);
    QFile::remove(gone.attachment[0].path);
    EXPECT_EQ(ContentController::localRecording(gone), QString());
    ContentBean link = voiceNote(4, QStringLiteral("链接"));
    link.attachment[0].path = QStringLiteral("https://oss.example") + local.attachment[0].path;
    EXPECT_EQ(ContentController::localRecording(link), QString());
    ContentBean bare = voiceNote(5, QStringLiteral("无附件"));
    bare.attachment.clear();
    EXPECT_EQ(ContentController::localRecording(bare), QString());

    controller->noteList.setAndNotify({gone});
    controller->playVoice(at(0), 3);
    EXPECT_FALSE(log.join(',').contains(QStringLiteral("file:"))) << "no file opened for a missing recording";
}

// A tap on a card's bar plays it through the notes page's controller.
TEST_F(VoicePlaybackTest, TheCardsBarPlaysAndStopsTheNote) {
    ServiceRegistry::remove<ContentController>();
    page = ServiceRegistry::put(std::make_unique<ContentController>(fakeManager(&log)));
    page->noteList.setAndNotify({localNote(1)});
    ASSERT_TRUE(tap(1, VoiceContainerWidegt::Part::play));
    EXPECT_TRUE(listed(1).isPlaying);
    EXPECT_EQ(page->playTime.value(), QStringLiteral("00:03"));
    ASSERT_TRUE(tap(1, VoiceContainerWidegt::Part::play));
    EXPECT_FALSE(listed(1).isPlaying);
    EXPECT_EQ(log.last(), QStringLiteral("stop"));
}

// A 16-bit mono WAV of `ms` milliseconds of a quiet tone.
QByteArray wav(int ms) {
    const int rate = 8000;
    const int samples = rate * ms / 1000;
    QByteArray data(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) qToLittleEndian<qint16>(qint16((i % 40 < 20) ? 800 : -800), data.data() + 2 * i);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("RIFF", 4);
    s << quint32(36 + data.size());
    s.writeRawData("WAVEfmt ", 8);
    s << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    s.writeRawData("data", 4);
    s << quint32(data.size());
    s.writeRawData(data.constData(), data.size());
    return out;
}

// libmpv audio-only, headless: a short recording plays to its end (or is
// reported failed when the machine has no audio output), and a stop ends it.
TEST_F(VoicePlaybackTest, TheMpvPlayerPlaysAShortRecordingToItsEnd) {
    Clock::setInstance(nullptr);  // real time: mpv runs on its own
    MpvAudioPlayer player;
    if (!player.mpv()->isValid()) GTEST_SKIP() << "libmpv cannot start here";
    const QString path = root() + QStringLiteral("/tone.wav");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav(300));
    f.close();
    bool over = false;
    QObject::connect(&player, &MpvAudioPlayer::finished, [&] { over = true; });
    player.playFile(path);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(waitUntil([&] { return over; }, 10000));
    EXPECT_FALSE(player.isPlaying());

    over = false;
    player.playBytes(wav(5000));
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    player.playUrl(QStringLiteral("ftp://example.org/a.wav"));
    EXPECT_FALSE(player.isPlaying()) << "only links and existing local files are opened";
    Clock::setInstance(&clock.clock);
}

}  // namespace
}  // namespace test
