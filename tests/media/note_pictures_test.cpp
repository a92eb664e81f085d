// Synced pictures and videos where a note is edited in place and where it
// is shown read-only (the note-info view): thumbnails from the object
// store, a click that opens the preview or the player, and a click on a
// failed thumbnail that loads it again.
#include "media_fixture.h"

#include "dev_store.h"
#include "media/image_store.h"
#include "pages/content/widget/card/show_note_info.h"
#include "pages/content/widget/edit_content/edit_content.h"
#include "pages/content/widget/edit_content/edit_content_strip.h"
#include "utils/debouncer_fun_ext.h"
#include "widget/common/show_base_page.h"
#include "widget/media/build_content_image.h"
#include "widget/media/media_image.h"
#include "widget/media/video_preview_mac_page.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace test;

namespace {

// Media reach the widgets through the development server: uploaded() puts the bytes there, the
// widget under test asks for them, and storeAsked() reads back which requests arrived. ImageStore
// and the BuildContentImage opener are shared by the whole process, so SetUp and TearDown both
// reset them.
class NotePicturesTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // A thumbnail still cached from another test would be shown without a request, and the
        // request lists compared below would come up short.
        ImageStore::instance().clear();
        DebouncerFunExt::reset();
        BuildContentImage::resetForTest();
        startServer();
        m_window->resize(1000, 800);
    }
    void TearDown() override {
        // The opener a test installs captures that test's locals by reference. They are gone by
        // now, so the opener has to go too.
        BuildContentImage::setOpener({});
        ImageStore::instance().clear();
        MediaTest::TearDown();
    }
    // One solid colour lets a test recognise the picture from a single pixel, whatever size it was
    // scaled to.
    static QByteArray pngOf(QColor colour, QSize size = {80, 60}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // An uploaded attachment whose object the store holds (or not, without bytes).
    Media uploaded(const QString& id, const QString& folder, const QByteArray& bytes = {}) const {
        Media m;
        m.id = id;
        // The same path is the blob's key and the tail of its link: p1 in folder image gives
        // user-1/image/p1, requested as /files/user-1/image/p1.
        m.path = QStringLiteral("user-1/") + folder + QLatin1Char('/') + id;
        m.url = server->storeBase() + QStringLiteral("/files/") + m.path;
        // Without bytes the media looks uploaded all the same, but requests for it fail until a
        // test calls putBlob() with its path.
        if (!bytes.isEmpty()) server->putBlob(m.path, bytes);
        return m;
    }
    // Matches by substring and keeps the order of arrival, query string included. Ids within one
    // test must therefore not contain each other.
    QStringList storeAsked(const QString& part) const {
        QStringList out;
        for (const DevStore::Received& r : server->store().received(QStringLiteral("store")))
            if (r.path.contains(part)) out << r.path;
        return out;
    }
    EditContent* edit(const ContentBean& note) {
        // The view is a child of m_window, which deletes it unless the test does so first.
        auto* view = new EditContent(note, [] {}, EditContent::listRow(note), m_window.get());
        view->setGeometry(0, 0, 700, view->sizeHint().height());
        view->show();
        flush();
        return view;
    }
    // Null means either that there is no such tile or that the tile holds no MediaImage.
    static MediaImage* imageOf(EditContent* view, int tile) {
        QWidget* t = view->strip()->tile(tile);
        return t ? t->findChild<MediaImage*>() : nullptr;
    }
    static QColor centreOf(QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2); }
};

