// The picture grid inside the painted note cards: real thumbnails, a click
// on a picture opens the preview (and is no half of a double click), the
// pointer over a picture, and, with PARVOK_SCREENSHOT_DIR set, a screenshot
// of picture cards.
#include "notes_list_fixture.h"

#include "note_test_data.h"

#include "../notes_views/card_expectations.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/card/card_actions.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_delegate.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "utils/debouncer_fun_ext.h"
#include "media/image_store.h"
#include "utils/path_helper.h"
#include "oss/signed_url.h"
#include "widget/menu/contextual_menu_area.h"
#include "widget/media/build_content_image.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QDir>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Each test stores notes whose pictures are real files on disk, shows them in a ContentList inside
// its own window, and sends mouse events straight to the list's viewport. Expected positions come
// from the delegate's own geometry, so the tests follow the layout instead of fixed coordinates.
// Call store() and show() before tile(), which needs both the row and the laid-out list.
class CardPicturesTest : public test::NotesListTest {
protected:
    void SetUp() override {
        NotesListTest::SetUp();
        // The image store, the debouncer, the opener, the signer and hoverCopyType live outside
        // the fixture, so a value left by one test would reach the next.
        ImageStore::instance().clear();
        DebouncerFunExt::reset();
        BuildContentImage::resetForTest();
        // This signer answers before it returns and only puts a fixed prefix before the path,
        // which lets a test recognise a link that went through signing.
        SignedUrl::setSigner([](const QString& path, QObject*, Completion<QString> done) {
            done(QStringLiteral("https://signed.test/") + path);
        });
        hoverCopyType = std::nullopt;
    }
    void TearDown() override {
        // The window goes first: it owns the list, whose actions can hold pointers into this
        // fixture, and the list must be gone before the base class tears down what it was built
        // on.
        window.reset();
        SignedUrl::setSigner(nullptr);
        BuildContentImage::setOpener({});
        ImageStore::instance().clear();
        hoverCopyType = std::nullopt;
        NotesListTest::TearDown();
    }

