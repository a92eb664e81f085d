// The feature settings page: the key boxes, the text-size slider stored at
// once and applied to the window, and (with PARVOK_SCREENSHOT_DIR set) its
// picture as settings-feat.png.
#include "app/app_service.h"
#include "config/global.h"
#include "layout/app_page.h"
#include "pages/setting/feat_page.h"
#include "pages/setting/set_base.h"
#include "routes/placeholder_page.h"
#include "support/test_env.h"
#include "utils/app_storage_util.h"
#include "utils/service_registry.h"
#include "widget/custom_slider.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using K = KeyboardSetType;

// The page under test is owned by the frame, and the text scale is put back to 1.0 before and
// after each test because textScaleNotifier is shared by them all.
class FeatPageTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        // This comes before init(), which can itself change the notifier from the stored size, as
        // the test that stores 1.3 shows.
        textScaleNotifier.set(1.0);
        AppService::to()->init();
    }
    void TearDown() override {
        // The widgets go first, so no live page is left to react when the scale is reset and the
        // base class tears down.
        frame.reset();
        textScaleNotifier.set(1.0);
        DataRootTest::TearDown();
    }
    // The page is handed to the frame, so the returned pointer may be used only while the frame
    // lives. Events are processed before returning so that the widgets are shown and laid out,
    // which clicks at computed positions depend on.
    FeatPage* open() {
        auto* page = new FeatPage;
        frame = std::make_unique<SetBase>(page);
        frame->resize(900, 700);
        frame->show();
        QCoreApplication::processEvents();
        return page;
    }
    static void click(CustomCheckBoxWidget* box) { QTest::mouseClick(box->icon(), Qt::LeftButton); }
    static void clickPoint(CustomSlider* slider, int index) {
        QTest::mouseClick(slider, Qt::LeftButton, {}, slider->pointRect(index).center());
    }
    // Lists the ticked boxes key by key, send before line, so the order follows the keys and not
    // the rows. After a swap the result is therefore "line Enter" and then "send Shift + Enter".
    static QStringList ticks(FeatPage* page) {
        QStringList out;
        for (K k : {K::enter, K::enterAndShift}) {
            if (page->sendBox(k)->isTicked()) out << "send " + page->sendBox(k)->label();
            if (page->lineBox(k)->isTicked()) out << "line " + page->lineBox(k)->label();
        }
        return out;
    }
    std::unique_ptr<SetBase> frame;
};

TEST_F(FeatPageTest, AFreshInstallationShowsEnterToSendAndTheKnobOn14px) {
    FeatPage* page = open();
    EXPECT_EQ(ticks(page), (QStringList{"send Enter", "line Shift + Enter"}));
    EXPECT_EQ(page->slider()->value(), 1.0);
    // Step 1.0 has index 1 of 8, so the knob's left edge belongs at 320 / 7, about 45.7, on a
    // width of 340.
    EXPECT_EQ(page->slider()->knobTarget(), CustomSlider::knobLeft(1, 340, 8));
    EXPECT_TRUE(ServiceRegistry::isRegistered<FeatLogic>()) << "the controller lives with the page";
    frame.reset();
    EXPECT_FALSE(ServiceRegistry::isRegistered<FeatLogic>());
}

TEST_F(FeatPageTest, TheRouteBuildsThePageInsideTheSettingsFrame) {
    // The built widget comes back as a raw pointer without a parent here, so the test takes
    // ownership of it.
    std::unique_ptr<QWidget> built(Pages::build(QStringLiteral("/setting/feat")));
    auto* base = qobject_cast<SetBase*>(built.get());
    ASSERT_TRUE(base);
    EXPECT_TRUE(qobject_cast<FeatPage*>(base->child()));
    EXPECT_EQ(base->findChild<TitleWidget*>()->title(), QStringLiteral("功能设置"));
}

TEST_F(FeatPageTest, ClickingATickedBoxChangesAndWritesNothing) {
    FeatPage* page = open();
    click(page->sendBox(K::enter));
    click(page->lineBox(K::enterAndShift));
    EXPECT_EQ(ticks(page), (QStringList{"send Enter", "line Shift + Enter"}));
    // Null means that no entry exists at all, so this also rules out a click that merely wrote the
    // unchanged keys again.
    EXPECT_TRUE(AppStorageUtil::get("keyBoardSendDataType").isNull());
    EXPECT_TRUE(AppStorageUtil::get("keyBoardLineType").isNull());
    // The label does not react; only the icon does.
    QTest::mouseClick(page->sendBox(K::enterAndShift)->findChild<QLabel*>(), Qt::LeftButton);
    EXPECT_EQ(ticks(page), (QStringList{"send Enter", "line Shift + Enter"}));
}