// A synced picture is drawn from the store in the strip's picture box; a
// video note's entry asks for a frame of its video and a click on it opens
// the player.
TEST_F(NotePicturesTest, TheInPlaceEditorDrawsSyncedPicturesAndPlaysASyncedVideo) {
    ContentBean picture = videoNote(QStringLiteral("n-pic"), uploaded(QStringLiteral("p1"), QStringLiteral("image"),
                                                                      pngOf(Qt::blue)),
                                    QStringLiteral("image"));
    EditContent* pictures = edit(picture);
    ASSERT_EQ(pictures->strip()->tileCount(), 1);
    MediaImage* image = imageOf(pictures, 0);
    ASSERT_NE(image, nullptr) << "an uploaded entry is drawn through the store";
    // Loading is asynchronous. The pixel and the request list below mean nothing before it ends,
    // hence the assertion that stops the test.
    ASSERT_TRUE(waitUntil([&] { return image->isLoaded(); }));
    EXPECT_EQ(image->size(), QSize(EditContentStrip::kPicture, EditContentStrip::kPicture));
    EXPECT_TRUE(nearColour(centreOf(image), Qt::blue)) << centreOf(image).name().toStdString();
    // Comparing the whole list checks the 200-pixel resize and also that the picture was asked for
    // just once.
    EXPECT_EQ(storeAsked(QStringLiteral("p1")),
              QStringList{QStringLiteral("/files/user-1/image/p1?x-oss-process=image/resize,w_200")});
    // Both editors sit at the window's origin, so the first one makes room for the second.
    delete pictures;

    // The store answers a video's snapshot with a picture.
    const ContentBean video =
        videoNote(QStringLiteral("n-video"), uploaded(QStringLiteral("v1"), QStringLiteral("video"), pngOf(Qt::red)));
    EditContent* videos = edit(video);
    ASSERT_EQ(videos->strip()->tileCount(), 1);
    ASSERT_NE(imageOf(videos, 0), nullptr);
    // The image is looked up again on each poll, so no pointer is kept across a rebuild of the
    // strip.
    ASSERT_TRUE(waitUntil([&] { return imageOf(videos, 0)->isLoaded(); }));
    EXPECT_EQ(storeAsked(QStringLiteral("v1")),
              QStringList{QStringLiteral("/files/user-1/video/v1?x-oss-process=video/snapshot,t_1000,m_fast,ar_auto")});
    QWidget* tile = videos->strip()->tile(0);
    // QTest delivers the click straight to the tile, in the tile's own coordinates, whatever child
    // is drawn at that point.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 30));
    flush();
    // All players are collected, not just the first found, so a click that opened two would fail.
    const QList<VideoPreviewMacPage*> players = m_window->findChildren<VideoPreviewMacPage*>();
    ASSERT_EQ(players.size(), 1) << "the tile opens the player";
    players.first()->closeDialog();
    flush();
}

// In the note-info view a picture opens the preview, and a picture whose
// thumbnail failed loads again on a click (and opens nothing).
TEST_F(NotePicturesTest, TheNoteInfoViewOpensThePreviewAndReloadsAFailedThumbnail) {
    QList<int> previews;
    // Stands in for the preview window and records the index of each opening. It calls done, when
    // there is one, so the caller sees the opening as finished.
    BuildContentImage::setOpener([&](const QString&, const QJsonArray&, int index, Completion<> done) {
        previews << index;
        if (done) done();
    });
    const Media good = uploaded(QStringLiteral("g1.png"), QStringLiteral("image"), pngOf(Qt::darkGreen));
    const Media late = uploaded(QStringLiteral("g2.png"), QStringLiteral("image"));  // not in the store yet
    ContentBean note = videoNote(QStringLiteral("n-info"), good, QStringLiteral("image"));
    // The order of attachments gives the tile numbers: good is tile 0, late is tile 1.
    note.attachment << late;
    note.status = 1;
    ShowBasePage* frame = ShowNoteInfo::show(m_window.get(), note);
    ASSERT_NE(frame, nullptr);
    flush();
    ShowNoteInfo* info = m_window->findChild<ShowNoteInfo*>();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->bodyViews().size(), 1);
    // One widget draws both pictures, so there are no child widgets to click. The tests aim at the
    // rectangles tileRect() gives for each index.
    QWidget* grid = info->bodyViews().first();
    const QRect first = BuildContentImage::tileRect(grid->rect(), 0);
    const QRect second = BuildContentImage::tileRect(grid->rect(), 1);
    // Reads the shared store directly. The key holds the width as well as the id, so 200 must
    // match the width the view asks for.
    const auto state = [](const Media& m) { return ImageStore::instance().state(ImageStore::thumbnailKey(m.id, 200)); };
    // Both must settle first: the next click is only a retry once late has really failed.
    ASSERT_TRUE(waitUntil([&] { return state(good) == ImageStore::State::loaded && state(late) == ImageStore::State::failed; }));

    QTest::mouseClick(grid, Qt::LeftButton, {}, second.center());
    flush();
    EXPECT_TRUE(previews.isEmpty()) << "a failed picture opens nothing";
    // One request from the first drawing and one from the click. The state was already failed
    // before the click, so this count has to be awaited before the state is checked again.
    EXPECT_TRUE(waitUntil([&] { return storeAsked(QStringLiteral("g2")).size() == 2; })) << "asked again";
    ASSERT_TRUE(waitUntil([&] { return state(late) == ImageStore::State::failed; }));

    // Stored only after the second failure, so that the retry before it cannot find the picture by
    // chance.
    server->putBlob(late.path, pngOf(Qt::magenta));
    QTest::mouseClick(grid, Qt::LeftButton, {}, second.center());
    ASSERT_TRUE(waitUntil([&] { return state(late) == ImageStore::State::loaded; }));
    // Grabbing the grid shows that the new thumbnail is painted, not merely held in the store.
    EXPECT_TRUE(nearColour(grid->grab().toImage().pixelColor(second.center()), Qt::magenta));

    QTest::mouseClick(grid, Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(waitUntil([&] { return !previews.isEmpty(); }));
    // The single 0 gives the index of good and also confirms that neither click on late opened
    // anything.
    EXPECT_EQ(previews, QList<int>{0});
}

}  // namespace