    QString writePicture(const QString& name, QColor color, QSize size) {
        const QString dir = PathHelper::instance().getHomePath() + QStringLiteral("/image");
        QDir().mkpath(dir);
        // The landscape with a second, darker hill.
        QImage image = test::landscape(color, size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color.darker(180));
        // The ellipse is as large as the image but shifted right and down, so it is cut off at
        // both edges. For 640x480 it starts at (213, 336), leaving the top left corner untouched.
        p.drawEllipse(QRect(size.width() / 3, size.height() * 7 / 10, size.width(), size.height()));
        p.end();
        const QString path = dir + QLatin1Char('/') + name;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    ContentBean pictureNote(int n, const QString& type, const QString& text, int pictures) {
        ContentBean b = note(n, text, type);
        // A picture-only note must have no content at all, whatever note() puts there for an empty
        // text.
        if (text.isEmpty()) b.content.clear();
        static const QColor colours[] = {QColor(0x5B, 0x8F, 0xF9), QColor(0x61, 0xDD, 0xAA), QColor(0xF6, 0xBD, 0x16),
                                         QColor(0xE8, 0x68, 0x4A), QColor(0x6D, 0xC8, 0xEC), QColor(0x94, 0x5F, 0xB9)};
        static const QSize sizes[] = {{640, 480}, {480, 640}, {800, 400}, {500, 500}, {300, 600}, {900, 600}};
        // Colour and size both use (n + i) % 6, so neighbouring pictures of a note differ in both
        // and a mix-up shows. Picture 1 of note 1 takes entry 2, which is 800x400; a ninth picture
        // starts repeating entries.
        for (int i = 0; i < pictures; ++i) {
            Media m;
            m.id = QStringLiteral("%1-p%2").arg(key(n)).arg(i);
            m.path = m.url = writePicture(m.id + QStringLiteral(".png"), colours[(n + i) % 6], sizes[(n + i) % 6]);
            b.attachment << m;
        }
        return b;
    }
    void store(const QList<ContentBean>& notes) {
        // A failed insert leaves only this helper, before the refresh; the calling test carries
        // on.
        for (ContentBean b : notes) ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, b.toDBJson()));
        page->refreshPage();
    }
    // A second call destroys the previous window together with its list, so references returned
    // earlier become invalid. Events are settled before returning so that geometry can be read at
    // once.
    ContentList& show(CardActions actions, int width = 640, int height = 700) {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        list = new ContentList(page, listVm, {}, window.get());
        column->addWidget(list);
        list->setCardActions(std::move(actions));
        window->resize(width, height);
        window->show();
        settle();
        return *list;
    }
    CardActions recordingActions() {
        CardActions a = test::expectedActions(&dispatched);
        // Replaces only the preview action, recording note id and picture index; the other actions
        // still report to dispatched.
        a.imagePreview = [this](const ContentBean& n, int index) { previews << qMakePair(n.id, index); };
        return a;
    }
    QModelIndex indexOf(int n) const { return list->noteModel()->index(list->noteModel()->rowOf(key(n))); }
    // Gives the rectangle of a picture, counted from 0, in viewport coordinates. It is worked out
    // afresh on each call, so don't keep the result across a scroll or relayout.
    QRect tile(int n, int picture) const {
        const QModelIndex index = indexOf(n);
        const CustomCard::Geometry g = list->noteDelegate()->geometry(index, list->visualRect(index));
        EXPECT_EQ(g.parts.tile, CardTile::imageGrid);
        return BuildContentImage::tileRect(g.tile, picture);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        // Qt reports in buttons() what is held after the event, so a release has none left, while
        // a press includes its own button. Moves are sent as plain hovering, without a drag.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &event);
    }
    void click(QPoint at) {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        settle();
    }
    // Polls until each attachment's thumbnail is loaded. One that never loads keeps the condition
    // false, so callers must check the result.
    bool thumbnailsArrived(const QList<ContentBean>& notes) {
        return test::waitUntil([&] {
            for (const ContentBean& b : notes)
                for (const Media& m : b.attachment)
                    if (ImageStore::instance().state(ImageStore::thumbnailKey(m.id, 200)) != ImageStore::State::loaded)
                        return false;
            return true;
        });
    }

    std::unique_ptr<QWidget> window;
    // Owned by window through Qt's parent link, so it dangles once the window is reset.
    ContentList* list = nullptr;
    QList<test::Dispatched> dispatched;
    QList<QPair<QString, int>> previews;
};

