#include "media_fixture.h"

#include "utils/app_paths.h"
#include "dev_store.h"
#include "utils/event_bus.h"
#include "widget/common/show_base_page.h"
#include "widget/media/video_container_widget.h"
#include "widget/media/video_preview_mac_page.h"
#include "utils/worker.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QThreadPool>

using namespace test;

namespace {

class VideoTileTest : public MediaTest {
protected:
    void TearDown() override {
        for (VideoPreviewMacPage* page : m_window->findChildren<VideoPreviewMacPage*>()) page->closeDialog();
        flush();
        MediaTest::TearDown();
    }
    static QByteArray jpegOf(QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes;
    }
    // Made where the client makes them: in the application folder.
    QString localThumbnail(QSize size, QColor colour = Qt::red, QString folder = {}) {
        if (folder.isEmpty()) folder = AppPaths::appFolder();
        const QString path = QDir(folder).filePath(QStringLiteral("thumb_%1x%2.jpg").arg(size.width()).arg(size.height()));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(jpegOf(size, colour));
        return path;
    }
    // An uploaded video: its url a web link (to the local store: the player
    // the test opens stays on this machine).
    Media remote(const QString& id) const {
        Media m;
        m.id = id;
        m.path = QStringLiteral("user-1/video/") + id + QStringLiteral(".mp4");
        m.url = server->storeBase() + QStringLiteral("/files/") + m.path;
        return m;
    }
    // What a tile draws, on white.
    static QImage painted(const VideoTile& tile, QSize size = {400, VideoTile::kHeight}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        tile.paint(p, image.rect());
        return image;
    }
    int dialogs() const { return int(m_window->findChildren<VideoPreviewMacPage*>().size()); }
    // Pictures are decoded on a worker: the tile's answer comes on a later turn.
    static bool settled(const VideoTile& tile) {
        return waitUntil([&] { return tile.pictureState() != VideoTile::Picture::loading; });
    }
};

TEST_F(VideoTileTest, AVideoNoteWithoutAttachmentShowsNothing) {
    ContentBean note = videoNote(QStringLiteral("n1"), Media());
    note.attachment.clear();
    VideoContainerWidget view(note, m_window.get());
    EXPECT_TRUE(view.tile()->isHidden());
    EXPECT_EQ(view.height(), 0);
    EXPECT_FALSE(view.isVisibleTo(m_window.get()));
    EXPECT_TRUE(VideoTile::size(note, 500).isEmpty());
    view.tile()->tap(m_window.get());
    EXPECT_EQ(dialogs(), 0);
}

// A video added on this device shows its local thumbnail, kept in aspect
// within the 100 px height at the tile's left, under the play symbol; it
// plays from its file while its url is no web link.
TEST_F(VideoTileTest, ALocalThumbnailShowsAtTheLeftAndTheTilePlays) {
    Media media;
    media.id = QStringLiteral("v1");
    media.path = media.url = writeClip(QDir(root()).filePath(QStringLiteral("clip.y4m")));
    media.locationThumbPath = localThumbnail({320, 180});
    VideoTile tile(videoNote(QStringLiteral("n1"), media));
    EXPECT_EQ(tile.pictureState(), VideoTile::Picture::loading) << "decoded off the UI thread";
    ASSERT_TRUE(settled(tile));
    EXPECT_EQ(tile.pictureState(), VideoTile::Picture::shown);
    EXPECT_EQ(VideoTile::size(tile.note(), 500), QSize(500, 100));
    EXPECT_EQ(tile.pictureRect(QRect(10, 20, 500, 100)), QRect(10, 20, 177, 100));
    const QImage image = painted(tile);
    EXPECT_TRUE(nearColour(image.pixelColor(20, 50), Qt::red, 40)) << "the picture";
    EXPECT_EQ(image.pixelColor(89, 34), QColor(Qt::white)) << "the play symbol at the picture's centre";
    EXPECT_TRUE(nearColour(image.pixelColor(89, 50), Qt::red, 40)) << "its triangle cut out";
    EXPECT_EQ(image.pixelColor(300, 50), QColor(Qt::white)) << "nothing right of the picture";

    tile.tap(m_window.get());
    flush();
    ASSERT_EQ(dialogs(), 1);
    EXPECT_EQ(VideoPreviewMacPage::sourceOf(tile.note()), media.path);
    EXPECT_EQ(usage.size(), 1) << "the usage event imagePreview";
}

// A local thumbnail that cannot be read shows the failure picture; the
// video still plays from its file.
TEST_F(VideoTileTest, AnUnreadableLocalThumbnailShowsTheFailurePictureAndStillPlays) {
    Media media;
    media.id = QStringLiteral("v1");
    media.path = media.url = writeClip(QDir(root()).filePath(QStringLiteral("clip.y4m")));
    media.locationThumbPath = QDir(root()).filePath(QStringLiteral("gone.jpg"));
    VideoTile tile(videoNote(QStringLiteral("n1"), media));
    ASSERT_TRUE(settled(tile));
    EXPECT_EQ(tile.pictureState(), VideoTile::Picture::failed);
    EXPECT_TRUE(tile.isPlayable());
    EXPECT_FALSE(tile.pictureRect(QRect(0, 0, 400, 100)).isEmpty());
    tile.tap(m_window.get());
    flush();
    EXPECT_EQ(dialogs(), 1);
    EXPECT_TRUE(toasts.isEmpty());
}

// The thumbnail's path comes with the server's rows: a picture outside the
// application folder, or reached through a link from inside it, is never
// read. A local video shows the failure picture and still plays; an uploaded
// one shows its frame grab instead.
TEST_F(VideoTileTest, AThumbnailOutsideTheApplicationFolderIsNotRead) {
    const QString outside = localThumbnail({320, 180}, Qt::red, root());
    const QString link = QDir(AppPaths::appFolder()).filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(outside, link));
    for (const QString& thumb : {outside, link, AppPaths::appFolder() + QStringLiteral("/../thumb_320x180.jpg")}) {
        Media media;
        media.id = QStringLiteral("v1");
        media.path = media.url = QDir(root()).filePath(QStringLiteral("clip.mp4"));
        media.locationThumbPath = thumb;
        VideoTile tile(videoNote(QStringLiteral("n1"), media));
        ASSERT_TRUE(settled(tile));
        EXPECT_EQ(tile.pictureState(), VideoTile::Picture::failed) << thumb.toStdString();
        EXPECT_TRUE(tile.isPlayable()) << thumb.toStdString();
        EXPECT_FALSE(nearColour(painted(tile).pixelColor(20, 50), Qt::red, 40)) << "not the outside picture";
    }

