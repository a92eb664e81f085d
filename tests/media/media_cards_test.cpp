/*
 * Drives the video and file tiles painted on the cards of the notes list, from a mouse event on
 * the viewport to the player or file it opens. Notes are stored and listed first, their listed
 * copies are then replaced by prepared video and file notes, and only after show() can a tile's
 * place be asked for. Reports, toasts and desktop calls end up in lists of the fixture, while
 * downloads go to a local server through a replaced signer. The screenshot test runs only when its
 * output folder is given.
 */
#include "media_fixture.h"
#include "notes_list_fixture.h"
#include "transport_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "oss/signed_url.h"
#include "pages/content/widget/card/card_media_tiles.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "platform/file_opener.h"
#include "platform/mpv_player.h"
#include "platform/mpv_video_thumbnailer.h"
#include "platform/ui/mpv_video_widget.h"
#include "point/send_point_manager.h"
#include "utils/event_bus.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/media/file_container_widget.h"
#include "widget/media/video_container_widget.h"
#include "widget/media/video_preview_mac_page.h"
#include "widget/overlay_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

using namespace test;

namespace {

// The video and file tiles on the painted cards of the notes list.
class MediaCardsTest : public NotesListTest {
protected:
    void SetUp() override {
        NotesListTest::SetUp();
        // The hooks set here capture `this` and are kept outside the fixture, so TearDown has to
        // replace each of them before the fixture is destroyed.
        SendPointManager::setHttpGet([this](const QString& path) { usage << path; });
        ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& text) { toasts << text; });
        FileOpener::Desktop desktop;
        desktop.openUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        // Shares the list with openUrl; the entries differ in form, a plain path here and a URL
        // there.
        desktop.showItem = [this](const QString& path) {
            opened << path;
            return true;
        };
        FileOpener::setDesktop(desktop);
    }
    void TearDown() override {
        // Open players are closed while their window still exists. findPages() returns its own
        // list, so a page that goes away does not disturb the loop.
        for (VideoPreviewMacPage* page : findPages()) page->closeDialog();
        window.reset();
        // Lets work left over from the closed window run while the hooks and the server are still
        // there.
        settle();
        FileOpener::setDesktop({});
        SignedUrl::setSigner({});
        SendPointManager::setHttpGet(nullptr);
        ToastUtil::setPresenter({});
        server.reset();
        // The environment belongs to the whole process, so the addresses of this server must not
        // reach the next test.
        for (const char* name : {"PARVOK_HTTP_BASE", "PARVOK_WS_URL", "PARVOK_OSS_HOST"}) qunsetenv(name);
        NotesListTest::TearDown();
    }
    QList<VideoPreviewMacPage*> findPages() const {
        // Before show() has been called there is no window, and so there are no pages.
        return window ? window->findChildren<VideoPreviewMacPage*>() : QList<VideoPreviewMacPage*>();
    }
    void startServer() {
        server = startServerForClient();
        // A failure returns from this helper only, not from the test that called it.
        ASSERT_TRUE(server);
        const QString store = server->storeBase();
        // Holds a copy of the store's address and answers within the call. The path u1/file/guide
        // turns into a link ending in /files/u1/file/guide, the place where putBlob() serves the
        // blob of that name.
        SignedUrl::setSigner([store](const QString& path, QObject*, Completion<QString> done) {
            done(store + QStringLiteral("/files/") + path);
        });
    }
    ContentList& show(int width, int height) {
        list = showListIn(window, width, height);
        return *list;
    }
    // Lists notes first..last with the given forms.
    void listNotes(int first, int last, const QHash<QString, ContentBean>& forms) {
        storeNotes(first, last);
        page->refreshPage();
        // The form replaces the whole listed note, so it has to carry the same uniqueId or
        // indexOf() would no longer find the row. Notes without a form report `false` and stay as
        // they are.
        page->changeListedNotes([&](ContentBean& n) {
            const auto it = forms.find(n.uniqueId);
            if (it == forms.end()) return false;
            n = *it;
            return true;
        });
        settle();
    }
    QModelIndex indexOf(int n) const { return list->noteModel()->index(list->noteModel()->rowOf(key(n))); }
    // The rectangle is laid out from the row's visual rectangle, so it is in viewport coordinates
    // and can be passed to mouse() directly. It holds for the current layout only: ask again after
    // a resize or scroll.
    QRect tileOf(int n) const {
        const QModelIndex index = indexOf(n);
        return list->noteDelegate()->geometry(index, list->visualRect(index)).tile;
    }
    void mouse(QEvent::Type type, QPoint at) {
        // Qt reports the buttons still held after the event, so a release has none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        // Sent directly, so the viewport has handled the event when this returns.
        QCoreApplication::sendEvent(list->viewport(), &event);
    }
    void click(QPoint at) {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        settle();
    }
    QString home() const { return root() + QStringLiteral("/tessik/u1"); }
    QString thumbnailOf(const QString& clip) {
        MpvVideoThumbnailer thumbnailer;
        const QString jpeg = clip + QStringLiteral(".jpg");
        // Stays empty until the thumbnailer answers. No answer within ten seconds and a reported
        // failure both make the function return an empty path.
        std::optional<bool> ok;
        QObject context;
        thumbnailer.writeFirstFrame(clip, jpeg, &context, [&](bool done) { ok = done; });
        EXPECT_TRUE(waitUntil([&] { return ok.has_value(); }, 10000));
        return ok.value_or(false) ? jpeg : QString();
    }
    ContentBean videoNote(int n, const QString& text = {}) {
        // Without text the note is a plain video and its content is cleared to match; with text
        // the type says that it has both.
        ContentBean b = note(n, text, text.isEmpty() ? QStringLiteral("video") : QStringLiteral("textAndVideo"));
        if (text.isEmpty()) b.content.clear();
        Media m;
        m.id = QStringLiteral("v%1").arg(n);
        m.path = m.url = writeBarsClip(QDir(root()).filePath(QStringLiteral("clip%1.y4m").arg(n)), {320, 180}, 24, 12,
                                       kBars);
        // Made from the clip itself, so the card has a local picture to paint and needs no server
        // for it.
        m.locationThumbPath = thumbnailOf(m.path);
        b.attachment = {m};
        b.isUploadSuccess = UploadStatusType::uploadSuccess;
        return b;
    }
    ContentBean fileNote(int n, const QString& name, const QString& path) {
        ContentBean b = note(n, {}, QStringLiteral("file"));
        b.content.clear();
        Media m;
        m.id = QStringLiteral("f%1").arg(n);
        m.name = name;
        m.path = path;
        // The link leads to another host than the test server, so a download has to go by `path`
        // and the signer to find the blob.
        m.url = QStringLiteral("https://cdn.example.com/") + path;
        b.attachment = {m};
        b.isUploadSuccess = UploadStatusType::uploadSuccess;
        return b;
    }

    // Seven bars: grey, yellow, cyan, green, magenta, red, blue.
    inline static const QList<ClipColour> kBars{{150, 128, 128}, {210, 16, 146},  {170, 166, 16}, {145, 54, 34},
                                                {106, 202, 222}, {81, 90, 240},   {41, 240, 110}};

    std::unique_ptr<QWidget> window;
    // Set by show(); the helpers that look up rows or send mouse events use it without a check.
    ContentList* list = nullptr;
    std::unique_ptr<DevServer> server;
    QStringList usage, toasts, opened;
};

