// The page of the image-preview window: its start arguments and the gallery
// that arrives over the messenger, paging and the arrows, the wheel, the zoom
// buttons and left rotation with the window fitted, and loading with retries.
#include "image_fixture.h"

#include "media/image_store.h"
#include "media/preview_gallery.h"
#include "utils/event_bus.h"
#include "widget/image_widget.h"
#include "widget/media/image_preview_page_windows.h"
#include "widget/media/preview_gallery_view.h"

#include <QJsonDocument>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {

// Each test builds a page from the JSON arguments a preview window starts with, then drives it
// through real mouse, wheel and key events or through the messenger. The helpers take the waiting
// out: finishMove() jumps to the end of a page change, and wheel() delivers its event at once.
// Most pictures are local files of known size, so that every expected scale can be worked out by
// hand.
class PreviewPageTest : public test::ImageMediaTest {
protected:
    // Pictures are named q0, q1 and so on, with hues 60 degrees apart. QColor takes hues up to
    // 359, so six is the most this can colour. A second call in the same test writes the same file
    // names again.
    QJsonArray localPictures(int count, QSize size = {400, 300}) {
        QJsonArray out;
        for (int n = 0; n < count; ++n)
            out.append(picture(QStringLiteral("q%1").arg(n),
                               writePicture(QStringLiteral("q%1.png").arg(n), QColor::fromHsv(n * 60, 200, 200), size))
                           .toJson());
        return out;
    }
    // A shown page whose picture area is exactly 400 x 300.
    std::unique_ptr<ImagePreviewPageWindows> show(const QJsonObject& arguments) {
        auto page = std::make_unique<ImagePreviewPageWindows>(4, arguments);
        // The toolbar's height comes on top, leaving 400 x 300 for the gallery. The expected
        // scales are worked out from that size, so the check below catches a change of layout
        // before they go wrong in less obvious ways.
        page->resize(400, 300 + ImagePreviewPageWindows::kToolbarHeight);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        EXPECT_EQ(page->gallery()->size(), QSize(400, 300));
        return page;
    }
    // The page has no current scale until its current picture is loaded, so the scale doubles as
    // the signal for that. False means the wait timed out.
    static bool loaded(ImagePreviewPageWindows& page) {
        return test::waitUntil([&] { return page.currentScale().has_value(); });
    }
    static void finishMove(ImagePreviewPageWindows& page) {
        QVariantAnimation* motion = page.pageAnimation();
        // Setting the time to the full duration lets the animation stop by itself, as it would
        // after running its course. One that is not running is left alone, so this can also follow
        // a move that never started.
        if (motion->state() == QAbstractAnimation::Running) motion->setCurrentTime(motion->duration());
    }
    static void wheel(QWidget* on, QPoint angle, QPoint pixels = {}) {
        // QWheelEvent takes the pixel delta before the angle delta, the reverse of this helper's
        // parameters.
        QWheelEvent event(QPointF(100, 100), on->mapToGlobal(QPointF(100, 100)), pixels, angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() returns after the event is handled, so a test can read the new scale on the
        // next line.
        QCoreApplication::sendEvent(on, &event);
    }
    static void tap(ImagePreviewPageWindows& page, const char* button) {
        auto* icon = page.findChild<SvgIcon*>(QString::fromLatin1(button));
        // A failed ASSERT leaves only this helper. The test itself carries on, without the click.
        ASSERT_NE(icon, nullptr) << button;
        QTest::mouseClick(icon, Qt::LeftButton);
    }
    // The call the messenger announces in a sub-window for a message of the main window.
    static QVariantMap callFrom(int windowId, const QString& method, const QJsonObject& message) {
        // The message travels as JSON text inside the call and not as a nested map, so the page
        // has to parse it first.
        const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
        return {{"call", QVariantMap{{"method", method}, {"arguments", text}}}, {"fromWindowId", windowId}};
    }
};

TEST_F(PreviewPageTest, TheStartArgumentsGiveThePicturesAndTheStartIndex) {
    const QJsonArray three = localPictures(3);
    // An index may come as a number or as text, and text that is no number counts as 0. Entries
    // that are not objects are dropped, which leaves one picture of the three in the sixth case.
    const struct {
        QJsonObject arguments;
        int pictures;
        int start;
        bool gallery;
    } cases[] = {
        {{{"args1", "Sub window"}, {"args2", three}, {"currentIndex", 1}}, 3, 1, true},
        {{{"args2", three}, {"currentIndex", "2"}}, 3, 2, true},
        {{{"args2", three}, {"currentIndex", "abc"}}, 3, 0, true},
        {{{"args2", three}}, 3, 0, true},
        {{{"args2", three}, {"currentIndex", 9}}, 3, 2, true},  // past the end: the last one
        {{{"args2", QJsonArray{1, "x", three[0]}}, {"currentIndex", 0}}, 1, 0, true},
        {{{"args1", "Sub window"}, {"currentIndex", 1}}, 0, 1, false},  // the pictures follow over the messenger
        {{}, 0, 0, false},
    };
    for (const auto& c : cases) {
        // The page is never shown: the arguments are already taken in by the constructor.
        ImagePreviewPageWindows page(4, c.arguments);
        EXPECT_EQ(page.pictures().size(), c.pictures) << QJsonDocument(c.arguments).toJson().toStdString();
        EXPECT_EQ(page.startIndex(), c.start) << QJsonDocument(c.arguments).toJson().toStdString();
        // Without pictures the page stays at 0 while startIndex() keeps the wish: in the seventh
        // case the start is 1 and the current page 0.
        EXPECT_EQ(page.currentPage(), c.gallery ? c.start : 0);
        EXPECT_EQ(page.hasGallery(), c.gallery);
    }
}

TEST_F(PreviewPageTest, TheGalleryArrivesInPartsFromTheMainWindowOnly) {
    // The start index here is 1 but the message carries 2, so the last check shows which of them
    // decides.
    ImagePreviewPageWindows page(4, {{"args1", "Sub window"}, {"currentIndex", 1}});
    const QJsonArray pictures = localPictures(3);
    // Parts of one picture each.
    const int one = int(QJsonDocument(pictures[0].toObject()).toJson(QJsonDocument::Compact).size()) + 8;
    QList<QJsonObject> parts;
    for (const QByteArray& text : PreviewTransfer::split(pictures, 2, one))
        parts << QJsonDocument::fromJson(text).object();
    ASSERT_EQ(parts.size(), 3);
    // Not from the main window, or not the gallery's call: ignored.
    eventBus().emit("multiWindowManager", callFrom(3, "onSend", parts[0]));
    eventBus().emit("multiWindowManager", callFrom(0, "onReceived", parts[0]));
    EXPECT_FALSE(page.hasGallery());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Checked before every part, the third included, so an incomplete gallery must never be
        // shown.
        EXPECT_FALSE(page.hasGallery());
        eventBus().emit("multiWindowManager", callFrom(0, "onSend", parts[i]));
    }
    ASSERT_TRUE(page.hasGallery());
    EXPECT_EQ(page.pictures().size(), 3);
    EXPECT_EQ(page.pictures()[2].id, "q2");
    EXPECT_EQ(page.currentPage(), 2);
}

