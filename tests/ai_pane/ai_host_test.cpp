/*
 * Checks how the host shows the AI pane in two forms: a side pane that slides in beside the notes,
 * and a bottom sheet when the window is narrower than about 750. Presses reach the host as a bool
 * on the event bus, sent by press() or by a real toggle button. The open flags change at once,
 * while the slide and the sheet's removal finish later, so the tests read the flags first and then
 * call finishSlide() or wait for sheet() to become null. The dialogue lives in the controller and
 * so survives every change of form.
 */
#include "ai_pane_fixture.h"

#include "pages/content/content_ai_helper_widget.h"
#include "pages/content/widget/ai_helper/ai_bottom_sheet.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget.h"
#include "pages/content/widget/content_right_top/ai_expand_right_btn.h"
#include "utils/event_bus.h"
#include "widget/image_widget.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>
#include <memory>

namespace {

using test::waitUntil;

class AiHostTest : public test::AiPaneTest {
protected:
    // Stands in for the toggle button. The value does not settle the direction by itself: in a
    // narrow window both values open the sheet, and a closed side pane opens on false too.
    static void press(bool value) { eventBus().emit(ContentAiHelperWidget::kEvent, QVariant(value)); }
    // Waits until the window reports the new width, since resizing a shown window may take effect
    // only later. The height stays as it is.
    void resizeWindow(int width) {
        window->resize(width, window->height());
        ASSERT_TRUE(waitUntil([&] { return window->width() == width; }));
    }
};

TEST_F(AiHostTest, BesideTheNotesThePaneSlidesInWithItsContentAndLeavesWhenTheSlideEnds) {
    ContentAiHelperWidget* host = openHost(1200);
    EXPECT_FALSE(host->isExpanded());
    EXPECT_FALSE(host->isBuilt());
    EXPECT_EQ(host->width(), 0);

    press(true);
    EXPECT_TRUE(host->isExpanded());
    EXPECT_TRUE(host->isBuilt()) << "an opening pane is built at once";
    ASSERT_TRUE(host->pane());
    EXPECT_FALSE(host->pane()->isDialog());
    EXPECT_EQ(host->slideAnimation()->duration(), 200);
    // The flags above hold from the press on, but the width grows with the animation and is final
    // only when the slide has ended.
    finishSlide(host);
    EXPECT_EQ(host->width(), host->pane()->sideWidth());
    EXPECT_EQ(host->pane()->sideWidth(), 335);
    EXPECT_FALSE(host->isSheetOpen());

    press(false);
    EXPECT_FALSE(host->isExpanded());
    // The pane slides out with its content still in it, so removing it at the press would leave an
    // empty box moving.
    EXPECT_TRUE(host->isBuilt()) << "closing keeps the pane until the slide ends";
    EXPECT_TRUE(host->pane());
    finishSlide(host);
    EXPECT_FALSE(host->isBuilt());
    EXPECT_FALSE(host->pane());
    EXPECT_FALSE(AiHelperContentWidget::current());
    EXPECT_EQ(host->width(), 0);

    // The dialogue outlives its pane.
    const QString dialogue = ai->chatModel().uniqueId;
    // The previous pane is gone by now, so this opening builds a new one; the id can only match
    // because the controller kept the dialogue.
    press(true);
    finishSlide(host);
    EXPECT_EQ(ai->chatModel().uniqueId, dialogue);
}

TEST_F(AiHostTest, TheToggleFlipsOnPressAndAnnouncesItsFlag) {
    ContentAiHelperWidget* host = openHost(1200);
    auto* toggle = new AIExpandRightBtn(window.get());
    QList<QVariant> announced;
    eventBus().on(AIExpandRightBtn::kEvent, &owner, [&](const QVariant& v) { announced << v; });
    QTest::mousePress(toggle, Qt::LeftButton);
    // No events are processed between the press and these checks, so the announcement must reach
    // its listeners within the press itself.
    EXPECT_EQ(announced, (QList<QVariant>{true})) << "the press, not the release";
    EXPECT_TRUE(host->isExpanded());
    QTest::mouseRelease(toggle, Qt::LeftButton);
    QTest::mousePress(toggle, Qt::LeftButton);
    // Still two entries after a press, a release and a press: the release in between announced
    // nothing.
    EXPECT_EQ(announced, (QList<QVariant>{true, false}));
    EXPECT_FALSE(host->isExpanded());
}

// The toggle is its 74 x 26 picture, pixel for pixel, open or closed.
TEST_F(AiHostTest, TheToggleIsIts74By26Picture) {
    QSvgRenderer picture(ImageWidget::resourcePath(AIExpandRightBtn::kPicture));
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.defaultSize(), QSize(74, 26));
    QFile file(ImageWidget::resourcePath(AIExpandRightBtn::kPicture));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("<text")) << "the label is drawn as outlines: its first paint looks up no font";
    // No window is open here: the toggle stands alone and the test owns it.
    auto owned = std::make_unique<AIExpandRightBtn>();
    AIExpandRightBtn* toggle = owned.get();
    EXPECT_EQ(toggle->size(), QSize(74, 26));
    // Both images share one format and are filled first, because a new QImage holds uninitialised
    // pixels that would spoil the comparison.
    QImage expected(74, 26, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is compared.
        QPainter p(&expected);
        picture.render(&p, QRectF(0, 0, 74, 26));
    }
    for (bool press : {false, true}) {
        if (press) QTest::mousePress(toggle, Qt::LeftButton);
        QImage drawn(74, 26, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the widget's background out of the
        // image, so the transparent parts of the picture stay transparent.
        toggle->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(drawn, expected) << "open " << press;
    }
}

