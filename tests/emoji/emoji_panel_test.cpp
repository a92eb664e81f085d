/*
 * Drives the emoji panel with synthetic mouse, enter and leave events and checks its layout, hit
 * testing, hover painting, toggling and focus flags. The tests reach the panel through the one
 * EmojiHelper instance: its layer is the top-level widget, which holds the stack widget and,
 * inside that, the grid. Picks and usage events come back in the fixture's lists. The helper is
 * shared by successive panels, so its open and pointer-inside states must be right again after
 * each close. Panel and grid pointers hold only until the panel closes and flush() runs; fetch
 * them again after reopening.
 */
#include "emoji/emoji_fixture.h"

#include "widget/emoji/chat_bar_sticker_widget.h"
#include "widget/emoji/emoji_helper.h"
#include "widget/emoji/emoji_stack_widget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

using test::EmojiPanelTest;

EmojiHelper& helper() { return EmojiHelper::instance(); }

// Searches below the current layer and gives null when there is none, so callers open the panel
// before using the result.
EmojiStackWidget* openPanel() {
    QWidget* layer = helper().layer();
    return layer ? layer->findChild<EmojiStackWidget*>() : nullptr;
}

// cellRect() is in the coordinates of the inner widget grid->grid(), so events at this point must
// be sent to that widget and not to the outer scroll area.
QPoint cellCentre(ChatBarStickerWidget* grid, int index) { return grid->cellRect(index).center().toPoint(); }

// Pointer moves, entries and exits sent straight to a widget, as the window
// system delivers them (the offscreen platform makes no moves of its own).
void moveTo(QWidget* w, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent() delivers before it returns, so the event can live on the stack and the hover
    // state can be checked on the next line.
    QApplication::sendEvent(w, &move);
}
void enter(QWidget* w) {
    const QPointF at(w->rect().center());
    // The arguments are the local, scene and global positions. The local one also serves as the
    // scene position, which is exact when w is itself a window, as the helper's layer is.
    QEnterEvent event(at, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
}
void leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// The panel opened from the fixture's button, shown, its grid laid out.
class EmojiGridTest : public EmojiPanelTest {
protected:
    void SetUp() override {
        EmojiPanelTest::SetUp();
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        open();
    }
    // Also used to reopen after a pick. A failed ASSERT leaves only this function: from SetUp() it
    // makes GoogleTest skip the test body, but from inside a test body the test carries on.
    void open() {
        toggle();
        ASSERT_TRUE(helper().isOpen());
        // The panel is a window of its own, so the wait for m_window in SetUp() says nothing about
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(helper().layer()));
        grid = openPanel()->grid();
    }
    // Owned by the panel, so it dangles once a closed panel is deleted; open() sets it afresh.
    ChatBarStickerWidget* grid = nullptr;
};