TEST_F(PreviewPageTest, ArrowsShowOnlyWhereThereIsAPageAndNextOnTheLastDoesNothing) {
    auto page = show({{"args2", localPictures(3)}, {"currentIndex", 0}});
    PreviewGalleryView* view = page->gallery();
    QTest::mouseMove(view, view->previousZone().center());
    EXPECT_FALSE(view->previousArrowShown()) << "the first picture has no previous one";
    QTest::mouseMove(view, view->nextZone().center());
    EXPECT_TRUE(view->nextArrowShown());
    // The middle of the 400 x 300 view lies outside both arrow zones.
    QTest::mouseMove(view, QPoint(200, 150));
    EXPECT_FALSE(view->nextArrowShown()) << "leaving the zone hides it";

    // The view's own zone and the toolbar button are two ways to the next page. The first goes
    // from 0 to 1, the second from 1 to 2.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->nextZone().center());
    finishMove(*page);
    EXPECT_EQ(page->currentPage(), 1);
    tap(*page, "previewNext");
    finishMove(*page);
    EXPECT_EQ(page->currentPage(), 2);
    QTest::mouseMove(view, view->nextZone().center());
    EXPECT_FALSE(view->nextArrowShown()) << "the last picture has no next one";
    QTest::mouseMove(view, view->previousZone().center());
    EXPECT_TRUE(view->previousArrowShown());

    page->goToNextPage();
    // The earlier move was brought to its end by finishMove(), so a running animation here could
    // only come from this call.
    EXPECT_NE(page->pageAnimation()->state(), QAbstractAnimation::Running);
    // The position is a fractional page number while a move is under way, so exactly 2.0 means the
    // view has not begun to slide.
    EXPECT_EQ(view->position(), 2.0);
    tap(*page, "previewPrevious");
    finishMove(*page);
    EXPECT_EQ(page->currentPage(), 1);
}