TEST_F(AiHostTest, InANarrowWindowEveryPressOpensTheSheetAndItsBackButtonClosesIt) {
    ContentAiHelperWidget* host = openHost(700);
    for (bool value : {true, false}) {
        press(value);
        EXPECT_TRUE(host->isSheetOpen()) << value;
        EXPECT_FALSE(host->isExpanded());
        EXPECT_EQ(host->width(), 0) << "no side pane";
        AiBottomSheet* sheet = host->sheet();
        ASSERT_TRUE(sheet);
        AiHelperContentWidget* pane = sheet->pane();
        ASSERT_TRUE(pane);
        EXPECT_TRUE(pane->isDialog());
        // Lets the layout settle before the panel's geometry is read.
        QApplication::processEvents();
        EXPECT_EQ(sheet->panel()->width(), 700);
        // 760 is the height openHost() gives by default: 760 * 9 is 6840, and the integer division
        // by 16 gives 427.
        EXPECT_EQ(sheet->panel()->height(), int(760 * 9 / 16));
        // QRect::bottom() is top plus height minus 1, so a panel flush with the lower edge ends at
        // 759.
        EXPECT_EQ(sheet->panel()->geometry().bottom(), window->height() - 1);
        EXPECT_TRUE(pane->backButton()->isVisibleTo(pane));
        QTest::mouseClick(pane->backButton(), Qt::LeftButton);
        EXPECT_FALSE(host->isSheetOpen());
        // The sheet object outlives its open flag for a moment. Waiting here makes sure the next
        // round looks at a new sheet and not at the closing one.
        ASSERT_TRUE(waitUntil([&] { return !host->sheet(); }));
    }
    // The title closes it too, and so does a click on the dim layer.
    press(true);
    QTest::mouseClick(host->sheet()->pane()->titleLabel(), Qt::LeftButton);
    EXPECT_FALSE(host->isSheetOpen());
    ASSERT_TRUE(waitUntil([&] { return !host->sheet(); }));
    press(true);
    // The panel covers the lowest 427 of 760 pixels and so starts at y 333; a click at y 10 lands
    // on the dim layer.
    QTest::mouseClick(host->sheet(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(host->isSheetOpen());
}

// The toggle flips on every press, the sheet's included, so after the sheet
// was used in a narrow window it may announce false for an opening pane:
// the pane still comes whole, title, greeting and input, once the slide ends.
TEST_F(AiHostTest, APaneOpenedWhileTheToggleSaysFalseIsBuiltWhenTheSlideEnds) {
    ContentAiHelperWidget* host = openHost(700);
    auto* toggle = new AIExpandRightBtn(window.get());
    QTest::mousePress(toggle, Qt::LeftButton);  // the flag is true now
    QTest::mouseRelease(toggle, Qt::LeftButton);
    ASSERT_TRUE(host->sheet());
    // The back button closes the sheet without touching the toggle, whose flag stays true. That
    // puts the two out of step for the rest of the test.
    QTest::mouseClick(host->sheet()->pane()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !host->sheet(); }));
    resizeWindow(1000);
    EXPECT_FALSE(host->isExpanded()) << "no sheet was open: widening opens nothing";

    QTest::mousePress(toggle, Qt::LeftButton);  // announces false, opens the pane
    EXPECT_TRUE(host->isExpanded());
    // Needed before pane() is read: after a press that announced true the pane is there at once,
    // but here it is promised only for the end of the slide.
    finishSlide(host);
    EXPECT_TRUE(host->isBuilt());
    AiHelperContentWidget* pane = host->pane();
    ASSERT_TRUE(pane) << "an empty box where the pane should be";
    EXPECT_FALSE(pane->isDialog());
    // isVisible() also requires every ancestor to be visible, so this covers the host and the
    // window too.
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(pane->titleLabel()->isVisible());
    EXPECT_EQ(pane->geometry(), QRect(0, 0, pane->sideWidth(), host->height()));
    EXPECT_EQ(host->width(), pane->sideWidth());

    // The next press closes it as usual.
    QTest::mouseRelease(toggle, Qt::LeftButton);
    // This press announces true and yet closes the pane. The flag ran true, false, true while the
    // host opened the sheet, opened the side pane and closed it.
    QTest::mousePress(toggle, Qt::LeftButton);
    finishSlide(host);
    EXPECT_FALSE(host->pane());
    EXPECT_EQ(host->width(), 0);
}