TEST_F(CardPicturesTest, APictureTakesItsClickForThePreviewAndIsNoHalfOfADoubleClick) {
    const ContentBean pictures = pictureNote(1, QStringLiteral("textAndImage"), QStringLiteral("四张图片"), 4);
    store({pictures});
    show(recordingActions());
    click(tile(1, 2).center());
    EXPECT_EQ(previews, (QList<QPair<QString, int>>{{key(1), 2}}));

    // topRight() is the last pixel column inside the tile, so adding 4 lands in the gap beside it,
    // 50 pixels down from the top edge.
    click(tile(1, 0).topRight() + QPoint(4, 50));  // between two pictures
    EXPECT_EQ(previews.size(), 1);

    // Two quick clicks on a picture of an editable note: two clicks, no edit.
    click(tile(1, 3).center());
    // Moves the test clock instead of sleeping, keeping the two clicks close together. Both must
    // count, taking previews from 1 to 3.
    clock.clock.advance(100);
    click(tile(1, 3).center());
    EXPECT_EQ(previews.size(), 3);
    EXPECT_TRUE(dispatched.isEmpty());

    // A press on one picture released on another is no click.
    mouse(QEvent::MouseButtonPress, tile(1, 0).center());
    mouse(QEvent::MouseButtonRelease, tile(1, 1).center());
    EXPECT_EQ(previews.size(), 3);

    // Over a picture the pointer is a hand and a copy takes the picture.
    QMouseEvent move(QEvent::MouseMove, QPointF(tile(1, 1).center()), QPointF(), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(hoverCopyType, CopyType::image);
}

// A right click on a picture and "复制" from the card's menu put that
// picture on the clipboard as one item named "block_collect.png".
TEST_F(CardPicturesTest, ACopiedPictureIsAClipboardItemNamedBlockCollect) {
    const ContentBean pictures = pictureNote(1, QStringLiteral("image"), {}, 2);
    store({pictures});
    show(CardActions::defaults(listVm));
    const QPoint second = tile(1, 1).center();
    // The hover has to come before the right click, because moving over a picture is what sets
    // hoverCopyType to image.
    mouse(QEvent::MouseMove, second, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, second, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, second, Qt::RightButton);
    settle();
    QMenu* menu = list->contextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* copy = nullptr;
    // The entry is found by its visible label, so renaming it in the menu makes the assertion
    // below fail.
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("复制")) copy = a;
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    menu->hide();
    settle();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    ASSERT_EQ(mime->urls().size(), 1);
    const QString named = mime->urls().first().toLocalFile();
    EXPECT_EQ(QFileInfo(named).fileName(), QStringLiteral("block_collect.png"));
    const QImage onBoard = QImage(named);
    const QImage original(pictures.attachment[1].path);
    ASSERT_FALSE(onBoard.isNull());
    // The size tells the two pictures apart: the second is 800x400, the first 480x640. The pixel
    // at (10, 10) then compares colour, well away from the darker hill.
    EXPECT_EQ(onBoard.size(), original.size());
    EXPECT_EQ(onBoard.pixelColor(10, 10), original.pixelColor(10, 10));
    // The clipboard must also offer the picture as PNG bytes, for programs that don't take file
    // URLs.
    EXPECT_EQ(QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG").size(), original.size());
}

TEST_F(CardPicturesTest, TheCardsOwnActionsOpenThePreviewOnTheGalleryOfLiveNotes) {
    const ContentBean older = pictureNote(1, QStringLiteral("image"), {}, 2);
    const ContentBean newer = pictureNote(2, QStringLiteral("image"), {}, 3);
    store({older, newer});
    QList<int> opened;
    QJsonArray gallery;
    // The opener stands in for the real preview and captures locals of this test by reference, so
    // it is valid only while the test body runs; TearDown removes it.
    BuildContentImage::setOpener([&](const QString& link, const QJsonArray& g, int index, Completion<> done) {
        EXPECT_TRUE(link.startsWith(QStringLiteral("https://signed.test/")));
        gallery = g;
        opened << index;
        if (done) done();
    });
    CardActions actions = CardActions::defaults(listVm);
    ASSERT_TRUE(actions.imagePreview);
    show(actions);
    click(tile(2, 1).center());
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    // The gallery runs across notes, oldest first: the older note fills positions 0 and 1, the
    // newer one 2 to 4, so its picture 1 is at 2 + 1 = 3.
    EXPECT_EQ(opened, QList<int>{3}) << "after the older note's two pictures";
    EXPECT_EQ(gallery.size(), 5);
}

TEST_F(CardPicturesTest, ScreenshotOfPictureCards) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    QList<ContentBean> notes{
        pictureNote(1, QStringLiteral("image"), {}, 1),
        pictureNote(2, QStringLiteral("textAndImage"), QStringLiteral("周末去公园拍的四张照片"), 4),
        pictureNote(3, QStringLiteral("image"), {}, 9)};
    // The old createTime is read before either field is overwritten, so notes keep their order and
    // end up spaced from a fixed base. An unset time counts as 0 and lands on the base itself.
    for (ContentBean& b : notes) b.createTime = b.updateTime = 1'765'800'000 + b.createTime.value_or(0) * 3'700;
    store(notes);
    show(recordingActions(), 640, 900);
    list->scrollToNewest();
    // Grabbing earlier could catch cards whose thumbnails are still loading; the settle that
    // follows lets the loaded ones be painted.
    ASSERT_TRUE(thumbnailsArrived(notes));
    settle();
    const QModelIndex newest = list->noteModel()->index(list->noteModel()->rowCount() - 1);
    // bottom() is the last row of pixels inside the rectangle, hence the + 1. With a first card at
    // 120 and a newest bottom of 859, used is 860 and the shot is 740 high, without the empty
    // space around the cards.
    const int used = qMin(list->viewport()->height(), list->visualRect(newest).bottom() + 1);
    // When the cards don't all fit, the first one starts above the viewport at a negative top, and
    // the shot then begins at 0.
    const int top = qMax(0, list->visualRect(list->noteModel()->index(0)).top());
    list->grab(QRect(0, top, list->width(), used - top)).save(QDir(dir).filePath(QStringLiteral("cards-pictures.png")));
}

}  // namespace