TEST_F(PreviewPageTest, EscapeClosesTheWindowFromWhereverTheKeyboardIs) {
    auto page = show({{"args2", localPictures(2)}, {"currentIndex", 0}});
    ASSERT_TRUE(loaded(*page));
    QTest::keyClick(page->gallery(), Qt::Key_Right);
    QTest::keyClick(page->gallery(), Qt::Key_Space);
    EXPECT_TRUE(page->isVisible()) << "other keys leave it open";
    // Sent to the gallery, a child of the page, and further down to the page itself: both must
    // close the window.
    QTest::keyClick(page->gallery(), Qt::Key_Escape);
    EXPECT_FALSE(page->isVisible());
    // Closing only hides the page. The unique_ptr still owns it, so it must not delete itself on
    // closing.
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_FALSE(page->isVisible());
}

TEST_F(PreviewPageTest, TheWheelZoomsInStepsWithinTheClampAndIgnoresSmallSteps) {
    auto page = show({{"args2", localPictures(1)}});
    ASSERT_TRUE(loaded(*page));
    EXPECT_NEAR(*page->currentScale(), 1.0, 1e-9) << "a 400 x 300 picture fits its 400 x 300 view";
    // Each row goes on from the scale the row before it left. A turn adds or takes 0.06 whatever
    // its size: 12 pixels do as much as an angle of 120. From 1.12 the fifteenth of the 30 turns
    // would give 2.02 and is held at 2.0. From there 27 turns down reach 0.4, and the rest of the
    // 60 change nothing.
    const struct {
        QPoint angle;
        QPoint pixels;
        int times;
        double scale;
    } steps[] = {
        {{0, 120}, {}, 1, 1.06},                                // turned away from the user: larger
        {{0, 120}, {}, 1, 1.12},    {{0, 5}, {}, 1, 1.12},      // at most 5 changes nothing
        {{0, -5}, {}, 1, 1.12},     {{0, 0}, {0, 4}, 1, 1.12},  // a touchpad's small pixel step
        {{0, 0}, {0, 12}, 1, 1.18}, {{0, -120}, {}, 1, 1.12},  {{0, 120}, {}, 30, 2.0},  // never above 2
        {{0, -120}, {}, 60, 0.4},  // nor below the view's own least (0.4 of the fit)
    };
    for (const auto& s : steps) {
        for (int i = 0; i < s.times; ++i) wheel(page.get(), s.angle, s.pixels);
        EXPECT_NEAR(*page->currentScale(), s.scale, 1e-9) << s.angle.y() << " x" << s.times;
    }
}

TEST_F(PreviewPageTest, ZoomButtonsStepByTwoTenthsAndTheirIconsDoWhatTheyShow) {
    auto page = show({{"args2", localPictures(1)}});
    ASSERT_TRUE(loaded(*page));
    // The rows build on each other: 1.0, 1.2, 1.4, then five steps that would give 2.4 are held at
    // 2.0. One step down gives 1.8, and seven of the next ten are enough to reach 0.4.
    const struct {
        const char* button;
        int times;
        double scale;
    } steps[] = {
        {"previewZoomIn", 1, 1.2},  {"previewZoomIn", 1, 1.4},   {"previewZoomIn", 5, 2.0},
        {"previewZoomOut", 1, 1.8}, {"previewZoomOut", 10, 0.4},
    };
    for (const auto& s : steps) {
        for (int i = 0; i < s.times; ++i) tap(*page, s.button);
        EXPECT_NEAR(*page->currentScale(), s.scale, 1e-9) << s.button << " x" << s.times;
    }
    // The asset names run opposite to the button names, and this pairing is what is expected.
    // Matching them up by file name would fail here.
    EXPECT_EQ(page->findChild<SvgIcon*>("previewZoomIn")->asset(), "assets/svg/ic_pic_zoomOut.svg");
    EXPECT_EQ(page->findChild<SvgIcon*>("previewZoomOut")->asset(), "assets/svg/ic_pic_zoomIn.svg");

    // Before a picture has loaded the last zoom value is the base.
    ImagePreviewPageWindows waiting(5, {});
    // With no pictures there is no scale to start from, so the steps add up on the zoom value: 1.0
    // + 0.2 + 0.2 = 1.4.
    waiting.zoomIn();
    waiting.zoomIn();
    EXPECT_NEAR(waiting.zoomValue(), 1.4, 1e-9);
    EXPECT_FALSE(waiting.currentScale());
}

