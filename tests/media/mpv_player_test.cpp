#include "media_fixture.h"

#include "platform/media_source.h"
#include "platform/mpv_player.h"
#include "platform/mpv_video_thumbnailer.h"
#include "platform/utils_file.h"
#include "utils/service_registry.h"
#include "utils/utils.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace test;

namespace {

class MpvPlayerTest : public MediaTest {
protected:
    QString clip(const QString& name = QStringLiteral("clip.y4m"), ClipColour colour = {}) {
        return writeClip(QDir(root()).filePath(name), {64, 36}, 12, 12, colour);
    }
};

// Only web links (by their parsed scheme, with a host) and files that
// exist reach the player; everything a synced note could name beyond that
// is refused before mpv sees it.
TEST_F(MpvPlayerTest, OnlyWebLinksAndExistingLocalFilesArePlayable) {
    using K = MediaSource::Kind;
    const QString file = clip();
    ASSERT_TRUE(QDir(root()).mkdir(QStringLiteral("sub")));
    const struct {
        QString source;
        K kind;
    } cases[] = {
        {QStringLiteral("https://cdn.example.com/v/a.mp4?sig=1"), K::link},
        {QStringLiteral("HTTP://cdn.example.com/a.mp4"), K::link},
        {QStringLiteral("  http://cdn.example.com/a.mp4  "), K::link},
        {QStringLiteral("https://cdn.example.com/视频 一.mp4"), K::link},
        {file, K::localFile},
        {QDir(root()).filePath(QStringLiteral("sub/../clip.y4m")), K::localFile},
        {QStringLiteral("ftp://cdn.example.com/http.mp4"), K::refused},
        {QStringLiteral("rtmp://live.example.com/http"), K::refused},
        {QStringLiteral("ytdl://https://example.com/watch"), K::refused},
        {QStringLiteral("av://lavfi:testsrc"), K::refused},
        {QStringLiteral("edl://%10%/etc/passwd"), K::refused},
        {QStringLiteral("file://") + file, K::refused},
        {QStringLiteral("javascript:alert(1)"), K::refused},
        {QStringLiteral("https:///no-host.mp4"), K::refused},
        {QStringLiteral("http//cdn.example.com/a.mp4"), K::refused},
        {QStringLiteral("-"), K::refused},
        {QDir(root()).filePath(QStringLiteral("missing.mp4")), K::refused},
        {root(), K::refused},  // a folder is no file
        {QString(), K::refused},
    };
    for (const auto& c : cases) {
        const MediaSource::Checked checked = MediaSource::check(c.source);
        EXPECT_EQ(checked.kind, c.kind) << c.source.toStdString();
        EXPECT_EQ(checked.source.isEmpty(), c.kind == K::refused) << c.source.toStdString();
    }
    EXPECT_EQ(MediaSource::check(QDir(root()).filePath(QStringLiteral("sub/../clip.y4m"))).source, file)
        << "a local file goes to the player by its clean absolute path";
}

// mpv itself reads no configuration, loads no scripts, runs no link
// resolver and lets its network layer speak only what a web link needs.
TEST_F(MpvPlayerTest, ThePlayerRunsWithoutConfigScriptsOrLinkResolver) {
    MpvPlayer player;
    ASSERT_TRUE(player.isValid());
    EXPECT_EQ(player.propertyText("options/config"), QStringLiteral("no"));
    EXPECT_EQ(player.propertyText("options/load-scripts"), QStringLiteral("no"));
    EXPECT_EQ(player.propertyText("options/ytdl"), QStringLiteral("no"));
    EXPECT_EQ(player.propertyText("options/load-unsafe-playlists"), QStringLiteral("no"));
    for (const char* option : {"options/access-references", "options/load-stats-overlay", "options/load-osd-console",
                               "options/load-auto-profiles"})
        EXPECT_EQ(player.propertyText(option), QStringLiteral("no")) << option;
    for (const char* option : {"options/stream-lavf-o", "options/demuxer-lavf-o"})
        EXPECT_EQ(player.propertyText(option), QStringLiteral("protocol_whitelist=file,http,https,tcp,tls,crypto"))
            << option;
    // A web link's network layer reaches no local file; the next local file may again.
    ASSERT_TRUE(player.open(QStringLiteral("http://127.0.0.1:9/a.mp4")));
    for (const char* option : {"options/stream-lavf-o", "options/demuxer-lavf-o"})
        EXPECT_EQ(player.propertyText(option), QStringLiteral("protocol_whitelist=http,https,tcp,tls,crypto")) << option;
    ASSERT_TRUE(player.open(clip()));
    EXPECT_EQ(player.propertyText("options/stream-lavf-o"), QStringLiteral("protocol_whitelist=file,http,https,tcp,tls,crypto"));
}

// A local playlist or EDL that names a web address is not followed: a
// listener on loopback stands for the address and no connection reaches it.
// The player's plain web link does reach it, so the listener would see one.
TEST_F(MpvPlayerTest, ALocalPlaylistOrEdlNamingAWebAddressFetchesNothing) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        while (QTcpSocket* s = listener.nextPendingConnection()) {
            ++connections;
            s->abort();
            s->deleteLater();
        }
    });
    const QString address = QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(listener.serverPort());
    const auto write = [&](const QString& name, const QByteArray& text) {
        const QString path = QDir(root()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    };
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"m3u playlist", write(QStringLiteral("list.m3u"), "#EXTM3U\n#EXTINF:10,clip\n" + address.toUtf8() + "\n")},
        {"plain playlist", write(QStringLiteral("list.pls"), "[playlist]\nFile1=" + address.toUtf8() + "\nNumberOfEntries=1\n")},
        {"HLS list", write(QStringLiteral("live.m3u8"), "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" +
                                                            address.toUtf8() + "\n#EXT-X-ENDLIST\n")},
        {"EDL", write(QStringLiteral("cut.edl"), "# mpv EDL v0\n" + address.toUtf8() + ",0,5\n")},
        {"EDL by its header alone", write(QStringLiteral("cut.mp4"), "# mpv EDL v0\n" + address.toUtf8() + "\n")},
    };
    for (const auto& c : cases) {
        MpvPlayer player(MpvPlayer::Options{false, false, false, false});
        ASSERT_TRUE(player.isValid());
        QSignalSpy failed(&player, &MpvPlayer::failed);
        QSignalSpy ended(&player, &MpvPlayer::ended);
        ASSERT_TRUE(player.open(c.path)) << c.name;
        // Bounded: the player gives up on the file (or ends it) well within this.
        waitUntil([&] { return connections > 0 || failed.count() + ended.count() > 0; }, 5000);
        EXPECT_EQ(connections, 0) << c.name;
    }

    MpvPlayer direct(MpvPlayer::Options{false, false, false, false});
    ASSERT_TRUE(direct.open(address));
    EXPECT_TRUE(waitUntil([&] { return connections > 0; }, 5000)) << "the listener sees a fetch when one is made";
}

