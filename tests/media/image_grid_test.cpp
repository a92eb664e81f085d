// The picture grid of a note card as the list paints it, its thumbnails from
// local files and from the object store, the failure picture and its retry,
// the click that opens the preview, and the MediaImage view.
#include "image_fixture.h"

#include "media/image_loader.h"
#include "media/image_store.h"
#include "point/send_point_manager.h"
#include "widget/media/build_content_image.h"
#include "widget/media/media_image.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>
#include <optional>

namespace {

// A widget that paints a note's grid, as the note list's viewport does.
class GridCanvas : public QWidget {
public:
    explicit GridCanvas(ContentBean note) : m_note(std::move(note)) { resize(600, 600); }
    // Worked out from the current width at each call, so resizing the canvas wraps the tiles anew
    // at the next paint.
    QRect grid() const { return QRect(QPoint(0, 0), BuildContentImage::size(m_note, width())); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        // Lets a test see that the arrival of a picture causes another paint.
        ++paints;
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        BuildContentImage::paint(p, m_note, grid());
    }

private:
    ContentBean m_note;
};

class ImageGridTest : public test::ImageMediaTest {
protected:
    // Hues lie 37 degrees apart: picture 0 has hue 0, picture 1 has 37 and picture 8 has 296. Nine
    // tiles therefore have nine clearly different colours, and a tile drawn in the wrong place
    // fails the colour check.
    static QColor colourOf(int n) { return QColor::fromHsv((n * 37) % 360, 255, 230); }

