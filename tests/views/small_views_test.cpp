/*
 * Drives small widgets with synthetic clicks and with events on the shared bus, then reads their
 * state back. A detail view is opened over the fixture's window, closed by a click or by
 * "closeDialog", and judged by what it shares with other views: the global open flag, the
 * tracker's count and the bus's listeners. Closed views are looked at only after flush(), which
 * runs deferred deletes. Animations and the text scale are set by hand, so no test waits for real
 * time.
 */
#include "views_fixture.h"

#include "app/app_service.h"
#include "config/global.h"
#include "utils/event_bus.h"
#include "widget/common/feedback_widget.h"
#include "widget/common/mouse_regions.h"
#include "widget/common/notifiers.h"
#include "widget/common/progress_indicators.h"
#include "widget/common/show_base_page.h"
#include "widget/common/status_views.h"
#include "widget/image_widget.h"

#include <QLabel>
#include <QVariantAnimation>

namespace {

using test::click;

class DetailViewTest : public test::ViewsTest {
protected:
    // The QPointer turns null once the page is destroyed, so a test can tell a closed view from an
    // open one without touching freed memory.
    QPointer<ShowBasePage> open() {
        return ShowBasePage::show(m_window.get(), new QLabel(QStringLiteral("详情")));
    }
    int closeListeners() { return eventBus().listenerCount(QStringLiteral("closeDialog")); }
};

TEST_F(DetailViewTest, OpenViewsAreCountedAndEachRemovesOnlyItsOwnListener) {
    // The flag is global: a view left open by an earlier test would show here and spoil the counts
    // below.
    ASSERT_FALSE(isDetailViewOpen);
    auto first = open();
    auto second = open();
    EXPECT_TRUE(isDetailViewOpen);
    EXPECT_EQ(closeListeners(), 2);

    click(first->closeIcon());
    flush();
    EXPECT_FALSE(first);
    // Closing one of two views takes the listeners from 2 to 1, so the flag has to follow a count
    // and not simply be cleared by the first close.
    EXPECT_TRUE(isDetailViewOpen) << "another detail view is still open";
    EXPECT_EQ(closeListeners(), 1);

    eventBus().emit(QStringLiteral("closeDialog"));
    flush();
    EXPECT_FALSE(second);
    EXPECT_FALSE(isDetailViewOpen);
    EXPECT_EQ(closeListeners(), 0);
    EXPECT_EQ(DetailViewTracker::openCount(), 0);
}

TEST_F(DetailViewTest, CloseDialogClosesEveryOpenView) {
    auto a = open();
    auto b = open();
    eventBus().emit(QStringLiteral("closeDialog"));
    flush();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(isDetailViewOpen);
}

TEST_F(DetailViewTest, TapOnTheContentOrThePageClosesButControlsDoNot) {
    auto page = open();
    // The label leaves the mouse event unaccepted, so Qt passes it up to the parent widgets, and
    // that is how the page gets to close.
    click(page->content());  // a label takes no tap
    flush();
    EXPECT_FALSE(page);

    int taps = 0;
    auto* control = ImageWidget::showSvg("assets/svg/ic_close.svg", {}, 16, 16, [&] { ++taps; });
    // With false as the third argument there is no close icon. The click on the control must then
    // count one tap and leave the page open.
    QPointer<ShowBasePage> withControl = ShowBasePage::show(m_window.get(), control, false);
    EXPECT_EQ(withControl->closeIcon(), nullptr);
    click(control);
    flush();
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(withControl);
    click(withControl, QPoint(5, 300));
    flush();
    EXPECT_FALSE(withControl);
    EXPECT_FALSE(isDetailViewOpen);
}

TEST_F(DetailViewTest, ViewGoingWithItsWindowClearsTheFlag) {
    open();
    // Destroying the window takes the page along without any close call, so the flag and the
    // listener must be cleared by destruction itself. It happens at once and needs no flush.
    m_window.reset();
    EXPECT_FALSE(isDetailViewOpen);
    EXPECT_EQ(closeListeners(), 0);
}

class SmallViewsTest : public test::ViewsTest {};

TEST_F(SmallViewsTest, ForceNotifyNotifiesEvenWhenUnchanged) {
    CustomValueNotifier<QString> version{QStringLiteral("1.0.0")};
    QObject owner;
    int calls = 0;
    version.listen(&owner, [&](const QString&) { ++calls; });
    // Both calls pass the value already held. The total of 2 also shows that listen() does not
    // call back on registration.
    version.forceNotify(QStringLiteral("1.0.0"));
    version.forceNotify(QStringLiteral("1.0.0"));
    EXPECT_EQ(calls, 2);
}

TEST_F(SmallViewsTest, LinearProgressFollowsItsEventUntilItEnds) {
    auto* bar = new CustomLinearProgressIndicator(QStringLiteral("sysUpdata"), m_window.get());
    eventBus().emit(QStringLiteral("sysUpdata"), 0.5);
    EXPECT_DOUBLE_EQ(bar->fraction(), 0.5);
    // A payload that is no number must do no harm; the next one, 7.0, is cut to 1.0.
    eventBus().emit(QStringLiteral("sysUpdata"), QStringLiteral("junk"));
    eventBus().emit(QStringLiteral("sysUpdata"), 7.0);
    EXPECT_DOUBLE_EQ(bar->fraction(), 1.0) << "a fraction is kept inside 0..1";
    delete bar;
    // The bus outlives the bar, so a listener left behind would be called on a deleted widget by
    // the emit below.
    EXPECT_EQ(eventBus().listenerCount(QStringLiteral("sysUpdata")), 0);
    eventBus().emit(QStringLiteral("sysUpdata"), 0.2);  // nothing listens, nothing breaks
}

TEST_F(SmallViewsTest, FeedbackRunsTheActionAtOnceAndShrinksThenGrowsBack) {
    int taps = 0;
    auto* feedback = new FeedbackWidget(new QLabel("icon"), [&] { ++taps; }, FeedbackWidget::FeedMode::scale, 0.9, 150,
                                        m_window.get());
    feedback->resize(40, 40);
    feedback->show();
    click(feedback);
    EXPECT_EQ(taps, 1);
    auto* anim = feedback->animation();
    // Halfway through 150 ms the scale has gone half the way from 1 to 0.9: 1 - 0.1 * 0.5 = 0.95.
    anim->setCurrentTime(75);
    EXPECT_NEAR(feedback->childScale(), 0.95, 1e-6);
    anim->setCurrentTime(150);  // the forward run ends and the way back starts
    EXPECT_NEAR(feedback->childScale(), 0.9, 1e-6);
    // The same animation object is used for the way back. An end value of 0 marks the reversed
    // run, so setting 150 again finishes it at scale 1.
    EXPECT_EQ(anim->endValue().toDouble(), 0.0);
    anim->setCurrentTime(150);
    EXPECT_NEAR(feedback->childScale(), 1.0, 1e-6);
}

TEST_F(SmallViewsTest, TextsFollowTheTextScale) {
    EmptyView empty;
    UnderlineMouseRegion link(QStringLiteral("用户协议"), [] {});
    EXPECT_EQ(empty.label()->text(), QStringLiteral("暂无数据"));
    EXPECT_EQ(empty.label()->font().pixelSize(), 14);
    EXPECT_EQ(link.font().pixelSize(), 12);
    // Sizes are scaled and rounded to whole pixels: 14 * 1.4 = 19.6 gives 20, and 12 * 1.4 = 16.8
    // gives 17.
    textScaleNotifier.set(1.4);
    EXPECT_EQ(empty.label()->font().pixelSize(), 20);
    EXPECT_EQ(link.font().pixelSize(), 17);
}

TEST_F(SmallViewsTest, UnderlineLinkRunsItsActionOnTap) {
    int taps = 0;
    auto* link = new UnderlineMouseRegion(QStringLiteral("隐私政策"), [&] { ++taps; }, m_window.get());
    link->resize(link->sizeHint());
    link->show();
    test::enter(link);
    EXPECT_TRUE(link->isHovered());
    click(link);
    EXPECT_EQ(taps, 1);
    test::leave(link);
    EXPECT_FALSE(link->isHovered());
}

TEST_F(SmallViewsTest, SvgIsTintedInSourceInMode) {
    const QImage tinted = ImageWidget::svgPixmap("assets/toast/check-circle.svg", {20, 20}, QColor(255, 0, 0)).toImage();
    const QImage plain = ImageWidget::svgPixmap("assets/toast/check-circle.svg", {20, 20}).toImage();
    // Source-in keeps the alpha of the drawing and replaces its colour. Pixel (10, 3) lies on the
    // drawn shape and (0, 0) outside it; the plain pixmap proves that the red comes from the tint
    // and not from the file.
    EXPECT_EQ(QColor(tinted.pixel(10, 3)).rgb(), QColor(255, 0, 0).rgb());
    EXPECT_EQ(qAlpha(tinted.pixel(0, 0)), 0) << "transparent stays transparent";
    EXPECT_NE(QColor(plain.pixel(10, 3)).rgb(), QColor(255, 0, 0).rgb());
    EXPECT_TRUE(ImageWidget::svgPixmap("assets/svg/no_such_icon.svg", {20, 20}).isNull());
}

}  // namespace