// The clip plays through the software renderer: the first frame arrives in
// the clip's colour at the size asked for, and the player reports the
// duration, its position and the end.
TEST_F(MpvPlayerTest, AClipPlaysAndItsFramesArriveInItsColour) {
    MpvPlayer player;
    ASSERT_TRUE(player.isValid());
    QSignalSpy ended(&player, &MpvPlayer::ended);
    player.setFrameSize({128, 72});
    ASSERT_TRUE(player.open(clip()));
    ASSERT_TRUE(waitUntil([&] { return player.framesDrawn() > 0; }, 10000));
    const QImage frame = player.frame();
    EXPECT_EQ(frame.size(), QSize(128, 72));
    EXPECT_TRUE(nearColour(frame.pixelColor(64, 36), clipRgb())) << frame.pixelColor(64, 36).name().toStdString();
    EXPECT_EQ(player.videoSize(), QSize(64, 36));
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 10000));
    EXPECT_NEAR(player.duration(), 1.0, 0.1);
    EXPECT_TRUE(player.hasEnded());
    EXPECT_TRUE(player.isPaused()) << "kept open at its end, paused";
    // Play after the end starts from the beginning.
    player.setPaused(false);
    ASSERT_TRUE(waitUntil([&] { return !player.hasEnded() && player.position() < 0.9; }, 10000));
}