// A click on the video's picture opens the player; a click on the file
// card downloads the file from the object store, the notes page stores the
// note's new download state, and the file is opened.
TEST_F(MediaCardsTest, ClicksOnThePaintedTilesOpenThePlayerAndTheFile) {
    startServer();
    // The name equals the path of the file note below, which is how the signed link finds these
    // bytes.
    server->putBlob(QStringLiteral("u1/file/guide"), QByteArray("guide bytes"));
    listNotes(201, 202, {{key(202), videoNote(202)}, {key(201), fileNote(201, QStringLiteral("guide.pdf"), QStringLiteral("u1/file/guide"))}});
    show(600, 700);
    const QRect video = tileOf(202), file = tileOf(201);
    ASSERT_FALSE(video.isEmpty());
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(video.height(), VideoTile::kHeight);

    // The hand pointer over the picture only.
    mouse(QEvent::MouseMove, video.topLeft() + QPoint(40, 50));
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // The tile is wider than the picture in it: x = 40 is on the picture, while 20 px from the
    // right edge is beside it at the same height.
    mouse(QEvent::MouseMove, video.topLeft() + QPoint(video.width() - 20, 50));
    EXPECT_NE(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    click(video.topLeft() + QPoint(video.width() - 20, 50));
    EXPECT_TRUE(findPages().isEmpty()) << "beside the picture";
    clock.clock.advance(1000);  // no double click
    click(video.topLeft() + QPoint(40, 50));
    ASSERT_EQ(findPages().size(), 1);
    findPages().first()->closeDialog();
    settle();

    clock.clock.advance(1000);
    click(file.center());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // The copy is kept in a folder named after the media id and takes the attachment's name,
    // guide.pdf, not the name of the blob.
    const QString copy = home() + QStringLiteral("/file/f201/guide.pdf");
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(copy).toString()});
    // The new state has to arrive in two places, the listed note and the database row, so both are
    // read. An unset value counts as 0, not downloaded.
    const ContentBean* listed = list->noteModel()->noteAt(indexOf(201).row());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->isDownloadSuccess.value_or(0), 1);
    const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, {{QStringLiteral("unique_id"), key(201)}});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(ContentBean::fromJson(rows.first()).isDownloadSuccess.value_or(0), 1) << "the row keeps the new state";
}

