/*
 * Checks where hover cards are placed and when they come and go. The placement rules are first
 * tested as plain arithmetic on a trigger's position, then on shown widgets, where enter() on the
 * trigger puts a card among the overlay host's entries. After leave() an ExtendedToolTip waits for
 * a hide delay on the manual clock, so those tests need advance(), whereas a CustomTooltip hides
 * at once. SelfTooltip is driven by the same calls as ExtendedToolTip.
 */
#include "views_fixture.h"

#include "app/app_service.h"
#include "widget/tooltip/custom_tooltip.h"
#include "widget/tooltip/extended_tool_tip.h"
#include "widget/tooltip/simple_popover_widget.h"

#include <QLabel>
#include <QVariantAnimation>

namespace {

using test::enter;
using test::leave;

// The fixed size keeps the label's text and font out of the placement arithmetic. The card is
// returned without a parent.
QWidget* fixedCard(QSize size) {
    auto* card = new QLabel(QStringLiteral("card"));
    card->setFixedSize(size);
    return card;
}

TEST(ExtendedToolTipPlacementTest, FlipsAboveNearTheBottomAndLeftNearTheRight) {
    const QSize window(800, 600);
    const QSize card(100, 40);
    const QPoint start(30, 20);  // the trigger's size: its lower right corner
    // Downwards the card ends at y + 20 + 40: from 540 that is 600 and just fits, from 550 it is
    // 610, so the offset turns to minus the card's height. Sideways it ends at x + 30 + 100 and
    // needs some spare: from 670 it reaches 800 and turns left, from 655 it leaves 15 and stays.
    // The two directions are decided independently.
    struct Case {
        const char* name;
        QPoint trigger;
        QPoint expected;
    } cases[] = {
        {"room below and right", {100, 100}, {30, 20}},
        {"near the bottom: above", {100, 570}, {30, -40}},
        {"card below would pass the bottom by less than the trigger", {100, 550}, {30, -40}},
        {"card below exactly fits", {100, 540}, {30, 20}},
        {"near the right: to the left", {690, 100}, {-100, 20}},
        {"card beside would pass the right edge by less than the trigger", {670, 100}, {-100, 20}},
        {"right spare of 15 px fits", {655, 100}, {30, 20}},
        {"bottom right corner: both", {760, 580}, {-100, -40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtendedToolTip::adjustOffset(start, c.trigger, card, window), c.expected) << c.name;
}

class TooltipTest : public test::ViewsTest {
protected:
    ExtendedToolTip* tip(QPoint at, QSize card = {100, 40}) {
        // The card is built later, when the pointer enters, so the lambda copies the size; a
        // reference to the parameter would dangle by then.
        auto* t = new ExtendedToolTip(fixedCard({30, 20}), [card] { return fixedCard(card); }, m_window.get());
        t->setGeometry(QRect(at, QSize(30, 20)));
        t->show();
        return t;
    }
};

TEST_F(TooltipTest, CardShowsAtTheTriggersLowerRightAndFadesIn) {
    auto* t = tip({100, 100});
    enter(t);
    ASSERT_TRUE(t->isShown());
    // The trigger's position plus its size: 100 + 30 and 100 + 20.
    EXPECT_EQ(t->cardEntry()->pos(), QPoint(130, 120));
    EXPECT_EQ(t->fadeAnimation()->duration(), ExtendedToolTip::kFadeMs);
    enter(t);  // entering again while shown adds nothing
    EXPECT_EQ(test::entriesOf<QWidget>(m_host).size(), 1);
}

TEST_F(TooltipTest, CardTurnsAboveNearTheBottomAndLeftNearTheRight) {
    auto* t = tip({760, 570});
    enter(t);
    ASSERT_TRUE(t->isShown());
    // Both edges are passed here, 760 + 30 + 100 = 890 and 570 + 20 + 40 = 630, so the card lands
    // at (660, 530).
    EXPECT_EQ(t->cardEntry()->geometry(), QRect(760 - 100, 570 - 40, 100, 40));
}

TEST_F(TooltipTest, PointerMayTravelOntoTheCardAndLeavingBothHidesIt) {
    auto* t = tip({100, 100});
    enter(t);
    leave(t);
    // The pointer reaches the card while the hide is still pending. The full delay that follows
    // runs past the first deadline, so entering the card must have cancelled that hide.
    advance(50);
    enter(t->cardEntry());
    advance(ExtendedToolTip::kHideDelayMs);
    ASSERT_TRUE(t->isShown()) << "the card stays while the pointer is on it";
    leave(t->cardEntry());
    // Leaving the card starts a whole new delay; the time spent before does not count towards it.
    advance(ExtendedToolTip::kHideDelayMs - 1);
    EXPECT_TRUE(t->isShown());
    advance(1);
    EXPECT_FALSE(t->isShown());
}

TEST_F(TooltipTest, ACardWhoseTooltipIsGoneIsRemoved) {
    auto* t = tip({100, 100});
    enter(t);
    leave(t);  // a hide is pending
    // The card is an entry of the overlay host, so the tooltip has to take it away on destruction,
    // and the pending hide must not reach the deleted object.
    delete t;
    advance(ExtendedToolTip::kHideDelayMs);
    EXPECT_TRUE(test::entriesOf<QWidget>(m_host).isEmpty());
}

TEST_F(TooltipTest, SelfTooltipLabelFollowsTheTextScale) {
    auto* t = new SelfTooltip(fixedCard({30, 20}), QStringLiteral("笔记"), m_window.get());
    t->setGeometry(100, 100, 30, 20);
    t->show();
    enter(t);
    auto* label = t->cardEntry()->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("笔记"));
    EXPECT_EQ(label->font().pixelSize(), 12);
    textScaleNotifier.set(1.4);
    // 12 * 1.4 = 16.8, rounded to 17.
    EXPECT_EQ(label->font().pixelSize(), 17);
}

// A click on a rail icon opens its page: the label goes at the press and
// does not come back while the pointer stays; entering anew shows it.
TEST_F(TooltipTest, SelfTooltipGoesWhenItsIconIsPressed) {
    QWidget* icon = fixedCard({30, 20});
    auto* t = new SelfTooltip(icon, QStringLiteral("设置"), m_window.get());
    t->setGeometry(100, 100, 30, 20);
    t->show();
    enter(t);
    ASSERT_TRUE(t->isShown());
    // The click is sent to the icon and not to the tooltip around it, so the tooltip has to notice
    // a press on its child.
    test::click(icon, QPoint(10, 10));
    EXPECT_FALSE(t->isShown());
    advance(ExtendedToolTip::kHideDelayMs);
    EXPECT_FALSE(t->isShown());
    leave(t);
    enter(t);
    EXPECT_TRUE(t->isShown());
}

class CustomTooltipTest : public test::ViewsTest {
protected:
    CustomTooltip* tip(QRect at) {
        auto* t = new CustomTooltip(fixedCard(at.size()), [] { return fixedCard({90, 24}); }, m_window.get());
        t->setGeometry(at);
        t->show();
        return t;
    }
};

TEST_F(CustomTooltipTest, PlacedAboveAndLeftOfTheTrigger) {
    struct Case {
        QRect trigger;
        QPoint expected;
    } cases[] = {{QRect(200, 100, 20, 16), QPoint(120, 71)}, {QRect(50, 300, 30, 30), QPoint(-30, 257)}};
    // Both rows fit x = left - 80 and y = top - height - 13: 200 - 80 = 120 and 100 - 16 - 13 =
    // 71. A negative x such as 50 - 80 = -30 is kept and not pushed back into the window.
    for (const Case& c : cases) {
        EXPECT_EQ(CustomTooltip::placement(c.trigger), c.expected);
        auto* t = tip(c.trigger);
        enter(t);
        ASSERT_TRUE(t->isShown());
        EXPECT_EQ(t->entry()->pos(), c.expected);
        leave(t);
        EXPECT_FALSE(t->isShown());
        delete t;
    }
}

TEST_F(CustomTooltipTest, EnteringTwiceRemovesTheLabelAndDisposalRemovesIt) {
    auto* t = tip(QRect(200, 100, 20, 16));
    enter(t);
    // A second enter without a leave acts as a toggle and removes the label, unlike
    // ExtendedToolTip, which ignores it.
    enter(t);
    EXPECT_FALSE(t->isShown());
    flush();
    EXPECT_TRUE(test::entriesOf<QWidget>(m_host).isEmpty());
    enter(t);
    ASSERT_TRUE(t->isShown());
    delete t;
    flush();
    EXPECT_TRUE(m_host->entries().isEmpty());
}

TEST(SimplePopoverTest, KeepsItsTextAtTheNormalSize) {
    // This test has no fixture to restore the global scale, so it does so on its last line. The
    // checks are EXPECTs, which let it get there even after a failure. Scaling would give 12 *
    // 1.84, about 22 px, instead of 12.
    textScaleNotifier.set(1.84);
    SimplePopoverWidget popover(QStringLiteral("ignored"));
    EXPECT_EQ(popover.textFont().pixelSize(), 12);
    EXPECT_EQ(SimplePopoverWidget::shownText(), QStringLiteral("提取音视频和文章"));
    EXPECT_EQ(popover.size(), QSize(110, 24));
    EXPECT_LE(QFontMetrics(popover.textFont()).horizontalAdvance(SimplePopoverWidget::shownText()), 110);
    textScaleNotifier.set(1.0);
}

}  // namespace
