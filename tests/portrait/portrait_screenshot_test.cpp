// With PARVOK_SCREENSHOT_DIR set: the questionnaire's second page with a
// choice made and the free text typed, written as profile-questionnaire.png.
#include "portrait_fixture.h"

#include "pages/content/user_portrait/text_field_item.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PortraitScreenshotTest : public test::PortraitTest {
protected:
    void SetUp() override {
        dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
        // GTEST_SKIP() returns from here before the base set-up has run, yet TearDown() is still
        // called. It therefore looks at `dir` again, so as not to take down what was never built.
        if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
        PortraitTest::SetUp();
    }
    void TearDown() override {
        if (!dir.isEmpty()) PortraitTest::TearDown();
    }
    QString dir;
};

TEST_F(PortraitScreenshotTest, TheSecondPage) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF8));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->resize(1000, 680);
    UserPortraitView* view = open();
    ASSERT_TRUE(view);
    // Answer 11 has no relation, so the step leads to the page with questions 20 and 30, which has
    // both chips and a free-text row.
    view->chip(11)->tap();
    view->tapStep();
    view->chip(202)->tap();
    TextFieldItem* row = view->textField(30);
    ASSERT_TRUE(row);
    // The field is disabled until its row is checked, so typing has to come after this.
    row->toggle();
    test::typeText(row->field(), QStringLiteral("摄影和手账"));
    // Lets pending layout and paint events run before the window is grabbed.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QDir(dir).filePath(QStringLiteral("profile-questionnaire.png"))));
}

}  // namespace