// 131 cells in tens make 13 full rows and one cell over: index 130 is row 13, column 0, counting
// from zero.
TEST_F(EmojiGridTest, Holds131SquareCellsInTenColumnsAnd14RowsTheLastWithOneCell) {
    EmojiStackWidget* panel = openPanel();
    EXPECT_EQ(panel->size(), QSize(400, 302));
    EXPECT_EQ(grid->geometry(), QRect(0, 0, 400, 300));
    ASSERT_EQ(grid->emojis().size(), 131);
    EXPECT_EQ(grid->rowCount(), 14);

    const QRectF first = grid->cellRect(0);
    EXPECT_EQ(first.topLeft(), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(first.width(), first.height());
    EXPECT_GT(first.width(), 25);
    // Gaps are 8 across and 10 down. Ten cells share the width left by nine gaps, so a grid 392
    // wide would give (392 - 72) / 10 = 32 a cell. Sizes can be fractional, hence the
    // floating-point comparisons.
    EXPECT_DOUBLE_EQ(grid->cellRect(1).left() - first.right(), 8);
    EXPECT_DOUBLE_EQ(grid->cellRect(10).top() - first.bottom(), 10);
    // Ten columns fill the grid's width; the eleventh cell starts row two.
    EXPECT_NEAR(grid->cellRect(9).right(), grid->grid()->width(), 0.5);
    EXPECT_EQ(grid->cellRect(10).left(), 0);
    // The last row holds U+1F195 alone, in the first column.
    EXPECT_EQ(grid->cellRect(130).left(), 0);
    EXPECT_DOUBLE_EQ(grid->cellRect(130).top(), 13 * (first.height() + 10));
    EXPECT_EQ(grid->emojis()[130].unicode, 0x1F195);
    EXPECT_EQ(grid->emojis()[0].unicode, 0x1F601);
    // Widget heights are whole numbers and cell edges need not be, so one pixel of difference is
    // allowed. No gap follows the last row.
    EXPECT_NEAR(grid->grid()->height(), grid->cellRect(130).bottom(), 1);
    // It scrolls: fourteen rows are taller than the 300 high panel.
    EXPECT_GT(grid->verticalScrollBar()->maximum(), 0);
}

// Presses and releases on cells and between them: only a press and release
// in the same cell picks.
TEST_F(EmojiGridTest, AClickInACellPicksItsEmojiAndClosesThePanelOtherClicksDoNothing) {
    enum Where { cell0, cell1, cell12, gapAcross, gapDown };
    struct Case {
        const char* what;
        Where press;
        Where release;
        QStringList picks;
    };
    // Works out the point at the time of the click from the current grid, which open() may have
    // replaced since the previous case. The offsets 4 and 5 land in the middle of the 8 and 10
    // wide gaps.
    const auto at = [&](Where w) {
        const QRectF c0 = grid->cellRect(0);
        switch (w) {
        case cell0: return cellCentre(grid, 0);
        case cell1: return cellCentre(grid, 1);
        case cell12: return cellCentre(grid, 12);
        case gapAcross: return QPoint(int(c0.right() + 4), int(c0.center().y()));
        case gapDown: return QPoint(int(c0.center().x()), int(c0.bottom() + 5));
        }
        return QPoint();
    };
    const QString grinning = QString::fromUtf16(u"\xD83D\xDE01");
    // Index 12 is the third cell of the second row, so a mistake in the row step or the column
    // step would pick another emoji.
    const QString face12 = EmojiModel::tableList()[12].text();
    const Case cases[] = {
        {"first cell", cell0, cell0, {grinning}},
        {"second row", cell12, cell12, {face12}},
        {"between columns", gapAcross, gapAcross, {}},
        {"between rows", gapDown, gapDown, {}},
        {"pressed in one cell, released in another", cell0, cell1, {}},
        {"pressed between cells, released on one", gapAcross, cell1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_picks.clear();
        m_events.clear();
        // Only a case that picked leaves the panel closed; after a miss the next case goes on with
        // the same panel.
        if (!helper().isOpen()) open();
        QTest::mousePress(grid->grid(), Qt::LeftButton, {}, at(c.press));
        QTest::mouseRelease(grid->grid(), Qt::LeftButton, {}, at(c.release));
        EXPECT_EQ(m_picks, c.picks);
        EXPECT_EQ(helper().isOpen(), c.picks.isEmpty()) << "a pick closes the panel, nothing else does";
        if (!c.picks.isEmpty()) { EXPECT_TRUE(m_openAtPick) << "the text is handed over before the panel closes"; }
        EXPECT_EQ(m_events, c.picks.isEmpty() ? QStringList() : QStringList{"/v1/system/visitor/172"});
        // Deletes a panel closed by this case, so that nothing of it is left when the next case
        // opens one.
        flush();
    }
}

TEST_F(EmojiGridTest, TheLastEmojiIsReachedByScrollingAndMovesTheCaretByTwoUnits) {
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    const QPoint last = cellCentre(grid, 130);
    // The click below goes straight to the inner widget and would arrive even if the cell were
    // scrolled out of sight, so its visibility is checked separately.
    ASSERT_TRUE(grid->viewport()->rect().contains(grid->grid()->mapTo(grid->viewport(), last)));
    m_edit->setText(QStringLiteral("ab"));
    m_edit->setCursorPosition(1);
    QTest::mouseClick(grid->grid(), Qt::LeftButton, {}, last);
    EXPECT_EQ(m_picks, QStringList{QString::fromUtf16(u"\xD83C\xDD95")});
    // The literal is split before "b" because a hex escape takes every hex digit that follows:
    // unsplit, it would read \xDD95b. The emoji is a surrogate pair, so the caret goes from 1 to
    // 3.
    EXPECT_EQ(m_edit->text(), QString::fromUtf16(u"a\xD83C\xDD95" "b"));
    EXPECT_EQ(m_edit->cursorPosition(), 3);
}

TEST_F(EmojiGridTest, TheCellUnderThePointerHasAGreyGround) {
    // Paints the grid anew and samples three pixels in from the cell's corner, where the ground
    // shows beside the glyph.
    const auto groundAt = [&](int index) {
        const QImage image = grid->grid()->grab().toImage();
        return image.pixelColor(grid->cellRect(index).topLeft().toPoint() + QPoint(3, 3));
    };
    EXPECT_EQ(groundAt(3), QColor(Qt::white));
    moveTo(grid->grid(), cellCentre(grid, 3));
    EXPECT_TRUE(grid->isHovered(3));
    EXPECT_EQ(groundAt(3), ChatBarStickerWidget::kHoverColor);
    moveTo(grid->grid(), cellCentre(grid, 4));
    EXPECT_FALSE(grid->isHovered(3));
    EXPECT_TRUE(grid->isHovered(4));
    EXPECT_EQ(groundAt(3), QColor(Qt::white));
    // In the gap right of cell 4 no cell may be hovered, so the last one has to be cleared and not
    // kept.
    moveTo(grid->grid(), QPoint(int(grid->cellRect(4).right() + 4), cellCentre(grid, 4).y()));
    for (int i = 0; i < 131; ++i) EXPECT_FALSE(grid->isHovered(i)) << i;
}

// A glyph of each run drawn in colour, not as a black outline or a box.
TEST_F(EmojiGridTest, EmojiAreDrawnInColour) {
    const QImage image = grid->grid()->grab().toImage();
    // U+1F601, U+2705, U+1F680, U+24C2 (no emoji presentation of its own), U+1F195.
    for (int index : {0, 59, 86, 120, 130}) {
        // Rounding outwards can pass the image's edge, and pixelColor() needs coordinates inside
        // it.
        const QRect cell = grid->cellRect(index).toAlignedRect() & image.rect();
        // Black, white and grey have saturation 0, so an outline or box glyph adds nothing to this
        // count.
        int coloured = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixelColor(x, y).hsvSaturation() > 80) ++coloured;
        EXPECT_GT(coloured, 20) << "emoji " << index << " has no colour: is a colour emoji font installed "
                                << "(fonts-noto-color-emoji)?";
    }
}

// Shows the window but leaves the panel closed, so each test controls the first opening itself.
class EmojiHelperTest : public EmojiPanelTest {
protected:
    void SetUp() override {
        EmojiPanelTest::SetUp();
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
};

TEST_F(EmojiHelperTest, TheButtonTogglesThePanelAboveLeftOrBelowIt) {
    struct Case {
        bool isCalculated;
        QPoint offset;
    };
    for (const Case& c : {Case{true, {-200, -300}}, Case{false, {0, 20}}}) {
        SCOPED_TRACE(c.isCalculated);
        toggle(c.isCalculated);
        ASSERT_TRUE(helper().isOpen());
        QWidget* layer = helper().layer();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(layer));
        // The button's corner is at (120+520, 160+440) = (640, 600) on screen, so the panel is
        // expected at (440, 300) when calculated and at (640, 620) otherwise.
        EXPECT_EQ(layer->geometry(), QRect(kWindowAt + kButtonAt + c.offset, QSize(400, 302)));
        EXPECT_EQ(layer->geometry().topLeft(), m_window->mapToGlobal(m_button->pos() + c.offset));

        // A QPointer turns null when its object is destroyed, which tells a deleted panel from one
        // merely hidden.
        const QPointer<QWidget> first = layer;
        toggle(c.isCalculated);  // the second click closes it, inserting nothing
        EXPECT_FALSE(helper().isOpen());
        flush();
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(m_picks.isEmpty());
        EXPECT_TRUE(m_edit->text().isEmpty());
    }
}

TEST_F(EmojiHelperTest, OnePanelForAllEditorsAnotherButtonClosesIt) {
    auto* other = new QPushButton(m_window.get());
    other->setGeometry(300, 500, 24, 24);
    other->show();
    toggle();
    const QPointer<QWidget> first = helper().layer();
    bool otherPicked = false;
    // With a panel open, a call from any button only closes it; this callback is not kept for
    // later.
    helper().showEmojiToast(other, [&](const QString&) { otherPicked = true; });
    EXPECT_FALSE(helper().isOpen());
    flush();
    EXPECT_TRUE(first.isNull());
    // A panel handed in while one is open is dropped, not leaked or shown.
    toggle();
    QPointer<EmojiStackWidget> spare = new EmojiStackWidget(EmojiModel::tableList(), {}, {});
    helper().showEmojiToast(other, spare.data());
    // Null without a flush(): the helper takes over the panel it is given and deletes it at once.
    EXPECT_TRUE(spare.isNull());
    EXPECT_FALSE(helper().isOpen());
    EXPECT_FALSE(otherPicked);
}

TEST_F(EmojiHelperTest, APointerDownOutsideClosesThePanelButNotWhileThePointerIsOverIt) {
    toggle();
    QWidget* layer = helper().layer();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(layer));
    enter(layer);
    ASSERT_TRUE(helper().pointerInside());
    // Stands for a press elsewhere; the helper ignores it while its pointer-inside state is set.
    helper().hideEmojiToast();
    EXPECT_TRUE(helper().isOpen());

    leave(layer);
    EXPECT_FALSE(helper().pointerInside());
    helper().hideEmojiToast();
    EXPECT_FALSE(helper().isOpen());
}