// A letterboxed frame: a wide view gets the picture fitted inside on black.
TEST_F(MpvPlayerTest, TheFrameIsFittedInsideTheViewOnBlack) {
    MpvPlayer player(MpvPlayer::Options{true, false, true, true});
    player.setFrameSize({200, 36});
    ASSERT_TRUE(player.open(clip()));
    ASSERT_TRUE(waitUntil([&] { return player.framesDrawn() > 0; }, 10000));
    EXPECT_TRUE(player.isPaused()) << "made paused: it shows the first frame and waits";
    const QImage frame = player.frame();
    EXPECT_TRUE(nearColour(frame.pixelColor(100, 18), clipRgb()));
    EXPECT_TRUE(nearColour(frame.pixelColor(5, 18), Qt::black, 8)) << "bars at the sides";
}

TEST_F(MpvPlayerTest, ASourceWithAnotherSchemeIsRefusedAndNothingIsLoaded) {
    MpvPlayer player;
    QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
    for (const QString& source : {QStringLiteral("ftp://example.com/a.mp4"), QStringLiteral("av://lavfi:testsrc"),
                                  QStringLiteral("file://") + clip()}) {
        EXPECT_FALSE(player.open(source)) << source.toStdString();
        EXPECT_TRUE(player.source().isEmpty());
    }
    // The next good source still plays: the refusals loaded nothing in between.
    ASSERT_TRUE(player.open(clip()));
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }, 10000));
    EXPECT_EQ(loaded.count(), 1);
}

// A file that is no video fails with mpv's reason; the player stays usable.
TEST_F(MpvPlayerTest, ABrokenFileReportsAFailure) {
    const QString junk = QDir(root()).filePath(QStringLiteral("junk.mp4"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    MpvPlayer player;
    QSignalSpy failed(&player, &MpvPlayer::failed);
    ASSERT_TRUE(player.open(junk));
    ASSERT_TRUE(waitUntil([&] { return failed.count() > 0; }, 10000));
    EXPECT_EQ(player.framesDrawn(), 0);
}

// The thumbnail service writes the first frame of a local video as a JPEG
// at the video's own size, and answers false for anything it cannot read.
TEST_F(MpvPlayerTest, TheThumbnailerWritesTheFirstFrameOfALocalVideo) {
    MpvVideoThumbnailer thumbnailer;
    const auto make = [&](const QString& video, const QString& jpeg) {
        std::optional<bool> answer;
        QObject context;
        thumbnailer.writeFirstFrame(video, jpeg, &context, [&](bool ok) { answer = ok; });
        EXPECT_FALSE(answer) << "answers on a later turn";
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 10000));
        return answer.value_or(false);
    };
    const QString jpeg = QDir(root()).filePath(QStringLiteral("first.jpg"));
    const ClipColour blue{80, 200, 110};
    ASSERT_TRUE(make(clip(QStringLiteral("blue.y4m"), blue), jpeg));
    const QImage picture(jpeg);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(64, 36));
    EXPECT_TRUE(nearColour(picture.pixelColor(32, 18), clipRgb(blue))) << picture.pixelColor(32, 18).name().toStdString();

    QFile junk(QDir(root()).filePath(QStringLiteral("junk.mp4")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(2048, 'x'));
    junk.close();
    const QString none = QDir(root()).filePath(QStringLiteral("none.jpg"));
    EXPECT_FALSE(make(junk.fileName(), none));
    EXPECT_FALSE(make(QDir(root()).filePath(QStringLiteral("missing.mp4")), none));
    EXPECT_FALSE(make(QStringLiteral("https://cdn.example.com/a.mp4"), none)) << "only local files";
    EXPECT_FALSE(QFile::exists(none));
}

// Registered, the service gives the composer's video pick its thumbnail:
// the first-frame picture in the user's folder instead of the failure one.
TEST_F(MpvPlayerTest, TheRegisteredThumbnailerGivesPickedVideosTheirFirstFrame) {
    MpvVideoThumbnailer::install();
    ASSERT_NE(ServiceRegistry::find<VideoThumbnailer>(), nullptr);
    QString thumbnail;
    QObject context;
    Utils::extractFirstFrame(clip(QStringLiteral("picked.y4m")), QStringLiteral("video"), &context,
                             [&](const QString& path) { thumbnail = path; });
    ASSERT_TRUE(waitUntil([&] { return !thumbnail.isEmpty(); }, 10000));
    EXPECT_TRUE(thumbnail.startsWith(home() + QStringLiteral("/video/"))) << thumbnail.toStdString();
    EXPECT_TRUE(thumbnail.endsWith(QStringLiteral(".video_thumb.jpg")));
    EXPECT_FALSE(QImage(thumbnail).isNull());
}

}  // namespace
