/*
 * Checks the search history list that ShowMenuWidget::show places in a window's overlay: its
 * position and size, its rows, its highlight, its clear icon and its fade-in. The fixture's show()
 * records the select and clear callbacks and jumps the entry animation to its end, so most tests
 * look at a settled list. Input is sent as synthetic events straight to a row or the icon, without
 * moving a real pointer.
 */
#include "views/views_fixture.h"

#include "widget/image_widget.h"
#include "widget/show_menu_widget.h"
#include "widget/view_theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHoverEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

namespace {

// The items differ only in their text; with one user and one time for all, the rows can be told
// apart only by text and place in the list.
QList<SearchNoteItem> searches(const QStringList& texts) {
    QList<SearchNoteItem> out;
    for (const QString& t : texts) out.append(SearchNoteItem{t, QStringLiteral("u1"), QStringLiteral("1700000000000")});
    return out;
}

// Sends the press alone, with no release after it, so a row that reacts has reacted to the press.
// sendEvent delivers it before returning.
void press(QWidget* w) {
    const QPointF at = QPointF(w->rect().center());
    QMouseEvent event(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void hover(QWidget* w, QEvent::Type type) {
    // Enter and leave carry the same positions; the event type is what tells them apart.
    QHoverEvent event(type, QPointF(2, 2), QPointF(2, 2), QPointF(-1, -1));
    QApplication::sendEvent(w, &event);
}

class ShowMenuWidgetTest : public test::ViewsTest {
protected:
    ShowMenuWidget* show(const QStringList& texts) {
        ShowMenuWidget* list = ShowMenuWidget::show(
            m_window.get(), searches(texts), [this](const QString& t) { selected << t; }, [this] { ++clears; });
        // Moves the animation to its end, so the fade cannot tint pixels that a test grabs. The
        // null check is for a window without an overlay, where show() returns nothing.
        if (list) list->entryAnimation()->setCurrentTime(ShowMenuWidget::kEntryMs);
        return list;
    }
    // The white box in window coordinates.
    static QRect boxInWindow(ShowMenuWidget* list) {
        // boxRect() is in the list's own coordinates, so only its corner needs mapping; the size
        // stays as it is.
        return QRect(list->mapTo(list->window(), list->boxRect().topLeft()), list->boxRect().size());
    }
    QStringList selected;
    int clears = 0;
};

TEST_F(ShowMenuWidgetTest, SitsAtItsPlaceInTheOverlayAndScrollsWithoutABarWhenLong) {
    ShowMenuWidget* shortList = show({"一", "二"});
    ASSERT_NE(shortList, nullptr);
    EXPECT_TRUE(m_host->entries().contains(shortList));
    const QRect box = boxInWindow(shortList);
    EXPECT_EQ(box.topLeft(), QPoint(15, 50));
    EXPECT_EQ(box.width(), 255);
    // QRect::right() is the last column inside, left + width - 1. Here that is 15 + 255 - 1 = 269,
    // so the edge lies at 270.
    EXPECT_EQ(box.right() + 1, 270);
    EXPECT_LT(box.height(), ShowMenuWidget::kMaxHeight);
    EXPECT_EQ(shortList->scrollArea()->verticalScrollBar()->maximum(), 0);

    QStringList many;
    // Twenty rows need more room than the box may take, so its height stops at 255 and the
    // remainder must be scrolled to.
    for (int i = 0; i < 20; ++i) many << QStringLiteral("搜索 %1").arg(i);
    ShowMenuWidget* longList = show(many);
    EXPECT_EQ(boxInWindow(longList), QRect(15, 50, 255, 255));
    EXPECT_EQ(longList->rows().size(), 20);
    EXPECT_EQ(longList->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GT(longList->scrollArea()->verticalScrollBar()->maximum(), 0) << "the rest of the list is reachable";
}

TEST_F(ShowMenuWidgetTest, EmptyHistoryStillShowsTheTitleRowWithTheClearIcon) {
    ShowMenuWidget* list = show({});
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->rows().isEmpty());
    EXPECT_EQ(list->title()->text(), QStringLiteral("搜索历史记录"));
    EXPECT_TRUE(list->title()->isVisibleTo(list));
    EXPECT_EQ(list->title()->palette().color(QPalette::WindowText), ViewTheme::kGrey);
    ASSERT_NE(list->clearIcon(), nullptr);
    EXPECT_TRUE(list->clearIcon()->isVisibleTo(list));
    EXPECT_EQ(list->clearIcon()->asset(), QStringLiteral("assets/svg/ic_delete.svg"));
    EXPECT_EQ(list->clearIcon()->size(), QSize(16, 16));
    EXPECT_EQ(list->clearIcon()->toolTip(), QStringLiteral("清空历史记录"));
    // The title row alone keeps the box at least one row high when there is no history.
    EXPECT_GE(list->boxRect().height(), ShowMenuWidget::kRowHeight);
}

TEST_F(ShowMenuWidgetTest, RowsFollowTheListOrderAndCutLongTextsOff) {
    // 200 copies of one wide character cannot fit in the row, which forces the cut.
    const QString longText(200, QChar(0x5B57));
    ShowMenuWidget* list = show({"最近", longText, "更早"});
    ASSERT_EQ(list->rows().size(), 3);
    EXPECT_EQ(list->rows()[0]->text(), QStringLiteral("最近"));
    EXPECT_EQ(list->rows()[1]->text(), longText);
    EXPECT_EQ(list->rows()[2]->text(), QStringLiteral("更早"));
    EXPECT_EQ(list->rows()[0]->shownText(), QStringLiteral("最近"));
    // text() keeps the full search for use on selection, while shownText() is the shortened form
    // ending in an ellipsis.
    const QString cut = list->rows()[1]->shownText();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LT(cut.size(), longText.size());
    EXPECT_LE(list->rows()[1]->fontMetrics().horizontalAdvance(cut), ShowMenuWidget::kWidth);
}

TEST_F(ShowMenuWidgetTest, TheRowThePointerLastMetKeepsTheHighlight) {
    ShowMenuWidget* list = show({"甲", "乙", "丙"});
    // -1 stands for no highlighted row, the state until a pointer first enters one.
    EXPECT_EQ(list->highlightedIndex(), -1);
    for (SearchHistoryRow* row : list->rows()) EXPECT_FALSE(row->isHighlighted());

    test::enter(list->rows()[1]);
    EXPECT_EQ(list->highlightedIndex(), 1);
    EXPECT_TRUE(list->rows()[1]->isHighlighted());
    EXPECT_FALSE(list->rows()[0]->isHighlighted());
    // 0x33D2F2E1 over white, at the row's right end (no text there).
    QWidget* lit = list->rows()[1];
    const QColor ground = lit->grab().toImage().pixelColor(lit->width() - 3, lit->height() / 2);
    // The alpha 0x33 is 51 of 255, or 0.2. Red is 0.2 * 210 + 0.8 * 255 = 246, green 0.2 * 242 +
    // 204 = 252.4 and blue 0.2 * 225 + 204 = 249. The tolerance of 2 absorbs rounding in the
    // blend.
    EXPECT_NEAR(ground.red(), 246, 2);
    EXPECT_NEAR(ground.green(), 252, 2);
    EXPECT_NEAR(ground.blue(), 249, 2);
    QWidget* plain = list->rows()[0];
    EXPECT_EQ(plain->grab().toImage().pixelColor(plain->width() - 3, plain->height() / 2), QColor(Qt::white));

    // Leaving a row changes nothing; the highlight moves only when another row is entered, and
    // then the old row loses it.
    test::leave(list->rows()[1]);
    EXPECT_EQ(list->highlightedIndex(), 1);
    test::enter(list->rows()[2]);
    EXPECT_EQ(list->highlightedIndex(), 2);
    EXPECT_FALSE(list->rows()[1]->isHighlighted());
}

TEST_F(ShowMenuWidgetTest, ClearIconTurnsRedWhileHovered) {
    ShowMenuWidget* list = show({"甲"});
    SvgIcon* icon = list->clearIcon();
    EXPECT_FALSE(list->isClearHovered());
    hover(icon, QEvent::HoverEnter);
    EXPECT_TRUE(list->isClearHovered());
    EXPECT_EQ(icon->color(), QColor(0xEB, 0x30, 0x30));
    hover(icon, QEvent::HoverLeave);
    EXPECT_FALSE(list->isClearHovered());
    // An invalid QColor means that no colour is set, so leaving removes the red instead of
    // replacing it with another colour.
    EXPECT_FALSE(icon->color().isValid());
}

TEST_F(ShowMenuWidgetTest, PressingARowSelectsItsText) {
    ShowMenuWidget* list = show({"甲", "乙"});
    press(list->rows()[1]);
    EXPECT_EQ(selected, QStringList{"乙"});
    EXPECT_EQ(clears, 0);
}

TEST_F(ShowMenuWidgetTest, ClearRunsTheClearActionAndTheListStaysWithItsTitle) {
    ShowMenuWidget* list = show({"甲", "乙"});
    // Taken while both rows exist, so that the height after clearing can be compared with it.
    const int fullHeight = list->boxRect().height();
    test::click(list->clearIcon());
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(selected.isEmpty());

    // The test plays the owner's part here: the click reports through the callback, and the owner
    // then hands in the emptied list.
    list->setSearches({});
    flush();
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->rows().isEmpty());
    EXPECT_EQ(list->highlightedIndex(), -1);
    EXPECT_LT(list->boxRect().height(), fullHeight);
    EXPECT_TRUE(list->clearIcon()->isVisibleTo(list));
    // Rows that were dropped from rows() but kept as child widgets would still be found here.
    EXPECT_EQ(list->findChildren<SearchHistoryRow*>().size(), 0) << "the old rows are gone";
}

TEST_F(ShowMenuWidgetTest, EntryAnimationFadesTheListIn) {
    // Calls the widget's own show() because the fixture's version would skip the animation. Empty
    // callbacks are accepted.
    ShowMenuWidget* list = ShowMenuWidget::show(m_window.get(), searches({"甲"}), {}, {});
    QVariantAnimation* entry = list->entryAnimation();
    EXPECT_EQ(entry->state(), QAbstractAnimation::Running);
    EXPECT_EQ(entry->duration(), ShowMenuWidget::kEntryMs);
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(list->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_LT(fade->opacity(), 1.0);
    entry->setCurrentTime(ShowMenuWidget::kEntryMs);
    EXPECT_EQ(entry->state(), QAbstractAnimation::Stopped);
    // The widget owns its effect, so once it is taken off, the fade pointer must not be used
    // again.
    EXPECT_EQ(list->graphicsEffect(), nullptr) << "once in, the list is drawn as it is";
}

TEST_F(ShowMenuWidgetTest, WindowWithoutOverlayShowsNothing) {
    // A plain widget has no overlay to hold the list, and the result is nullptr, which callers
    // must check.
    QWidget bare;
    EXPECT_EQ(ShowMenuWidget::show(&bare, searches({"甲"}), {}, {}), nullptr);
}

}  // namespace