    startServer();
    server->putBlob(QStringLiteral("user-1/video/r1.mp4"), jpegOf({320, 240}, Qt::blue));
    Media uploaded = remote(QStringLiteral("r1"));
    uploaded.locationThumbPath = outside;
    VideoTile tile(videoNote(QStringLiteral("n2"), uploaded));
    ASSERT_TRUE(waitUntil([&] { return tile.pictureState() != VideoTile::Picture::loading; }));
    EXPECT_EQ(tile.pictureState(), VideoTile::Picture::shown);
    EXPECT_TRUE(nearColour(painted(tile).pixelColor(20, 50), Qt::blue, 40)) << "the frame grab, not the outside file";
}

// The upload progress announced under the note's unique id draws a ring
// strictly between 0 and 1.
TEST_F(VideoTileTest, TheUploadRingShowsStrictlyBetweenNoneAndAll) {
    Media media;
    media.id = QStringLiteral("v1");
    media.locationThumbPath = localThumbnail({160, 90}, QColor(0x20, 0x20, 0x20));
    ContentBean note = videoNote(QStringLiteral("n-up"), media);
    note.isUploadSuccess = UploadStatusType::uploading;
    VideoTile tile(note);
    ASSERT_TRUE(settled(tile));
    QSignalSpy changed(&tile, &VideoTile::changed);
    const QString event = QStringLiteral("n-up_upload_progress_id");
    // The ring's arc starts at the top of the 30 px ring around the centre.
    const QPoint centre = tile.pictureRect(QRect(0, 0, 400, 100)).center();
    const QPoint arcTop = centre + QPoint(2, -VideoTile::kRingSize / 2);
    const QPoint arcBottom = centre + QPoint(-2, VideoTile::kRingSize / 2);
    const struct {
        double progress;
        bool ring;
    } cases[] = {{0.0, false}, {0.5, true}, {0.999, true}, {1.0, false}};
    for (const auto& c : cases) {
        eventBus().emit(event, c.progress);
        EXPECT_EQ(tile.isRingShown(), c.ring) << c.progress;
        const QImage image = painted(tile);
        const QColor top = image.pixelColor(arcTop), bottom = image.pixelColor(arcBottom);
        EXPECT_EQ(top.green() > top.red() + 60, c.ring) << c.progress << " " << top.name().toStdString();
        if (c.progress == 0.5) {
            EXPECT_LT(bottom.green(), bottom.red() + 60) << "half a ring: the left half is track";
        }
    }
    EXPECT_GE(changed.count(), 3);
    // Another note's progress is not this tile's.
    eventBus().emit(QStringLiteral("other_upload_progress_id"), 0.3);
    EXPECT_FALSE(tile.isRingShown());
}