TEST_F(AiHostTest, ResizingAcross750MovesTheOpenPaneBetweenTheSideAndTheSheet) {
    ContentAiHelperWidget* host = openHost(1000);
    press(true);
    finishSlide(host);
    ai->sendMsg(QStringLiteral("问题"));
    // Counted right after sending, with the answer still to come, so the move to the sheet happens
    // in the middle of an exchange.
    const int shown = int(ai->messages().size());

    resizeWindow(700);
    EXPECT_FALSE(host->isExpanded()) << "the side pane collapses";
    EXPECT_TRUE(host->isSheetOpen());
    ASSERT_TRUE(host->sheet());
    ASSERT_TRUE(host->sheet()->pane());
    EXPECT_TRUE(host->sheet()->pane()->isDialog());
    EXPECT_EQ(int(ai->messages().size()), shown) << "the dialogue goes along";
    // The end of a closing slide normally removes the pane. Here the sheet already holds it, so
    // that step must leave it alone.
    finishSlide(host);
    EXPECT_EQ(host->width(), 0);
    EXPECT_TRUE(host->sheet()->pane()) << "the sheet keeps the pane after the side slide ends";

    resizeWindow(900);
    EXPECT_FALSE(host->isSheetOpen());
    EXPECT_TRUE(host->isExpanded());
    ASSERT_TRUE(host->pane());
    EXPECT_FALSE(host->pane()->isDialog());
    finishSlide(host);
    EXPECT_EQ(host->width(), host->pane()->sideWidth());
    // The same hazard the other way round: the sheet goes away after the side has taken the pane
    // over, and the check below must run after that.
    ASSERT_TRUE(waitUntil([&] { return !host->sheet(); }));
    EXPECT_TRUE(host->pane()) << "the closing sheet does not take the pane with it";

    resizeWindow(800);
    EXPECT_TRUE(host->isExpanded()) << "resizing within the wide range changes nothing";
    EXPECT_FALSE(host->isSheetOpen());
}

}  // namespace
