#include "media_fixture.h"

#include "app/window_config.h"
#include "config/global.h"
#include "platform/mpv_player.h"
#include "platform/ui/mpv_video_widget.h"
#include "utils/event_bus.h"
#include "widget/common/show_base_page.h"
#include "widget/image_widget.h"
#include "widget/media/video_preview_mac_page.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>

using namespace test;

namespace {

class VideoPreviewTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        isDetailViewOpen = false;
        m_window->resize(960, 700);
        WindowConfig::setUseTimeReporter([this] { ++windowCloses; });
    }
    void TearDown() override {
        WindowConfig::setUseTimeReporter({});
        MediaTest::TearDown();
        while (DetailViewTracker::openCount() > 0) DetailViewTracker::closed();
        isDetailViewOpen = false;
    }

    ContentBean clipNote() {
        Media media;
        media.id = QStringLiteral("v1");
        media.path = writeClip(QDir(root()).filePath(QStringLiteral("clip.y4m")), {64, 36}, 24, 12);
        media.url = media.path;  // added on this device: not uploaded yet
        return videoNote(QStringLiteral("note-v"), media);
    }
    // Opens the dialog and waits until it started its source.
    VideoPreviewMacPage* openDialog(const ContentBean& note) {
        VideoPreviewMacPage* page = VideoPreviewMacPage::show(note, m_window.get());
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        EXPECT_EQ(page->player(), nullptr) << "the player is made after the first frame";
        EXPECT_TRUE(waitUntil([&] { return page->player() != nullptr; }));
        return page;
    }
    int openRoutes() const {
        int n = 0;
        for (QWidget* e : m_host->entries())
            if (e && e->objectName() == QLatin1String("videoPreviewRoute") && e->isVisible()) ++n;
        return n;
    }
    int windowCloses = 0;
};

// The dialog plays a local clip made on this device through the mpv
// player: the first frame reaches the video view, as wide as the window,
// 16:9, under the close button, with the control bar over its lower edge.
TEST_F(VideoPreviewTest, TheDialogPlaysALocalClipAndItsFirstFrameArrives) {
    VideoPreviewMacPage* page = openDialog(clipNote());
    ASSERT_TRUE(page && page->player());
    EXPECT_EQ(page->player()->source(), QDir(root()).filePath(QStringLiteral("clip.y4m")));
    ASSERT_TRUE(waitUntil([&] { return page->player()->framesDrawn() > 0; }, 10000));
    MpvVideoWidget* video = page->video();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width(), 960);
    EXPECT_EQ(video->height(), 960 * 9 / 16);
    EXPECT_GE(video->y(), VideoPreviewMacPage::kCloseSize);
    EXPECT_EQ(page->player()->frame().size(), video->size() * video->devicePixelRatioF());
    const QImage shown = video->grab().toImage();
    EXPECT_TRUE(nearColour(shown.pixelColor(shown.width() / 2, shown.height() / 3), clipRgb()));
    // The bar follows the player.
    ASSERT_TRUE(waitUntil([&] { return video->controls()->seekBar()->maximum() > 0; }, 10000));
    EXPECT_EQ(video->controls()->seekBar()->maximum(), 2000);
    EXPECT_TRUE(video->controls()->timeLabel()->text().endsWith(QStringLiteral(" / 00:02")));
    EXPECT_EQ(video->controls()->playButton()->glyph(), MpvBarButton::Glyph::pause);
    click(video->controls()->playButton());
    ASSERT_TRUE(waitUntil([&] { return page->player()->isPaused(); }));
    EXPECT_EQ(video->controls()->playButton()->glyph(), MpvBarButton::Glyph::play);
}

// While the dialog is open it counts as a detail view: a window close
// request closes the dialog, not the window; the next one closes the window.
TEST_F(VideoPreviewTest, AWindowCloseRequestClosesOnlyThePlayerFirst) {
    VideoPreviewMacPage* page = openDialog(clipNote());
    ASSERT_TRUE(page);
    QPointer<VideoPreviewMacPage> alive(page);
    EXPECT_TRUE(isDetailViewOpen);
    EXPECT_FALSE(WindowConfig::handleCloseRequest());
    flush();
    EXPECT_FALSE(alive) << "closeDialog closed the player";
    EXPECT_EQ(openRoutes(), 0);
    EXPECT_FALSE(isDetailViewOpen);
    EXPECT_EQ(windowCloses, 0);
    EXPECT_TRUE(WindowConfig::handleCloseRequest());
    EXPECT_EQ(windowCloses, 1);
}

// Closed from inside the note-info view, the player takes the detail-view
// flag and every "closeDialog" listener with it, the note-info view's too:
// a later close request closes the main window.
TEST_F(VideoPreviewTest, ClosingThePlayerClearsTheFlagAndEveryCloseListener) {
    auto* info = new QWidget;
    info->setFixedSize(300, 200);
    ASSERT_NE(ShowBasePage::show(m_window.get(), info), nullptr);
    EXPECT_EQ(eventBus().listenerCount(QStringLiteral("closeDialog")), 1);
    VideoPreviewMacPage* page = openDialog(clipNote());
    ASSERT_TRUE(page);
    EXPECT_EQ(eventBus().listenerCount(QStringLiteral("closeDialog")), 2);
    click(page->closeButton());
    flush();
    EXPECT_EQ(openRoutes(), 0);
    EXPECT_EQ(eventBus().listenerCount(QStringLiteral("closeDialog")), 0);
    EXPECT_FALSE(isDetailViewOpen);
    EXPECT_EQ(open<ShowBasePage>().size(), 1) << "the note-info view itself stays";
    EXPECT_TRUE(WindowConfig::handleCloseRequest());
    EXPECT_EQ(windowCloses, 1);
}