    // The ids p0, p1 and so on repeat from note to note, and thumbnails are kept by id. That is
    // harmless within one test because the colour depends on the number alone, so a thumbnail kept
    // from a smaller grid still has the right colour in a larger one.
    ContentBean localNote(int pictures) {
        QList<Media> media;
        for (int n = 0; n < pictures; ++n)
            media << picture(QStringLiteral("p%1").arg(n), writePicture(QStringLiteral("p%1.png").arg(n), colourOf(n)));
        return pictureNote(QStringLiteral("grid%1").arg(pictures), 100, media);
    }
    // Paints until every thumbnail of the note has arrived; the last frame.
    QImage render(const ContentBean& note, int width) {
        GridCanvas canvas(note);
        canvas.resize(width, 600);
        // This first paint is what starts the loads, so it has to come before the wait.
        QImage frame = canvas.grab().toImage();
        // Only `loading` holds the wait up. A thumbnail that failed ends it too, and the test then
        // sees the failure picture in the frame instead of running into the timeout.
        EXPECT_TRUE(test::waitUntil([&] {
            for (const Media& m : note.attachment)
                if (ImageStore::instance().state(ImageStore::thumbnailKey(m.id, 200)) == ImageStore::State::loading)
                    return false;
            return true;
        }));
        return canvas.grab().toImage();
    }
    // Scaling and encoding may shift a colour slightly, so each channel may be off by up to 11.
    static bool near(QColor a, QColor b) {
        return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
    }
};

TEST_F(ImageGridTest, OneFourAndNineTilesOf100PixelsWrapAtTheCardsWidth) {
    // The sizes follow from 100 px tiles with 8 px gaps. Nine pictures at width 600 make rows of
    // five and four: 5 * 100 + 4 * 8 = 532 wide and 2 * 100 + 8 = 208 high.
    const struct {
        int pictures;
        int width;
        QSize grid;
    } cases[] = {
        {1, 600, {100, 100}}, {4, 600, {424, 100}}, {9, 600, {532, 208}},  // five to a row
        {9, 300, {208, 532}},                                              // two to a row: the tiles keep their size
        {4, 100, {100, 424}},
    };
    for (const auto& c : cases) {
        const ContentBean note = localNote(c.pictures);
        EXPECT_EQ(BuildContentImage::size(note, c.width), c.grid) << c.pictures << " at " << c.width;
        const QImage frame = render(note, c.width);
        // The last tile of a row needs no gap after it, hence the 8 added to the width: 608 / 108
        // gives 5, 308 / 108 gives 2, and 108 / 108 still gives 1.
        const int perRow = (c.width + 8) / 108;
        for (int n = 0; n < c.pictures; ++n) {
            const QRect tile = BuildContentImage::tileRect(QRect(QPoint(0, 0), c.grid), n);
            EXPECT_EQ(tile.size(), QSize(100, 100));
            // With five to a row, tile 7 is in column 2 of row 1, at (216, 108).
            EXPECT_EQ(tile.topLeft(), QPoint((n % perRow) * 108, (n / perRow) * 108));
            // The 40 x 30 picture covers its whole square...
            for (const QPoint at : {tile.center(), tile.topLeft() + QPoint(50, 2), tile.topLeft() + QPoint(2, 50),
                                    tile.bottomRight() - QPoint(2, 50)})
                EXPECT_TRUE(near(frame.pixelColor(at), colourOf(n)))
                    << c.pictures << " tile " << n << " at " << at.x() << "," << at.y();
            // ...inside rounded corners, with white gaps between the tiles.
            EXPECT_EQ(frame.pixelColor(tile.topLeft()), QColor(Qt::white)) << "tile " << n;
            // Only a tile with a neighbour on its right has a gap to look at. QRect::right() is
            // the last pixel inside the tile, so 4 more lands within the 8 px gap.
            if (n % perRow != perRow - 1 && n + 1 < c.pictures) {
                EXPECT_EQ(frame.pixelColor(tile.right() + 4, tile.center().y()), QColor(Qt::white));
            }
        }
        // At width 100 the grid fills the canvas and the sample at x = 104 would lie outside the
        // frame, so that case is left out.
        if (c.grid.width() + 4 < c.width) {
            EXPECT_EQ(frame.pixelColor(c.grid.width() + 4, 50), QColor(Qt::white)) << "nothing past the grid";
        }
    }
}

TEST_F(ImageGridTest, ClicksFindTheTilesPictureAndNeverAGapOrANonPicture) {
    ContentBean note = localNote(3);
    Media file = picture("doc", "user-1/report.pdf");
    // The document goes between the pictures, so tile numbers and attachment indexes differ from
    // the second tile on. Both tiles() and imageAt() have to answer with attachment indexes.
    note.attachment.insert(1, file);
    // An origin away from (0, 0) shows that points are measured from the grid's corner and not
    // from the widget's.
    const QRect grid(QPoint(20, 30), BuildContentImage::size(note, 600));
    EXPECT_EQ(BuildContentImage::tiles(note), (QList<int>{0, 2, 3}));
    EXPECT_EQ(BuildContentImage::imageAt(note, grid, grid.topLeft() + QPoint(50, 50)), 0);
    // The second tile starts at x = 108, so 158 is 50 px into it; it shows attachment 2 because
    // attachment 1 is no picture.
    EXPECT_EQ(BuildContentImage::imageAt(note, grid, grid.topLeft() + QPoint(158, 50)), 2);
    EXPECT_EQ(BuildContentImage::imageAt(note, grid, grid.topLeft() + QPoint(266, 99)), 3);
    // The first tile covers x = 0 to 99 and the gap 100 to 107.
    EXPECT_EQ(BuildContentImage::imageAt(note, grid, grid.topLeft() + QPoint(104, 50)), -1) << "the gap";
    EXPECT_EQ(BuildContentImage::imageAt(note, grid, grid.topLeft() + QPoint(-1, 50)), -1);
    EXPECT_TRUE(BuildContentImage::size(pictureNote("none", 1, {}), 600).isEmpty()) << "no pictures, no space";
}

TEST_F(ImageGridTest, StoredPicturesComeResizedThroughSignedLinksOnceUnderTheirIdAndWidth) {
    putPicture("user-1/wide.png", Qt::darkGreen, {400, 300});
    // The url deliberately differs from the path: the request checked below has to be built from
    // the path.
    const ContentBean note = pictureNote("net", 100, {picture("w1", "user-1/wide.png", "https://old.test/wide.png")});
    GridCanvas canvas(note);
    canvas.show();
    ASSERT_TRUE(test::waitUntil([&] { return ImageStore::instance().state("w1_200") == ImageStore::State::loaded; }));
    // One paint starts the load and a later one has to show the result, so at least two are
    // needed.
    ASSERT_TRUE(test::waitUntil([&] { return canvas.paints >= 2; })) << "the canvas is repainted when it arrives";
    EXPECT_EQ(ImageStore::instance().image("w1_200").width(), 200) << "decoded at the cache width";
    EXPECT_TRUE(near(canvas.grab().toImage().pixelColor(50, 50), Qt::darkGreen));

    const QStringList asked = cdnRequests();
    // The canvas has been painted several times by now, yet the picture may be asked for only
    // once.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("/user-1/wide.png?x-oss-process=image/resize,w_200")));
    // Another view of the same note uses the kept picture.
    GridCanvas again(note);
    again.grab();
    EXPECT_EQ(ImageStore::instance().state("w1_200"), ImageStore::State::loaded) << "nothing fetched again";
    EXPECT_TRUE(near(again.grab().toImage().pixelColor(50, 50), Qt::darkGreen)) << "drawn at once";
}

// Pictures decode on a worker, to the size they are shown at, and arrive on
// the event loop: a paint never waits for a decode, a view gone meanwhile
// gets nothing, and a huge picture is decoded smaller, not decoded whole.
TEST_F(ImageGridTest, PicturesDecodeOffTheEventLoopToTheSizeShownAndWithinTheBudget) {
    const QString wide = writePicture(QStringLiteral("wide.png"), Qt::darkBlue, {900, 600});
    const QString huge = writePicture(QStringLiteral("huge.png"), Qt::darkRed, {4000, 3000});
    // A decode width of 0 asks for full size, and a width beyond the picture's own does not
    // enlarge it. At width 200 the 900 x 600 picture becomes 200 * 600 / 900 = 133 high. The huge
    // one would need 4000 * 3000 * 4 = 48,000,000 bytes against a budget of 25,165,824; 2896 x
    // 2172 takes 25,160,448 and keeps the 4:3 shape.
    const struct {
        const char* what;
        QString file;
        int decodeWidth;
        QSize size;
    } cases[] = {
        {"a thumbnail", wide, 200, {200, 133}},
        {"smaller than asked stays as it is", wide, 2000, {900, 600}},
        {"full size", wide, 0, {900, 600}},
        {"full size beyond the budget: smaller, same shape", huge, 0, {2896, 2172}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QObject context;
        std::optional<QImage> image;
        ImageLoader::load(c.file, c.decodeWidth, &context, [&](const QImage& i) { image = i; });
        // The answer needs the event loop, which first runs in the wait below.
        EXPECT_FALSE(image) << "never answered inside the call";
        ASSERT_TRUE(test::waitUntil([&] { return image.has_value(); }));
        EXPECT_EQ(image->size(), c.size);
        EXPECT_LE(image->sizeInBytes(), 24LL * 1024 * 1024);
    }

    // The thumbnail of a card shows once its decode arrives.
    const ContentBean note = pictureNote("later", 100, {picture("d1", wide)});
    GridCanvas canvas(note);
    canvas.grab();
    // The event loop has not run since the paint, so the state is still `loading` however quickly
    // the worker finishes.
    EXPECT_EQ(ImageStore::instance().state("d1_200"), ImageStore::State::loading) << "the paint did not decode";
    ASSERT_TRUE(test::waitUntil([&] { return ImageStore::instance().state("d1_200") == ImageStore::State::loaded; }));
    EXPECT_TRUE(near(canvas.grab().toImage().pixelColor(50, 50), Qt::darkBlue));

    bool late = false;
    {
        // Destroyed at the end of this block, right after the load was started and before any
        // event could deliver its result.
        QObject gone;
        ImageLoader::load(wide, 200, &gone, [&](const QImage&) { late = true; });
    }
    // The order matters: first the worker finishes, then the events it posted are handled. Without
    // both steps `late` could be false merely because the answer was still on its way.
    workerPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(late) << "a view gone meanwhile gets nothing";
}

TEST_F(ImageGridTest, AFailedThumbnailShowsTheFailurePictureAndAClickLoadsItAgainInsteadOfOpening) {
    test::ScopedManualClock manual;
    int openings = 0;
    BuildContentImage::setOpener([&](const QString&, const QJsonArray&, int, Completion<> done) {
        ++openings;
        if (done) done();
    });
    // The store holds no such object yet, so the first load fails; the object is added further
    // down, before the click.
    const ContentBean note = pictureNote("late", 100, {picture("l1", "user-1/late.png")});
    GridCanvas canvas(note);
    canvas.show();
    ASSERT_TRUE(test::waitUntil([&] { return ImageStore::instance().state("l1_200") == ImageStore::State::failed; }));
    const QImage failed = canvas.grab().toImage();
    // The middle pixel may show either of two greys of the failure picture.
    EXPECT_TRUE(near(failed.pixelColor(50, 50), QColor(0xF2, 0xF3, 0xF5)) ||
                near(failed.pixelColor(50, 50), QColor(0xC9, 0xCD, 0xD4)))
        << "the failure picture in the middle";
    // A 60 px picture centred in a 100 px tile starts at x = 20, so x = 3 still shows the
    // background.
    EXPECT_EQ(failed.pixelColor(3, 50), QColor(Qt::white)) << "60 px wide, not the whole tile";
    // One more paint of the failed tile; if painting started a new load, the state would be back
    // at `loading`.
    canvas.grab();
    EXPECT_EQ(ImageStore::instance().state("l1_200"), ImageStore::State::failed)
        << "a failed picture is not fetched again at every paint";

    putPicture("user-1/late.png", Qt::magenta);
    // What a click does depends on the tile's state: this one has failed, so the click loads it
    // again and must not reach the opener.
    BuildContentImage::onTileClick(note, 0, 1);
    ASSERT_TRUE(test::waitUntil([&] { return ImageStore::instance().state("l1_200") == ImageStore::State::loaded; }));
    EXPECT_EQ(openings, 0) << "the click was the failure picture's";
    ASSERT_TRUE(test::waitUntil([&] { return near(canvas.grab().toImage().pixelColor(50, 50), Qt::magenta); }));
}

TEST_F(ImageGridTest, ClicksOnOneTileWithinASecondOpenOnceAndEveryClickIsReported) {
    test::ScopedManualClock manual;
    QStringList usage;
    SendPointManager::setHttpGet([&](const QString& path) { usage << path; });
    QList<int> opened;
    BuildContentImage::setOpener([&](const QString&, const QJsonArray&, int index, Completion<> done) {
        opened << index;
        if (done) done();
    });
    const ContentBean note = localNote(2);
    storeNote(note);
    // A click that opens is waited for; a dropped one is dropped at once.
    const auto click = [&](int index, int openedBefore) {
        BuildContentImage::onTileClick(note, index, 1);
        EXPECT_TRUE(test::waitUntil([&] { return opened.size() == openedBefore; }));
    };
    click(0, 1);
    click(0, 1);
    manual.clock.advance(500);
    // Still within a second of the first click, so it is dropped.
    click(0, 1);
    click(1, 2);  // another tile has its own lock
    manual.clock.advance(600);
    // This is 1100 after the click that opened tile 0 but only 600 after the dropped one. It
    // opens, so a dropped click does not extend the lock.
    click(0, 3);
    EXPECT_EQ(opened, (QList<int>{0, 1, 0}));
    // Five clicks make five reports, although only three of them opened something.
    EXPECT_EQ(usage.filter(QStringLiteral("/v1/system/visitor/163")).size(), 5);
    // The getter writes to the local `usage`, so it has to be taken out before that list goes out
    // of scope.
    SendPointManager::setHttpGet(nullptr);
}

TEST_F(ImageGridTest, MediaImageTellsItsLoadAndIsEmptyWithoutAPathOrId) {
    const struct {
        Media media;
        // Empty means that the callback must not be called at all, which is different from being
        // told `false`.
        std::optional<bool> told;
        QSize size;
    } cases[] = {
        {picture("m1", writePicture("m1.png", Qt::cyan)), true, {100, 100}},
        {picture("m2", "user-1/missing.png"), false, {100, 100}},
        {picture("m3", "javascript:alert(1)"), false, {100, 100}},
        {picture("", "user-1/x.png"), std::nullopt, {0, 0}},
        {picture("m4", ""), std::nullopt, {0, 0}},
    };
    for (const auto& c : cases) {
        std::optional<bool> told;
        MediaImage::Options options;
        options.width = options.height = 100;
        options.loadCallback = [&](bool ok) { told = ok; };
        MediaImage view(c.media, options);
        // Only cases that expect an answer wait for one.
        if (c.told) { EXPECT_TRUE(test::waitUntil([&] { return told.has_value(); })) << c.media.path.toStdString(); }
        EXPECT_EQ(told, c.told) << c.media.path.toStdString();
        EXPECT_EQ(view.size(), c.size);
        // An empty optional does not equal `false`, so the views without a path or id must not
        // count as failed.
        EXPECT_EQ(view.isFailed(), c.told == false);
    }
}

}  // namespace
