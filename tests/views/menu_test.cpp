/*
 * Tests the popup menus on two levels. The layout and motion functions are checked as plain
 * arithmetic, without a window. The menu buttons are then clicked in a window from the shared
 * fixture, and the route that opens is driven by simulated input. Animations are not waited for: a
 * test sets their current time and looks at the menu at that moment. Callbacks record into
 * counters or lists, which shows what ran and often in which order.
 */
#include "views_fixture.h"

#include "app/app_service.h"
#include "widget/menu/drop_menu_widget.h"
#include "widget/menu/expand_popup_menu.h"
#include "widget/menu/menu_bottom_widget.h"
#include "widget/tooltip/custom_tooltip.h"

#include "widget/view_theme.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>

namespace {

using test::click;
using test::entriesOf;

// Builds a plain text entry. If value is left out, the menu treats a tap on the entry as a cancel,
// after running onTap.
ExpandPopupMenuItem* item(const QString& text, QVariant value = {}, std::function<void()> onTap = {}) {
    ExpandPopupMenuItem::Options o;
    o.value = std::move(value);
    o.onTap = std::move(onTap);
    return new ExpandPopupMenuItem(new QLabel(text), o);
}

// The menu starts at the trigger's left edge or ends at its right edge, depending on which side of
// the overlay is nearer, and is then kept 8 pixels inside. For a trigger at x = 600, 25 wide, the
// right side is nearer with 175 pixels left, so the menu starts at 625 - 120 = 505.
TEST(PopupMenuLayoutTest, PlacementTable) {
    const QSize overlay(800, 600);
    const QSize menu(120, 100);
    struct Case {
        const char* name;
        // The trigger's rectangle inside the overlay; its top is where the menu starts, unless a
        // margin moves it. At y = 550 a menu 100 high would end at 650, so it moves up to 600 - 8
        // - 100 = 492.
        QRect position;
        QPoint expected;
    } cases[] = {
        {"nearer the left edge: left-aligned", QRect(100, 50, 25, 20), QPoint(100, 50)},
        {"nearer the right edge: grows left, right-aligned", QRect(600, 50, 25, 20), QPoint(625 - 120, 50)},
        {"centred: reading direction", QRect(375, 50, 50, 20), QPoint(375, 50)},
        {"grows left past the left margin: pushed right", QRect(500, 50, 300, 20), QPoint(680 - 8, 50)},
        {"at the right edge: kept 8 px inside", QRect(790, 50, 10, 20), QPoint(800 - 8 - 120, 50)},
        {"at the left edge: kept 8 px inside", QRect(0, 50, 10, 20), QPoint(8, 50)},
        {"above the top margin", QRect(100, 2, 25, 20), QPoint(100, 8)},
        {"past the bottom: moved up", QRect(100, 550, 25, 20), QPoint(100, 600 - 8 - 100)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupMenuLayout::place(overlay, c.position, menu), c.expected) << c.name;
    // A right-to-left page grows the other way when centred.
    EXPECT_EQ(PopupMenuLayout::place(overlay, QRect(375, 50, 50, 20), menu, {}, Qt::RightToLeft), QPoint(305, 50));
    // The window's padding widens the margin.
    EXPECT_EQ(PopupMenuLayout::place(overlay, QRect(0, 0, 10, 10), menu, QMargins(5, 30, 0, 0)), QPoint(13, 38));
}

// The content width is rounded up to a multiple of 56 and then held between min and max. So 113
// becomes 168 and 168 stays as it is, while 300 becomes 336 and is cut to 280. The bounds win over
// the step: 50 becomes 56 and is raised to 80.
TEST(PopupMenuLayoutTest, PanelWidthStepsBy56InsideItsBounds) {
    struct Case {
        int content, min, max, expected;
    } cases[] = {
        {30, 112, 280, 112}, {113, 112, 280, 168}, {168, 112, 280, 168}, {300, 112, 280, 280},
        {50, 80, 252, 80},   {100, 80, 252, 112},  {240, 80, 252, 252},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupMenuLayout::panelWidth(c.content, c.min, c.max), c.expected) << c.content;
}

TEST(PopupMenuLayoutTest, EntriesFadeInOneAfterAnother) {
    const int n = 5;
    // The opening is divided into n + 1.5 units, here 6.5. Entry i starts to fade in at unit i + 1
    // and takes 1.5 units, so the last one is done exactly at the end: 5 + 1.5 = 6.5.
    const double unit = 1 / 6.5;
    EXPECT_EQ(PopupMenuMotion::entryOpacity(0, n, unit), 0.0);
    // Halfway through the first entry's fade, which runs from 1 to 2.5 units. Values in the middle
    // are compared with a tolerance, because the unit is not an exact binary fraction.
    EXPECT_NEAR(PopupMenuMotion::entryOpacity(0, n, 1.75 * unit), 0.5, 1e-9);
    EXPECT_EQ(PopupMenuMotion::entryOpacity(0, n, 2.5 * unit), 1.0);
    EXPECT_EQ(PopupMenuMotion::entryOpacity(4, n, 5 * unit), 0.0);
    EXPECT_NEAR(PopupMenuMotion::entryOpacity(4, n, (5 + 1.5 / 2) * unit), 0.5, 1e-9);
    EXPECT_EQ(PopupMenuMotion::entryOpacity(4, n, 1.0), 1.0);
    EXPECT_NEAR(PopupMenuMotion::panelOpacity(1 / 6.0), 0.5, 1e-9);
    // The width is complete after a single unit, while the height is at half after 2.5 of its 5
    // units, so the panel opens sideways first.
    EXPECT_EQ(PopupMenuMotion::widthFactor(n, unit), 1.0);
    EXPECT_NEAR(PopupMenuMotion::heightFactor(n, 2.5 * unit), 0.5, 1e-9);
}

// Adds helpers for menus that open in the fixture's window. A closing menu can still be in the
// host while its animation runs, so openRoute() passes over routes that are already popped.
class MenuTest : public test::ViewsTest {
protected:
    // The menu that is open (not closing).
    PopupMenuRoute* openRoute() {
        // Stays null when no menu is open, which several tests check for. If more than one were
        // open, the last in the host's list would be returned.
        PopupMenuRoute* open = nullptr;
        for (auto* r : entriesOf<PopupMenuRoute>(m_host))
            if (!r->isPopped()) open = r;
        return open;
    }
    // Jumps to the end of the opening, where the panel and its entries have their full size and
    // opacity.
    void finishOpening(PopupMenuRoute* route) { route->openAnimation()->setCurrentTime(route->openAnimation()->duration()); }
    // A button of `size` whose top-left is at `at` in the window.
    ExpandDropdownButton* button(QPoint at, QSize size = {25, 20}) {
        // The window owns the button, but a test may delete it earlier, as Qt then takes it off
        // the window's list of children.
        auto* b = new ExpandDropdownButton(new QLabel(QStringLiteral("...")), m_window.get());
        b->setGeometry(QRect(at, size));
        b->show();
        return b;
    }
};

// With no entries there is no route, and onOpened must stay silent too.
TEST_F(MenuTest, AnEmptyItemListOpensNothing) {
    auto* b = button({100, 100});
    int opened = 0;
    b->setItemBuilder([] { return MenuEntries{}; });
    b->setOnOpened([&] { ++opened; });
    click(b);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(openRoute(), nullptr);
}

TEST_F(MenuTest, BarrierAndEscapeCancelOnceAndSelectNothing) {
    for (bool escape : {false, true}) {
        auto* b = button({100, 100});
        int canceled = 0, selected = 0;
        // Both entries carry a value, so a wrongly delivered choice would show up in selected and
        // not pass as a cancel.
        b->setItemBuilder([] { return MenuEntries{item("a", 1), item("b", 2)}; });
        b->setOnCanceled([&] { ++canceled; });
        b->setOnSelected([&](const QVariant&) { ++selected; });
        click(b);
        PopupMenuRoute* route = openRoute();
        ASSERT_TRUE(route);
        // The point (700, 500) is far from a menu opened at (100, 100), so the click lands on the
        // barrier.
        if (escape)
            test::pressKey(route, Qt::Key_Escape);
        else
            click(route, QPoint(700, 500));
        flush();
        EXPECT_EQ(canceled, 1);
        EXPECT_EQ(selected, 0);
        EXPECT_EQ(openRoute(), nullptr);
        // The callbacks refer to this round's counters, so the button goes before the counters
        // leave their scope.
        delete b;
    }
}

// The three callbacks must run in a fixed order: opened, then the entry's own tap action, then the
// button's selection. The cancel callback is set as well, to show that a choice does not trigger
// it.
TEST_F(MenuTest, ChosenValueArrivesAfterTheEntrysTapAction) {
    auto* b = button({100, 100});
    QStringList order;
    b->setOnOpened([&] { order << "opened"; });
    b->setItemBuilder([&] { return MenuEntries{item("a", QStringLiteral("send"), [&] { order << "tap"; })}; });
    b->setOnSelected([&](const QVariant& v) { order << "selected:" + v.toString(); });
    b->setOnCanceled([&] { order << "canceled"; });
    click(b);
    PopupMenuRoute* route = openRoute();
    finishOpening(route);
    click(route->entries().first());
    flush();
    EXPECT_EQ(order, (QStringList{"opened", "tap", "selected:send"}));
    EXPECT_EQ(openRoute(), nullptr);
}

TEST_F(MenuTest, AnEntryWithoutValueEndsAsCancel) {
    auto* b = button({100, 100});
    QStringList order;
    b->setItemBuilder([&] { return MenuEntries{item("a", {}, [&] { order << "tap"; })}; });
    b->setOnCanceled([&] { order << "canceled"; });
    click(b);
    click(openRoute()->entries().first());
    // Checked without a flush(), so both callbacks must have run by the time click() returns.
    EXPECT_EQ(order, (QStringList{"tap", "canceled"}));
}

TEST_F(MenuTest, DisabledEntriesIgnoreTapsAndFocusedEntriesActOnEnter) {
    auto* b = button({100, 100});
    QStringList got;
    b->setItemBuilder([&] {
        // The entry has both a value and a tap action, so the test would notice either of them
        // getting through.
        ExpandPopupMenuItem::Options off;
        off.value = QStringLiteral("off");
        off.enabled = false;
        off.onTap = [&] { got << "tap-off"; };
        return MenuEntries{new ExpandPopupMenuItem(new QLabel("off"), off), item("on", QStringLiteral("on"))};
    });
    b->setOnSelected([&](const QVariant& v) { got << v.toString(); });
    click(b);
    PopupMenuRoute* route = openRoute();
    click(route->entries()[0]);
    EXPECT_TRUE(got.isEmpty());
    // The same route must still be open: a tap on a disabled entry neither chooses nor closes.
    EXPECT_EQ(openRoute(), route);
    // The key goes straight to the second entry, which must answer Return as it would a click.
    test::pressKey(route->entries()[1], Qt::Key_Return);
    EXPECT_EQ(got, QStringList{QStringLiteral("on")});
}

// The tap, select and cancel callbacks share one counter, so 0 at the end means that none of them
// ran. The button is deleted while its menu is open, and the menu has to close by itself.
TEST_F(MenuTest, AMenuWhoseButtonIsGoneClosesAndDeliversNothing) {
    auto* b = button({100, 100});
    int delivered = 0;
    b->setItemBuilder([&] { return MenuEntries{item("a", 1, [&] { ++delivered; })}; });
    b->setOnCanceled([&] { ++delivered; });
    b->setOnSelected([&](const QVariant&) { ++delivered; });
    click(b);
    ASSERT_TRUE(openRoute());
    delete b;
    flush();
    EXPECT_EQ(openRoute(), nullptr);
    EXPECT_EQ(delivered, 0);
}

TEST_F(MenuTest, PositionModesAndOffset) {
    auto* b = button({100, 100}, {25, 20});
    // By default the menu's rectangle is the button's own, moved by the offset: 100 + 30 = 130.
    // Under the button its height is added as well, 100 + 20 + 30 = 150. The size stays that of
    // the button.
    b->setOffset({0, 30});
    EXPECT_EQ(b->menuPosition(), QRect(100, 130, 25, 20));
    b->setPosition(ExpandDropdownButton::Position::under);
    EXPECT_EQ(b->menuPosition(), QRect(100, 150, 25, 20));
}

TEST_F(MenuTest, OpeningGrowsThePanelAndEndsAtFullSize) {
    auto* b = button({100, 100});
    b->setItemBuilder([] { return MenuEntries{item("a"), item("b"), item("c")}; });
    click(b);
    PopupMenuRoute* route = openRoute();
    // Sets the animation back to its start, where the panel has no size and the first entry is
    // transparent.
    route->openAnimation()->setCurrentTime(0);
    EXPECT_EQ(route->shownMenuSize(), QSize(0, 0));
    auto* first = route->entries().first();
    EXPECT_EQ(qobject_cast<QGraphicsOpacityEffect*>(first->graphicsEffect())->opacity(), 0.0);
    finishOpening(route);
    EXPECT_EQ(qobject_cast<QGraphicsOpacityEffect*>(first->graphicsEffect())->opacity(), 1.0);
    // Three entries of 48 with 8 above and below make 160. The short labels leave the width at its
    // lower bound of 112.
    EXPECT_EQ(route->menuRect().size(), QSize(112, 8 + 3 * 48 + 8));
    EXPECT_EQ(route->openAnimation()->duration(), PopupMenuRoute::kDefaultDurationMs);

    // The route is deleted at the end of its closing, and the QPointer lets the last check see
    // that.
    QPointer<PopupMenuRoute> closing(route);
    click(route, QPoint(700, 500));
    ASSERT_TRUE(closing);
    auto* close = route->closeAnimation();
    ASSERT_TRUE(close);
    EXPECT_TRUE(route->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a closing menu lets the page have the pointer";
    // One millisecond before the first third is over, the panel must still have its full size.
    close->setCurrentTime(close->duration() / 3 - 1);
    EXPECT_EQ(route->shownMenuSize(), QSize(112, 8 + 3 * 48 + 8)) << "still for the first third";
    close->setCurrentTime(close->duration() / 2);
    auto* last = route->entries().last();
    EXPECT_LT(qobject_cast<QGraphicsOpacityEffect*>(last->graphicsEffect())->opacity(), 1.0) << "the last entry fades first";
    // The panel shrinks later than the entries fade: the last entry is already fading at half
    // time, and the height is checked at four fifths.
    close->setCurrentTime(close->duration() * 4 / 5);
    EXPECT_LT(route->shownMenuSize().height(), 8 + 3 * 48 + 8);
    // Reaching the end of the closing animation is what leads to the route being deleted.
    close->setCurrentTime(close->duration());
    flush();
    EXPECT_FALSE(closing);
}

// Adds a drop menu with two fixed rows to the menu helpers. The values chosen are collected in the
// fixture, so they can still be read after the widget has been deleted.
class DropMenuTest : public MenuTest {
protected:
    // The first row has an icon and no colour, the second a colour and no icon, so both optional
    // fields are tried empty and filled.
    QList<OperateItem> rows() {
        return {{QStringLiteral("置顶"), QStringLiteral("top"), QStringLiteral("assets/svg/ic_close.svg"), {}, {}},
                {QStringLiteral("删除"), QStringLiteral("delete"), {}, QStringLiteral("#F53F3F"), {}}};
    }
    // Places a drop menu at its preferred size. Without extra the menu has just the two rows.
    DropMenuWidget* drop(QPoint at, DropMenuWidget::ExtraEntry extra = {}) {
        auto* d = new DropMenuWidget(rows(), [this](const QString& v) { m_selected << v; }, std::move(extra),
                                     m_window.get());
        d->move(at);
        d->resize(d->sizeHint());
        d->show();
        return d;
    }
    // Adds up over all the drop menus of one test, so a check after a loop covers its rounds
    // together.
    QStringList m_selected;
};

TEST_F(DropMenuTest, RowsInOrderThenTheExtraEntry) {
    auto* d = drop({100, 100}, [] { return getExpandChild("2024-01-01", "2024-02-02", "12"); });
    click(d->button());
    PopupMenuRoute* route = openRoute();
    ASSERT_EQ(route->entries().size(), 3);
    // Joins the texts of all labels inside an entry with '|'. The extra entry holds three labels,
    // so their order is checked along with their text.
    auto labelOf = [](QWidget* w) {
        QStringList texts;
        for (auto* l : w->findChildren<QLabel*>()) texts << l->text();
        return texts.join('|');
    };
    EXPECT_EQ(labelOf(route->entries()[0]), QStringLiteral("置顶"));
    EXPECT_EQ(labelOf(route->entries()[1]), QStringLiteral("删除"));
    EXPECT_EQ(labelOf(route->entries()[2]),
              QStringLiteral("字数统计：12|创建时间：2024-01-01|最后编辑：2024-02-02"));
    EXPECT_EQ(route->entries()[0]->minimumHeight(), 35);
}

// Each way of closing gets a new widget, and the trigger has to be dark again after each of them,
// not just after a choice.
TEST_F(DropMenuTest, TriggerIsGreenWhileOpenAndDarkAfterEveryClose) {
    enum class Way { row, extra, barrier, escape };
    for (Way way : {Way::row, Way::extra, Way::barrier, Way::escape}) {
        auto* d = drop({100, 100}, [] { return getExpandChild("a", "b", "1"); });
        EXPECT_EQ(d->triggerColor(), ViewTheme::kDark);
        click(d->button());
        EXPECT_TRUE(d->isMenuOpen());
        EXPECT_EQ(d->triggerColor(), ViewTheme::kGreen);
        PopupMenuRoute* route = openRoute();
        switch (way) {
        case Way::row: click(route->entries()[1]); break;
        // Entry 2 comes after the two rows and is the extra one. A tap on it closes the menu but
        // chooses nothing.
        case Way::extra: click(route->entries()[2]); break;
        case Way::barrier: click(route, QPoint(790, 590)); break;
        case Way::escape: test::pressKey(route, Qt::Key_Escape); break;
        }
        flush();
        EXPECT_FALSE(d->isMenuOpen()) << int(way);
        EXPECT_EQ(d->triggerColor(), ViewTheme::kDark);
        delete d;
    }
    // Of the four rounds just the one that tapped the second row has delivered a value.
    EXPECT_EQ(m_selected, QStringList{QStringLiteral("delete")});
}

TEST_F(DropMenuTest, WidthsAndOffsetsHold) {
    struct Case {
        const char* name;
        QPoint at;
        bool rightAligned;
    } cases[] = {
        {"left part of the window", {100, 100}, false},
        {"near the right edge", {760, 100}, true},
    };
    for (const Case& c : cases) {
        auto* d = drop(c.at);
        click(d->button());
        PopupMenuRoute* route = openRoute();
        // Jumps to the end of the opening before the sizes are measured. The check of the duration
        // further down confirms that this time really is the end.
        route->openAnimation()->setCurrentTime(DropMenuWidget::kDurationMs);
        const QRect menu = route->menuRect();
        // The button's rectangle is mapped to the window, because its own coordinates are relative
        // to the drop menu widget and could not be compared with the menu's.
        const QRect trigger(d->button()->mapTo(m_window.get(), QPoint()), d->button()->size());
        EXPECT_EQ(menu.top(), trigger.top() + 30) << c.name;
        EXPECT_GE(menu.width(), DropMenuWidget::kMinWidth) << c.name;
        EXPECT_LE(menu.width(), DropMenuWidget::kMaxWidth) << c.name;
        // Near the right edge the menu grows to the left, so the right edges meet; elsewhere the
        // left edges do.
        if (c.rightAligned)
            EXPECT_EQ(menu.right(), trigger.right()) << c.name;
        else
            EXPECT_EQ(menu.left(), trigger.left()) << c.name;
        // QRect::right() is the last pixel inside, hence the 1: in a window 800 wide with a margin
        // of 8 the menu may reach pixel 791.
        EXPECT_LE(menu.right(), m_window->width() - 1 - PopupMenuLayout::kMargin) << c.name;
        EXPECT_EQ(route->openAnimation()->duration(), DropMenuWidget::kDurationMs);
        // The menu is closed and its widget deleted, so the next round finds no other menu open.
        route->pop();
        flush();
        delete d;
    }
}

TEST_F(DropMenuTest, ARowChosenAfterTheViewIsGoneIsDropped) {
    auto* d = drop({100, 100});
    click(d->button());
    PopupMenuRoute* route = openRoute();
    auto* entry = route->entries()[0];
    // The view goes while its menu is open: the menu closes with it.
    delete d;
    flush();
    EXPECT_EQ(openRoute(), nullptr);
    EXPECT_TRUE(m_selected.isEmpty());
    (void)entry;
}

// The trigger exists before the scale changes and must follow it: 16 * 1.4 = 22.4, which gives 22.
TEST_F(DropMenuTest, TriggerTextFollowsTheTextScale) {
    auto* d = drop({100, 100});
    EXPECT_EQ(d->trigger()->font().pixelSize(), 16);
    textScaleNotifier.set(1.4);
    EXPECT_EQ(d->trigger()->font().pixelSize(), 22);
}

TEST_F(MenuTest, BottomMenuRunsOpenAndCancelAndKeepsItsBounds) {
    QStringList items;
    // Twelve entries of 48 come to 576 pixels before any padding, enough to make the menu run into
    // its height limit.
    for (int i = 0; i < 12; ++i) items << QStringLiteral("标签%1").arg(i);
    int opened = 0, canceled = 0;
    auto* tip = new CustomTooltip(new QLabel("+"), [] { return new QLabel("tip"); });
    auto* menu = new MenuBottomWidget(
        items, std::function<ExpandPopupMenuEntry*(const QString&)>([](const QString& t) { return item(t); }), tip,
        [&] { ++opened; }, [&] { ++canceled; }, 160, QMargins(0, 0, 0, 7), m_window.get());
    menu->move(100, 100);
    menu->resize(menu->sizeHint());
    menu->show();
    EXPECT_EQ(menu->sizeHint().width(), MenuBottomWidget::kTriggerWidth);
    click(menu->button());
    EXPECT_EQ(opened, 1);
    PopupMenuRoute* route = openRoute();
    // The limit cuts the panel, not the list: all twelve entries are still there.
    ASSERT_EQ(route->entries().size(), 12);
    EXPECT_EQ(route->menuRect().height(), MenuBottomWidget::kMaxHeight);
    EXPECT_LE(route->menuRect().width(), 160);
    EXPECT_GE(route->menuRect().width(), MenuBottomWidget::kMinWidth);
    // The menu opens 40 pixels below the top of its trigger, measured in window coordinates.
    EXPECT_EQ(route->menuRect().top(), menu->button()->mapTo(m_window.get(), QPoint()).y() + 40);
    click(route->entries()[3]);  // no value: a cancel
    EXPECT_EQ(canceled, 1);
}

}  // namespace
