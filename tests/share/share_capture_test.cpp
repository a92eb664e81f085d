// The picture of the marked area: its size, its parts by note type, and
// that it is taken only once the pictures in it have loaded.
#include "share_fixture.h"

#include "pages/content_type_page/share/share_helper.h"
#include "pages/content_type_page/share/share_note_info.h"
#include "utils/media/image_store.h"
#include "widget/build_text/build_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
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
        if (!c.hasBody) EXPECT_EQ(image.height(), banner) << "only the banner";
        else EXPECT_GT(image.height(), banner);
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
