/*
 * Shows toasts through ToastUtil and ToastExt and looks for them among the visible entries of the
 * window's overlay host. ToastOverlay::install() has to run before a toast is requested, and the
 * fixture empties the presenters afterwards. Two kinds of time are kept apart: the slide is moved
 * by setting the animation's own time, while removal depends on the manual clock, which only
 * advance() moves.
 */
#include "views_fixture.h"

#include "app/app_service.h"
#include "utils/toast_util.h"
#include "widget/image_widget.h"
#include "widget/toast/top_toast.h"

#include <QLabel>
#include <QVariantAnimation>

namespace {

using test::entriesOf;

class ToastTest : public test::ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        ToastOverlay::install();
    }
    // Read the list anew after each advance(), since pointers from an earlier one may belong to
    // toasts already deleted.
    QList<TopToast*> toasts() { return entriesOf<TopToast>(m_host); }
};

TEST_F(ToastTest, SlidesDownFromOwnHeightAboveAndGoesTwoSecondsLater) {
    ToastUtil::showSuccessToast(m_window.get(), QStringLiteral("保存成功"));
    ASSERT_EQ(toasts().size(), 1);
    TopToast* toast = toasts().first();
    EXPECT_EQ(toast->y(), -toast->height()) << "starts one own height above its place";
    EXPECT_EQ(toast->width(), m_window->width()) << "spans the overlay";

    toast->slideAnimation()->setCurrentTime(TopToast::kSlideMs / 2);
    // Only the bounds are checked halfway, so the test does not depend on the easing curve.
    EXPECT_GT(toast->y(), -toast->height());
    EXPECT_LT(toast->y(), 0);
    toast->slideAnimation()->setCurrentTime(TopToast::kSlideMs);
    EXPECT_EQ(toast->y(), 0);
    // The tolerance of 1 covers integer rounding: a box 100 wide at x = 350 in a width of 800 has
    // its QRect centre at 399, not 400.
    EXPECT_NEAR(toast->box()->geometry().center().x(), toast->width() / 2, 1) << "content centred";

    // Setting the slide's time did not move the clock, so the whole display time is still ahead:
    // the toast stands 1 ms before its end and is gone exactly at it.
    advance(TopToast::kDisplayMs - 1);
    EXPECT_EQ(toasts().size(), 1);
    advance(1);
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(ToastTest, ToastsOverlapAtOnePlaceAndEachGoesTwoSecondsAfterItsStart) {
    ToastUtil::showWaringToast(m_window.get(), QStringLiteral("一"));
    // The first toast starts at 0 and ends at 2000 ms, the second starts at 1000 and ends at 3000.
    // A newer toast neither replaces the older nor prolongs it.
    advance(1000);
    ToastUtil::showWaringToast(m_window.get(), QStringLiteral("二"));
    auto shown = toasts();
    ASSERT_EQ(shown.size(), 2);
    // Both slides are brought to their end first, because toasts still sliding could differ in y.
    for (TopToast* t : shown) t->slideAnimation()->setCurrentTime(TopToast::kSlideMs);
    EXPECT_EQ(shown[0]->geometry(), shown[1]->geometry());
    EXPECT_EQ(m_host->entries().last(), shown[1]) << "the newer lies on top";

    advance(1000);
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_EQ(toasts().first()->text(), QStringLiteral("二"));
    advance(1000);
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(ToastTest, EachKindHasItsIconAndTheInfoToastItsFixedText) {
    // showInfoToast takes no text of its own, and showError takes no widget, yet its toast is
    // still expected in this window's host.
    struct Case {
        std::function<void()> show;
        QString icon;
        QString text;
    } cases[] = {
        {[this] { ToastUtil::showSuccessToast(m_window.get(), "a"); }, "assets/toast/check-circle.svg", "a"},
        {[this] { ToastUtil::showErrorToast(m_window.get(), "b"); }, "assets/toast/close-circle.svg", "b"},
        {[this] { ToastUtil::showWaringToast(m_window.get(), "c"); }, "assets/toast/exclamation-circle.svg", "c"},
        {[this] { ToastUtil::showInfoToast(m_window.get()); }, "assets/toast/info-circle.svg",
         QStringLiteral("请填写所有信息后再点完成")},
        {[] { ToastUtil::showError("d"); }, "assets/toast/close-circle.svg", "d"},
    };
    for (const Case& c : cases) {
        c.show();
        ASSERT_EQ(toasts().size(), 1);
        EXPECT_EQ(toasts().first()->iconAsset(), c.icon);
        EXPECT_EQ(toasts().first()->text(), c.text);
        // Rendering the icon as well catches a path that matches the table but has no usable file
        // behind it.
        EXPECT_FALSE(ImageWidget::svgPixmap(c.icon, {18, 18}).isNull()) << c.icon.toStdString();
        // Each toast must be gone before the next row, or the size would be 2 and first() would
        // return the old one.
        advance(TopToast::kDisplayMs);
    }
}

TEST_F(ToastTest, AToastWhoseOwnerIsGoneIsNeverShown) {
    auto* page = new QWidget(m_window.get());
    QPointer<QWidget> owner(page);
    delete page;
    // The owner is null by now, as for a late result whose page was closed. A null owner means
    // that nothing is shown; there is no fallback to another window.
    ToastUtil::showErrorToast(owner.data(), QStringLiteral("迟到的结果"));
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(ToastTest, AToastAppearsInTheWindowOfItsOwner) {
    QWidget other;
    other.resize(300, 200);
    OverlayHost* otherHost = OverlayHost::attach(&other);
    other.show();
    ToastUtil::showSuccessToast(&other, QStringLiteral("x"));
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_EQ(entriesOf<TopToast>(otherHost).size(), 1);
}

TEST_F(ToastTest, LoadingToastShowsTextAndEndsItsWaitWhenGone) {
    // The starting value tells a callback that has not run from one that ran with an empty error,
    // which is how a normal end is reported.
    QString error = QStringLiteral("unset");
    ToastExt::toast(QStringLiteral("已复制"), m_window.get(), [&](const QString& e) { error = e; });
    auto shown = entriesOf<LoadingToast>(m_host);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->text(), QStringLiteral("已复制"));
    EXPECT_EQ(error, QStringLiteral("unset"));
    advance(LoadingToast::kDisplayMs);
    EXPECT_TRUE(entriesOf<LoadingToast>(m_host).isEmpty());
    EXPECT_EQ(error, QString());
}

TEST_F(ToastTest, LoadingToastOfEmptyTextShowsNothingAndFails) {
    QString error;
    ToastExt::toast(QString(), m_window.get(), [&](const QString& e) { error = e; });
    // The failure is reported before toast() returns, so no time has to pass. The next check uses
    // entries(), which would reveal a hidden entry too.
    EXPECT_EQ(error, QStringLiteral("toast msg not null"));
    EXPECT_TRUE(m_host->entries().isEmpty());
}

TEST_F(ToastTest, ToastTextFollowsTheTextScale) {
    ToastUtil::showSuccessToast(m_window.get(), QStringLiteral("x"));
    auto* label = toasts().first()->findChild<QLabel*>();
    EXPECT_EQ(label->font().pixelSize(), 14);
    // The label changes while it is on screen: 14 * 1.4 = 19.6, rounded to 20.
    textScaleNotifier.set(1.4);
    EXPECT_EQ(label->font().pixelSize(), 20);
}

}  // namespace

namespace {

class OverlayHostTest : public test::ViewsTest {};

TEST_F(OverlayHostTest, EntriesStayAbovePageWidgetsAddedLaterAndFollowTheWindowSize) {
    ToastOverlay::install();
    ToastUtil::showSuccess(QStringLiteral("x"));
    // value(0) yields null for an empty list, so a missing toast fails the assertion instead of
    // crashing.
    auto* toast = test::entriesOf<TopToast>(m_host).value(0);
    ASSERT_TRUE(toast);
    auto* page = new QWidget(m_window.get());
    // A new child goes to the end of children(), which is the top of the stacking order, so the
    // overlay's entries have to be raised above it again.
    page->show();
    flush();
    EXPECT_EQ(m_window->children().last(), toast) << "the page does not cover the overlay";
    m_window->resize(640, 480);
    flush();
    EXPECT_EQ(toast->width(), 640);
    EXPECT_EQ(OverlayHost::attach(m_window.get()), m_host) << "one host per window";
    EXPECT_EQ(OverlayHost::of(page), m_host);
}

}  // namespace