TEST_F(FeatPageTest, ChoosingAKeyMovesTheOtherRowAndStoresBothByName) {
    FeatPage* page = open();
    // Sending starts on Enter and the line break on Shift + Enter. Taking Shift + Enter for
    // sending would leave both rows on one key, so the line break has to move to Enter.
    click(page->sendBox(K::enterAndShift));
    EXPECT_EQ(ticks(page), (QStringList{"line Enter", "send Shift + Enter"}));
    EXPECT_EQ(AppService::to()->keyBoardSendDataType.value(), K::enterAndShift);
    EXPECT_EQ(AppService::to()->keyBoardLineType.value(), K::enter);
    EXPECT_EQ(AppStorageUtil::getString("keyBoardSendDataType"), "enterAndShift");
    EXPECT_EQ(AppStorageUtil::getString("keyBoardLineType"), "enter");

    click(page->lineBox(K::enterAndShift));
    EXPECT_EQ(ticks(page), (QStringList{"send Enter", "line Shift + Enter"}));
    EXPECT_EQ(AppStorageUtil::getString("keyBoardSendDataType"), "enter");
    EXPECT_EQ(AppStorageUtil::getString("keyBoardLineType"), "enterAndShift");

    restartStorage();
    AppService::to()->init();
    EXPECT_EQ(AppService::to()->keyBoardSendDataType.value(), K::enter) << "read back after a restart";
}

TEST_F(FeatPageTest, TheBoxesFollowTheServiceWhenAnotherViewChangesIt) {
    FeatPage* page = open();
    // The values are set on the service without a click. Between the two calls both rows hold the
    // same key, so only the state after the second one is compared.
    AppService::to()->keyBoardSendDataType.set(K::enterAndShift);
    AppService::to()->keyBoardLineType.set(K::enter);
    EXPECT_EQ(ticks(page), (QStringList{"line Enter", "send Shift + Enter"}));
}

TEST_F(FeatPageTest, TheLastPointStores184AndTheWholeWindowGrowsButTheSliderWords) {
    isLoginPage = true;
    AppPage window;
    EXPECT_EQ(window.font().pixelSize(), 14);
    FeatPage* page = open();
    auto* title = frame->findChild<TitleWidget*>()->findChild<QLabel*>();
    const int titleBefore = title->font().pixelSize();
    // QFont is a value, so this copy keeps the old size for the comparison after the scale has
    // changed.
    const QFont wordsBefore = page->sliderWords()->font();

    clickPoint(page->slider(), 1);  // the current step: nothing
    // The fallback of -1 is no possible step, so getting it back shows that nothing was stored.
    EXPECT_EQ(AppStorageUtil::getDouble("textScale", -1), -1);

    clickPoint(page->slider(), 7);
    EXPECT_EQ(page->slider()->value(), 1.84);
    EXPECT_EQ(AppStorageUtil::getDouble("textScale", 0), 1.84);
    EXPECT_EQ(textScaleNotifier.value(), 1.84);
    // 14 px times 1.84 is 25.76, which rounds to 26.
    EXPECT_EQ(window.font().pixelSize(), 26) << "the window's text follows at once";
    EXPECT_GT(title->font().pixelSize(), titleBefore);
    EXPECT_EQ(page->sliderWords()->font(), wordsBefore);
}

TEST_F(FeatPageTest, AStoredSizeBetweenStepsShowsAsTheNearestAfterTheNextStart) {
    // 1.3 is 0.03 away from 1.27 and 0.10 away from 1.4, so init() must settle on 1.27. The
    // restart makes the service read the value from storage as a new run would.
    AppStorageUtil::put("textScale", 1.3);
    restartStorage();
    AppService::to()->init();
    EXPECT_EQ(textScaleNotifier.value(), 1.27);
    FeatPage* page = open();
    EXPECT_EQ(page->slider()->value(), 1.27);
}

TEST_F(FeatPageTest, Screenshot) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    open();
    // The frame gets its own window colour and fills its background with it, because grab()
    // renders this widget and not what would lie behind it on a screen.
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF8));
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);
    QCoreApplication::processEvents();
    // Saving does not create folders, so the named directory has to exist already or this check
    // fails.
    EXPECT_TRUE(frame->grab().save(QDir(dir).filePath(QStringLiteral("settings-feat.png"))));
}

}  // namespace
