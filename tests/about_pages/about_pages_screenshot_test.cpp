// With PARVOK_SCREENSHOT_DIR set: the feedback page with a typed text, the
// update log of the development server and the about page of the rail,
// written as settings-feedback.png, settings-update-log.png and
// settings-about.png.
#include "about_pages_fixture.h"

#include "pages/setting/about_page.h"
#include "pages/setting/tell_us_page.h"
#include "pages/setting/update_log.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Runs only when a target folder is given; dir doubles as the sign that the base fixture was set
// up.
class AboutScreenshotTest : public test::AboutPagesTest {
protected:
    void SetUp() override {
        dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
        // The skip leaves SetUp before the base class has built anything, and the test body does
        // not run.
        if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
        AboutPagesTest::SetUp();
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF8));
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
    void TearDown() override {
        // TearDown is called after a skipped SetUp too, so the base part must be left out when it
        // was never set up.
        if (!dir.isEmpty()) AboutPagesTest::TearDown();
    }
    void save(const char* name) {
        // Lets pending layout and paint work finish, so the grab shows the final state.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().save(QDir(dir).filePath(QString::fromLatin1(name))));
    }
    QString dir;
};

TEST_F(AboutScreenshotTest, TheFeedbackPage) {
    QWidget* page = open(QStringLiteral("/setting/tellUs"));
    page->findChild<TellUsPage*>()->field()->setPlainText(QStringLiteral("希望能按标签导出笔记。"));
    save("settings-feedback.png");
}

TEST_F(AboutScreenshotTest, TheUpdateLog) {
    QWidget* page = open(QStringLiteral("/setting/updataLog"));
    QSignalSpy spy(page->findChild<UpdateLog*>(), &UpdateLog::fetched);
    // The entries come with the server's answer; a grab before the signal could show the page
    // without them.
    ASSERT_TRUE(test::waitUntil([&] { return spy.count() == 1; }));
    save("settings-update-log.png");
}

TEST_F(AboutScreenshotTest, TheAboutPage) {
    // At 1100 px the content takes its widest step, 872. The wait covers a layout that settles
    // only after the page is shown.
    window->resize(1100, 760);
    auto* page = qobject_cast<AboutParvok*>(open(QStringLiteral("/aboutparvok")));
    ASSERT_TRUE(test::waitUntil([&] { return page->contentWidth() == 872; }));
    save("settings-about.png");
}

}  // namespace