// A small picture fitted to its view starts above 2.0: zooming in keeps its
// size, zooming out shrinks it from there step by step, and once inside the
// range zooming in stops at 2.0 again.
TEST_F(PreviewPageTest, ASmallPictureShownLargerThanTwiceIsNeverShrunkByZoomingIn) {
    auto page = show({{"args2", localPictures(1, {150, 100})}});
    ASSERT_TRUE(loaded(*page));
    // The fit takes the smaller ratio: 400 / 150 = 2.67 against 300 / 100 = 3.
    ASSERT_NEAR(*page->currentScale(), 2.666666, 1e-5) << "fitted to the 400 x 300 view";
    const double start = *page->currentScale();
    tap(*page, "previewZoomIn");
    EXPECT_NEAR(*page->currentScale(), start, 1e-9) << "the button";
    wheel(page.get(), {0, 120});
    EXPECT_NEAR(*page->currentScale(), start, 1e-9) << "the wheel";
    wheel(page.get(), {0, -120});
    // Stepping down starts from the real 2.67 and gives 2.61. Clamping to the range first would
    // have made it jump to 2.0 or below.
    EXPECT_NEAR(*page->currentScale(), start - 0.06, 1e-9);
    tap(*page, "previewZoomOut");
    EXPECT_NEAR(*page->currentScale(), start - 0.26, 1e-9);
    for (int i = 0; i < 3; ++i) tap(*page, "previewZoomOut");
    // The wheel's 0.06 and four button steps of 0.2 add up to 0.86, so the scale is now about
    // 1.81.
    EXPECT_NEAR(*page->currentScale(), start - 0.86, 1e-9) << "into the range by the same steps";
    tap(*page, "previewZoomIn");
    // The first tap would give 2.007 and is held at 2.0; the second must leave it there.
    tap(*page, "previewZoomIn");
    EXPECT_NEAR(*page->currentScale(), 2.0, 1e-9) << "and inside it the range holds again";
}

TEST_F(PreviewPageTest, LeftTurnsFitTheWindowToTheTurnedPictureAndANewPictureStartsUpright) {
    auto page = show({{"args2", localPictures(2)}});
    ASSERT_TRUE(loaded(*page));
    // A fixed screen size keeps the expected window sizes independent of the machine the test runs
    // on.
    page->setScreenSize({1920, 1080});
    // On its side the picture is 300 x 400: the height is 0.8 * 1080 = 864 and the width 864 * 300
    // / 400 = 648. Upright the width is 0.6 * 1920 = 1152 and the height 1152 * 300 / 400 = 864.
    // The scales, 2.16 and 2.88, lie above the 2.0 at which the zoom buttons stop, so fitting is
    // not bound by that limit.
    const struct {
        int turns;
        QSize window;
        double scale;
    } expected[] = {
        {1, {648, 864}, 864.0 / 400},    // on its side the 400 x 300 picture is tall: 80 % of the height
        {2, {1152, 864}, 1152.0 / 400},  // upright it is wide: 60 % of the width
        {3, {648, 864}, 864.0 / 400},   {4, {1152, 864}, 1152.0 / 400}, {1, {648, 864}, 864.0 / 400},
    };
    for (const auto& e : expected) {
        tap(*page, "previewRotate");
        // The count runs from 1 to 4 and then starts again at 1. A full circle is 4, and 0 is left
        // for a picture not turned yet.
        EXPECT_EQ(page->quarterTurns(), e.turns);
        EXPECT_EQ(page->size(), e.window) << e.turns;
        ASSERT_TRUE(page->currentScale());
        EXPECT_NEAR(*page->currentScale(), e.scale, 1e-9) << e.turns;
    }
    page->goToNextPage();
    // Read before finishMove(), so the reset has to happen when the move starts and not when it
    // ends.
    EXPECT_EQ(page->quarterTurns(), 0) << "next resets the rotation at once";
    finishMove(*page);
    EXPECT_EQ(page->currentPage(), 1);

    // A picture that cannot be measured counts as 720 x 500.
    auto broken =
        show({{"args2", QJsonArray{picture("x", "user-1/x.png", objectStore->cdnBase() + "/0/0/x.png").toJson()}}});
    broken->setScreenSize({1920, 1080});
    bool turned = false;
    broken->rotateLeft([&] { turned = true; });
    // The callback must also come when measuring fails. Unlike the local pictures above, this one
    // is not turned by the time the call returns.
    ASSERT_TRUE(test::waitUntil([&] { return turned; }));
    // The width follows from the height: 864 * 500 / 720 = 600.
    EXPECT_EQ(broken->size(), QSize(600, 864)) << "500 x 720 on its side: 80 % of 1080 high";
}