// A remote video shows the object store's frame grab at 1000 ms; when the
// grab fails the tile shows the failure picture and a click says
// "视频出错" instead of opening the player.
TEST_F(VideoTileTest, ARemoteVideoShowsTheFrameGrabOrCannotBeOpenedWhenItFails) {
    startServer();
    server->putBlob(QStringLiteral("user-1/video/good.mp4"), jpegOf({320, 240}, Qt::blue));
    VideoTile good(videoNote(QStringLiteral("n-good"), remote(QStringLiteral("good"))));
    EXPECT_EQ(good.pictureState(), VideoTile::Picture::loading);
    ASSERT_TRUE(waitUntil([&] { return good.pictureState() != VideoTile::Picture::loading; }));
    EXPECT_EQ(good.pictureState(), VideoTile::Picture::shown);
    EXPECT_EQ(good.pictureRect(QRect(0, 0, 500, 100)).size(), QSize(133, 100)) << "4:3 kept";
    bool asked = false;
    for (const DevStore::Received& r : server->store().received(QStringLiteral("store")))
        asked |= r.path == QStringLiteral("/files/user-1/video/good.mp4?x-oss-process=video/snapshot,t_1000,m_fast,ar_auto");
    EXPECT_TRUE(asked) << "the frame grab's processing parameter";
    good.tap(m_window.get());
    flush();
    EXPECT_EQ(dialogs(), 1);

    VideoTile failed(videoNote(QStringLiteral("n-bad"), remote(QStringLiteral("missing"))));
    ASSERT_TRUE(waitUntil([&] { return failed.pictureState() != VideoTile::Picture::loading; }));
    EXPECT_EQ(failed.pictureState(), VideoTile::Picture::failed);
    EXPECT_FALSE(failed.isPlayable());
    failed.tap(m_window.get());
    flush();
    EXPECT_EQ(dialogs(), 1) << "no second player";
    EXPECT_EQ(toasts, QStringList{QStringLiteral("warning:视频出错")});
    EXPECT_EQ(usage.size(), 1);

    // A second tile of the same attachment takes the kept picture at once.
    VideoTile again(videoNote(QStringLiteral("n-good-2"), remote(QStringLiteral("good"))));
    EXPECT_EQ(again.pictureState(), VideoTile::Picture::shown);
}

// Given another note, the tile reads it anew: its picture and its own progress.
TEST_F(VideoTileTest, AnotherNoteIsReadAnew) {
    Media first;
    first.id = QStringLiteral("v1");
    first.locationThumbPath = localThumbnail({160, 90});
    VideoContainerWidget view(videoNote(QStringLiteral("n1"), first), m_window.get());
    eventBus().emit(QStringLiteral("n1_upload_progress_id"), 0.4);
    EXPECT_TRUE(view.tile()->isRingShown());
    Media second;
    second.id = QStringLiteral("v2");
    second.url = QStringLiteral("/local/only.mp4");  // no thumbnail, no web link: nothing to show
    view.setNote(videoNote(QStringLiteral("n2"), second));
    EXPECT_FALSE(view.tile()->isRingShown());
    EXPECT_EQ(view.tile()->pictureState(), VideoTile::Picture::none);
    EXPECT_TRUE(view.tile()->pictureRect(view.rect()).isEmpty());
    eventBus().emit(QStringLiteral("n1_upload_progress_id"), 0.6);
    EXPECT_FALSE(view.tile()->isRingShown()) << "the old note's progress is no longer heard";
    eventBus().emit(QStringLiteral("n2_upload_progress_id"), 0.6);
    EXPECT_TRUE(view.tile()->isRingShown());
}

// A note changed while its picture is still decoding shows the new note's
// picture: the older answer, coming later, is dropped. A 4K thumbnail is kept
// at twice the tile's height.
TEST_F(VideoTileTest, TheOlderPictureArrivingLateIsDropped) {
    Media first;
    first.id = QStringLiteral("v1");
    first.locationThumbPath = localThumbnail({3840, 2160}, Qt::red);
    Media second;
    second.id = QStringLiteral("v2");
    second.locationThumbPath = localThumbnail({160, 90}, Qt::blue);
    VideoTile tile(videoNote(QStringLiteral("n1"), first));
    tile.setNote(videoNote(QStringLiteral("n2"), second));
    ASSERT_TRUE(settled(tile));
    workerPool().waitForDone();
    flush();
    EXPECT_TRUE(nearColour(painted(tile).pixelColor(20, 50), Qt::blue, 40)) << "the new note's picture";

    VideoTile big(videoNote(QStringLiteral("n3"), first));
    ASSERT_TRUE(settled(big));
    EXPECT_EQ(big.pictureState(), VideoTile::Picture::shown);
    const QSize shown = big.pictureRect(QRect(0, 0, 500, 100)).size();
    EXPECT_EQ(shown.height(), 100);
    EXPECT_NEAR(shown.width(), 178, 1) << "16:9 kept";
}

// The view form: a click on the picture opens the player from inside a
// detail view; a click beside the picture does nothing.
TEST_F(VideoTileTest, TheViewOpensThePlayerOnAClickOnThePicture) {
    Media media;
    media.id = QStringLiteral("v1");
    media.path = media.url = QDir(root()).filePath(QStringLiteral("clip.mp4"));
    media.locationThumbPath = localThumbnail({160, 90});
    auto* view = new VideoContainerWidget(videoNote(QStringLiteral("n1"), media));
    view->setFixedWidth(500);
    ASSERT_NE(ShowBasePage::show(m_window.get(), view), nullptr);
    flush();
    click(view, QPoint(400, 50));
    flush();
    EXPECT_EQ(dialogs(), 0);
    click(view, QPoint(40, 50));
    flush();
    EXPECT_EQ(dialogs(), 1);
}

}  // namespace
