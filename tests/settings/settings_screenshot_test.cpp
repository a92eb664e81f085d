// With PARVOK_SCREENSHOT_DIR set: the settings page of a signed-in user,
// written as settings-page.png.
#include "settings_fixture.h"

#include "config/global.h"
#include "pages/setting/setting_page.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// The directory variable decides whether the fixture is built at all, so both overrides test the
// same `dir`.
class SettingsScreenshotTest : public test::SettingsTest {
protected:
    void SetUp() override {
        dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
        // The skip returns from SetUp() before the base fixture has started, but TearDown() still
        // runs, which is why it checks `dir` before taking anything down.
        if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
        SettingsTest::SetUp();
    }
    void TearDown() override {
        if (!dir.isEmpty()) SettingsTest::TearDown();
    }
    QString dir;
};

TEST_F(SettingsScreenshotTest, TheSettingsPage) {
    // A fixed version, set before the page is built, keeps the picture independent of the running
    // build.
    Global::appVersion = QStringLiteral("1.2.3");
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF8));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto* page = new SettingPage(nullptr, window.get());
    page->resize(window->size());
    window->show();
    page->startEditing();
    // Lets pending layout and the opened name field settle before the grab.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QDir(dir).filePath(QStringLiteral("settings-page.png"))));
}

}  // namespace