TEST_F(PreviewPageTest, ALinkIsTriedAgainThreeTimesAHundredMillisecondsApart) {
    // The retry delays run on this clock, so no retry comes due until the test moves it on.
    test::ScopedManualClock manual;
    const QString link = putBlob("r.png", png(Qt::yellow, {40, 40}));
    const QString other = putBlob("never.png", png(Qt::yellow, {40, 40}));
    // The fault covers three requests, so the fourth is served normally. The one for never.png
    // covers four: the first try and all three retries.
    server->addHttpFault({"/files/r.png", 3, false, false, 0, 500, QByteArray("busy"), {}});
    server->addHttpFault({"/files/never.png", 4, false, false, 0, 500, QByteArray("busy"), {}});
    QJsonArray pictures{picture("r", "user-1/r.png", link).toJson(), picture("n", "user-1/n.png", other).toJson()};
    auto page = show({{"args2", pictures}});
    // Moves the clock on a millisecond at a time until the path is asked for
    // again; how long that took.
    const auto untilNextRequest = [&](const QString& path) {
        const int before = storeRequests(path);
        qint64 waited = 0;
        // The limit of 2000 also serves as the answer "not asked again", which the last wait of
        // this test relies on.
        while (storeRequests(path) == before && waited < 2000) {
            manual.clock.advance(1);
            ++waited;
            // Lets due timers and network replies be handled. A request may reach the server a few
            // rounds after its timer fired, so the checks allow more than 100 ms but never less.
            QCoreApplication::processEvents();
        }
        return waited;
    };
    ASSERT_TRUE(test::waitUntil([&] { return storeRequests("/files/r.png") == 1; }));
    for (int retry = 1; retry <= 3; ++retry) {
        EXPECT_FALSE(page->currentScale());
        const qint64 waited = untilNextRequest("/files/r.png");
        EXPECT_GE(waited, 100) << "retry " << retry << " not before 100 ms";
        EXPECT_LT(waited, 2000) << "retry " << retry;
    }
    ASSERT_TRUE(loaded(*page)) << "the fourth try gets it";
    // One first try and three retries.
    EXPECT_EQ(storeRequests("/files/r.png"), 4);

    page->goToNextPage();
    finishMove(*page);
    ASSERT_TRUE(test::waitUntil([&] { return storeRequests("/files/never.png") == 1; }));
    for (int retry = 1; retry <= 3; ++retry) EXPECT_GE(untilNextRequest("/files/never.png"), 100);
    // Only the used-up retries mark the picture as failed, so this is awaited before checking that
    // nothing more is sent.
    ASSERT_TRUE(test::waitUntil([&] { return page->gallery()->isFailed(1); }));
    EXPECT_EQ(untilNextRequest("/files/never.png"), 2000) << "three retries, no more";
    EXPECT_EQ(storeRequests("/files/never.png"), 4);
}

TEST_F(PreviewPageTest, PicturesFromAnyOtherKindOfSourceAreNeverOpened) {
    const QJsonArray pictures{picture("f", "user-1/f.png", "file:///etc/hostname").toJson(),
                              picture("j", "user-1/j.png", "javascript:alert(1)").toJson(),
                              picture("r", "user-1/r.png", "relative/r.png").toJson()};
    auto page = show({{"args2", pictures}});
    for (int n = 0; n < 3; ++n) {
        // Makes each picture the current one without an animation, so that the page has to try it.
        page->gallery()->setPosition(n);
        EXPECT_TRUE(test::waitUntil([&] { return page->gallery()->isFailed(n); })) << n;
    }
    // Neither the store nor the CDN saw a request, so these links are turned down before anything
    // is sent.
    EXPECT_TRUE(server->store().received(QStringLiteral("store")).isEmpty());
    EXPECT_TRUE(cdnRequests().isEmpty());
}

}  // namespace