// With PARVOK_SCREENSHOT_DIR set: a video card, file cards (one being
// uploaded) and the player dialog playing a clip.
TEST_F(MediaCardsTest, ScreenshotsOfTheVideoAndFileCardsAndThePlayer) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    ContentBean uploading = fileNote(211, QStringLiteral("2024年度项目总结与下一年工作计划（定稿）.pdf"), QStringLiteral("u1/file/a"));
    uploading.isUploadSuccess = UploadStatusType::uploading;
    listNotes(210, 213,
         {{key(213), videoNote(213, QStringLiteral("周末去海边拍的视频 #旅行"))},
          {key(212), fileNote(212, QStringLiteral("会议纪要.docx"), QStringLiteral("u1/file/b"))},
          {key(211), uploading},
          {key(210), fileNote(210, QStringLiteral("backup.tar.gz"), QStringLiteral("u1/file/c"))}});
    show(640, 900);
    // The cards are painted once, so their tiles exist and follow the bus.
    list->viewport()->repaint();
    // The event's name starts with the note's unique id, so it addresses the card of note 211
    // alone.
    eventBus().emit(key(211) + QStringLiteral("_upload_progress_id"), 0.45);
    settle();
    const auto bottomOf = [&](int n) {
        const QModelIndex index = indexOf(n);
        // QRect::bottom() is the last row inside the rectangle; adding 1 makes bottom minus top
        // the full height.
        return list->visualRect(index).bottom() + 1;
    };
    const auto topOf = [&](int n) { return list->visualRect(indexOf(n)).top(); };
    list->grab(QRect(0, topOf(213), list->width(), bottomOf(213) - topOf(213))).save(QDir(dir).filePath(QStringLiteral("video-card.png")));
    // The newest note stands lowest.
    list->grab(QRect(0, topOf(210), list->width(), bottomOf(212) - topOf(210))).save(QDir(dir).filePath(QStringLiteral("file-card.png")));

    window->resize(1000, 720);
    settle();
    VideoPreviewMacPage* page = VideoPreviewMacPage::show(videoNote(214), list);
    ASSERT_NE(page, nullptr);
    // Waits for a drawn frame, since the player has no picture to show before that.
    ASSERT_TRUE(waitUntil([&] { return page->player() && page->player()->framesDrawn() > 0; }, 10000));
    // Paused before the seek so that playback does not move on from the chosen second while the
    // picture is taken.
    page->player()->setPaused(true);
    page->player()->seek(1.0);
    // The time label shows when the seek has taken effect; a grab before that could catch an
    // earlier position.
    ASSERT_TRUE(waitUntil([&] {
        return page->video()->controls()->timeLabel()->text() == QStringLiteral("00:01 / 00:02");
    }));
    settle();
    window->grab().save(QDir(dir).filePath(QStringLiteral("video-player.png")));
}

}  // namespace
