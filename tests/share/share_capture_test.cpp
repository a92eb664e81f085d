// The picture of the marked area: its size, its parts by note type, and
// that it is taken only once the pictures in it have loaded.
#include "share_fixture.h"

#include "media/image_store.h"
#include "pages/content/widget/share_helper.h"
#include "pages/content_type_page/share/share_note_info.h"
#include "widget/build_text/build_text.h"
#include "widget/view_theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace test {
namespace {

// Every kind of note gives a picture three times the 375 px area wide and
// as tall as the area; a kind without a row shows only the banner.
TEST_F(ShareTest, ThePictureIsTheAreaAtThreePixelsPerPoint) {
    struct Case {
        const char* type;
        bool hasBody;
    };
    const Case cases[] = {{"text", true},  {"textAndImage", true}, {"voice", true}, {"audio", true},
                          {"file", true},  {"location", true},     {"", false},     {"somethingNew", false}};
    const int banner = SharePage::banner().height();
    ASSERT_EQ(SharePage::banner().width(), 1125) << "the banner is drawn at the picture's own scale";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ContentBean note = textNote(QStringLiteral("周五之前把报价单发给客户"));
        note.type = QString::fromLatin1(c.type);
        open(note);
        EXPECT_EQ(page->sheet()->objectName(), QStringLiteral("sheetKey_u1"));
        EXPECT_EQ(page->noteInfo()->bodyViews().isEmpty(), !c.hasBody);
        const std::optional<QByteArray> png = capture();
        ASSERT_TRUE(png.has_value());
        const QImage image = decode(*png);
        EXPECT_EQ(image.width(), 1125);
        EXPECT_EQ(image.height(), page->sheet()->height() * 3);
        if (!c.hasBody) { EXPECT_EQ(image.height(), banner) << "only the banner"; }
        else EXPECT_GT(image.height(), banner);
    }
}

// The banner's pixels are the picture's: at three pixels per layout pixel it
// is drawn at its own size where it sits, as sharp as the text above it.
TEST_F(ShareTest, TheBannerIsDrawnPixelForPixelInThePicture) {
    ViewTheme::apply(*qApp);
    openDialog(textNote(QStringLiteral("周五之前把报价单发给客户")));
    ASSERT_NE(page, nullptr);
    QWidget* bannerView = page->sheet()->findChild<QWidget*>(QStringLiteral("shareBanner"));
    ASSERT_NE(bannerView, nullptr);
    const std::optional<QByteArray> png = capture();
    ASSERT_TRUE(png.has_value());
    const QImage picture = decode(*png).convertToFormat(QImage::Format_RGB32);
    // The banner as it is on white, the picture's ground, one pixel of its
    // file to one pixel here.
    QImage own = SharePage::banner().toImage();
    own.setDevicePixelRatio(1);
    QImage banner(own.size(), QImage::Format_RGB32);
    banner.fill(Qt::white);
    {
        QPainter p(&banner);
        p.drawImage(0, 0, own);
    }
    const QPoint at = bannerView->mapTo(page->sheet(), QPoint()) * 3;
    ASSERT_LE(at.y() + banner.height(), picture.height());
    ASSERT_EQ(banner.width(), picture.width());
    int differing = 0;
    for (int y = 0; y < banner.height(); ++y)
        for (int x = 0; x < banner.width(); ++x) {
            const QRgb a = picture.pixel(at.x() + x, at.y() + y), b = banner.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > 2 || qAbs(qGreen(a) - qGreen(b)) > 2 || qAbs(qBlue(a) - qBlue(b)) > 2)
                ++differing;
        }
    EXPECT_EQ(differing, 0) << "of " << banner.width() * banner.height();
}

// In the real dialog the window's thin bar shows, and takes its room, only
// while the picture overflows: a short note has no empty strip beside it.
TEST_F(ShareTest, TheScrollBarAndItsRoomShowOnlyWhenThePictureOverflows) {
    ViewTheme::apply(*qApp);
    const struct {
        const char* what;
        int lines;
        bool overflows;
    } cases[] = {{"a short note", 1, false}, {"a long note", 80, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList lines;
        for (int i = 0; i < c.lines; ++i) lines << QStringLiteral("第%1行的内容").arg(i + 1);
        openDialog(textNote(lines.join(QLatin1Char('\n'))));
        ASSERT_NE(page, nullptr);
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("shareScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.overflows);
        EXPECT_EQ(scroll->viewport()->width(), SharePage::kAreaWidth) << "the picture is never covered or cut";
        EXPECT_EQ(scroll->width(), SharePage::kAreaWidth + (c.overflows ? 6 : 0));
        if (c.overflows) { EXPECT_EQ(scroll->verticalScrollBar()->width(), 6) << "the window's thin bar"; }
    }
}

TEST_F(ShareTest, TheTextIsReadOnlyAndAPausedNoteHidesItsPictures) {
    const QString path = writePicture(QStringLiteral("p.png"), Qt::red, {400, 400});
    ContentBean note = imageNote(path);
    open(note);
    ASSERT_NE(page->noteInfo()->textView(), nullptr);
    EXPECT_EQ(page->noteInfo()->bodyViews().size(), 2) << "text and grid";
    note.isParse = IsParse::parse;
    open(note);
    EXPECT_EQ(page->noteInfo()->bodyViews().size(), 1) << "an extraction under way hides the grid";
}

// Without the wait the grid would be captured empty: its picture is decoded
// on a later turn of the event loop.
TEST_F(ShareTest, TheCaptureWaitsForThePicturesToLoad) {
    const QString path = writePicture(QStringLiteral("p.png"), QColor(0xE0, 0x20, 0x20), {400, 400});
    open(imageNote(path));
    QWidget* grid = page->noteInfo()->bodyViews().last();
    const QPoint centre = grid->mapTo(page->sheet(), grid->rect().center());

    // As when the pictures come over the network: not there when the
    // button is pressed.
    ImageStore::instance().clear();
    QClipboard* board = QGuiApplication::clipboard();
    board->clear();
    bool finished = false;
    ShareHelper::copyImageToClipboard(page->sheet(), page, [&] { finished = true; });
    EXPECT_FALSE(finished) << "the picture is still loading";
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_TRUE(board->mimeData()->hasFormat(QStringLiteral("image/png")));
    const QImage image = decode(board->mimeData()->data(QStringLiteral("image/png")));
    const QColor pixel = image.pixelColor(centre * 3);
    EXPECT_GT(pixel.red(), 200);
    EXPECT_LT(pixel.green(), 60) << "the tile shows the picture, not an empty square";
}

TEST_F(ShareTest, AnAreaThatIsGoneGivesNoPicture) {
    open(textNote(QStringLiteral("x")));
    std::optional<QByteArray> out = QByteArray("unset");
    ShareHelper::captureUint8List(nullptr, [&](std::optional<QByteArray> bytes) { out = bytes; });
    EXPECT_FALSE(out.has_value());
}

}  // namespace
}  // namespace test