TEST_F(EmojiHelperTest, APickUnderThePointerLeavesNoStaleHoverForTheNextPanel) {
    toggle();
    ChatBarStickerWidget* grid = openPanel()->grid();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(helper().layer()));
    enter(helper().layer());
    moveTo(grid->grid(), cellCentre(grid, 0));
    ASSERT_TRUE(helper().pointerInside());
    QTest::mouseClick(grid->grid(), Qt::LeftButton, {}, cellCentre(grid, 0));
    ASSERT_EQ(m_picks.size(), 1);
    // No leave event was sent, so closing on a pick has to reset this state itself. Otherwise the
    // hideEmojiToast() below would be ignored and the next panel would stay open.
    EXPECT_FALSE(helper().pointerInside());
    flush();
    toggle();
    helper().hideEmojiToast();  // the pointer never went over this one
    EXPECT_FALSE(helper().isOpen());
}

TEST_F(EmojiHelperTest, APanelClosedWithItsWindowIsClosedForTheHelperToo) {
    toggle();
    enter(helper().layer());
    ASSERT_TRUE(helper().pointerInside());
    // Takes the panel down without a toggle, a pick or a hide, so the helper has to notice the
    // loss by itself.
    m_window.reset();
    EXPECT_FALSE(helper().isOpen());
    EXPECT_FALSE(helper().pointerInside());
}

TEST_F(EmojiHelperTest, ThePanelNeverTakesTheFocus) {
    toggle();
    QWidget* layer = helper().layer();
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->isWindow());
    EXPECT_TRUE(layer->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(layer->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Window types share bits, so the type is compared whole; testFlag() suits only the
    // independent hints above.
    EXPECT_EQ(layer->windowType(), Qt::Tool);
    EXPECT_TRUE(layer->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(layer->focusPolicy(), Qt::NoFocus);
    // The descendants count too: a click on one that accepts focus could take it from the editor,
    // whose caret marks where picks go.
    for (QWidget* w : layer->findChildren<QWidget*>())
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
}

}  // namespace