// Presses on the video and its bar are the player's; one outside closes
// the dialog, as does Escape.
TEST_F(VideoPreviewTest, APressOutsideTheVideoClosesTheDialogAndOneOnItDoesNot) {
    VideoPreviewMacPage* page = openDialog(clipNote());
    ASSERT_TRUE(page);
    QPointer<VideoPreviewMacPage> alive(page);
    click(page->video()->controls()->seekBar());
    click(page->video()->controls());
    click(page->video());
    flush();
    ASSERT_TRUE(alive);
    EXPECT_EQ(openRoutes(), 1);
    click(page, QPoint(20, page->video()->y() - 5));  // above the video, beside the close button
    flush();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(isDetailViewOpen);

    page = openDialog(clipNote());
    ASSERT_TRUE(page);
    alive = page;
    pressKey(OverlayRoute::of(page), Qt::Key_Escape);
    flush();
    EXPECT_FALSE(alive);
}

// The source is the url when it is a web link, else the path; a link with
// another scheme is refused: the dialog stays open with a black area.
TEST_F(VideoPreviewTest, ALinkWithAnotherSchemeIsRefusedAndTheAreaStaysBlack) {
    Media media;
    media.id = QStringLiteral("v2");
    media.path = QStringLiteral("user-1/video/a.mp4");
    media.url = QStringLiteral("rtmp://live.example.com/http/a.mp4");  // holds "http", is no web link
    const ContentBean note = videoNote(QStringLiteral("note-r"), media);
    EXPECT_EQ(VideoPreviewMacPage::sourceOf(note), media.url);
    Media remote = media;
    remote.url = QStringLiteral("https://cdn.example.com/a.mp4");
    EXPECT_EQ(VideoPreviewMacPage::sourceOf(videoNote(QStringLiteral("n"), remote)), remote.url);
    Media local = media;
    local.url = QStringLiteral("/home/u/a.mp4");
    EXPECT_EQ(VideoPreviewMacPage::sourceOf(videoNote(QStringLiteral("n"), local)), media.path);

    VideoPreviewMacPage* page = openDialog(note);
    ASSERT_TRUE(page && page->player());
    EXPECT_TRUE(page->player()->source().isEmpty()) << "nothing was handed to mpv";
    EXPECT_EQ(page->player()->framesDrawn(), 0);
    EXPECT_EQ(openRoutes(), 1) << "the dialog stays open";
    const QImage shown = page->video()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 3), QColor(Qt::black));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("warning:视频出错")}) << "the user is told";
    page->closeDialog();
    flush();

    // A source mpv takes but cannot play says so too, once it has tried.
    toasts.clear();
    Media broken = media;
    broken.path = QDir(root()).filePath(QStringLiteral("broken.mp4"));
    broken.url = broken.path;
    QFile junk(broken.path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    VideoPreviewMacPage* second = openDialog(videoNote(QStringLiteral("note-b"), broken));
    ASSERT_TRUE(second && second->player());
    EXPECT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }, 10000));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("warning:视频出错")});
}

// Full screen takes the view out of the dialog onto the whole screen and
// back; closing the dialog in full screen takes the view along.
TEST_F(VideoPreviewTest, FullScreenAndBack) {
    VideoPreviewMacPage* page = openDialog(clipNote());
    ASSERT_TRUE(page);
    MpvVideoWidget* video = page->video();
    const QRect placed = video->geometry();
    click(video->controls()->fullScreenButton());
    EXPECT_TRUE(video->isFullScreen());
    EXPECT_TRUE(video->isWindow());
    EXPECT_EQ(video->controls()->fullScreenButton()->glyph(), MpvBarButton::Glyph::leaveFullScreen);
    pressKey(video, Qt::Key_Escape);
    EXPECT_FALSE(video->isFullScreen());
    EXPECT_EQ(video->parentWidget(), page);
    EXPECT_EQ(video->geometry(), placed);
    QPointer<MpvVideoWidget> view(video);
    click(video->controls()->fullScreenButton());
    page->closeDialog();
    flush();
    EXPECT_FALSE(view) << "no window is left behind";
}

TEST(MpvControlBarTest, TimesReadAsMinutesAndSecondsAndHoursFromAnHourOn) {
    EXPECT_EQ(MpvControlBar::formatTime(0), QStringLiteral("00:00"));
    EXPECT_EQ(MpvControlBar::formatTime(65.9), QStringLiteral("01:05"));
    EXPECT_EQ(MpvControlBar::formatTime(3600 + 62), QStringLiteral("1:01:02"));
    EXPECT_EQ(MpvControlBar::formatTime(-3), QStringLiteral("00:00"));
    EXPECT_EQ(MpvControlBar::formatTime(std::nan("")), QStringLiteral("00:00"));
}

}  // namespace
