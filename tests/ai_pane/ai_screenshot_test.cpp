/*
 * Renders the AI pane in three states and saves each as a PNG in the directory named by
 * PARVOK_SCREENSHOT_DIR; without that variable the test is skipped. One window serves the whole
 * run, so the order matters: side pane, history over it, then the sheet after narrowing.
 */
#include "ai_pane_fixture.h"

#include "pages/content/content_ai_helper_widget.h"
#include "pages/content/widget/ai_helper/ai_bottom_sheet.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget_parts.h"
#include "pages/content/widget/ai_helper/ai_history_record_widget.h"
#include "utils/event_bus.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

class AiScreenshotTest : public test::AiPaneTest {
protected:
    void SetUp() override {
        dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
        // GTEST_SKIP leaves SetUp before the base fixture is prepared, yet TearDown still runs,
        // hence the same check there.
        if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
        AiPaneTest::SetUp();
    }
    void TearDown() override {
        if (!dir.isEmpty()) AiPaneTest::TearDown();
    }
    void save(const QString& name) {
        QApplication::processEvents();
        // A failed assertion leaves just this helper, so later pictures are still attempted.
        ASSERT_TRUE(window->grab().save(QDir(dir).filePath(name)));
    }
    QString dir;
};

// With PARVOK_SCREENSHOT_DIR set: the side pane, the bottom sheet and the history.
TEST_F(AiScreenshotTest, ThePaneTheSheetAndTheHistory) {
    askAndFinish(QStringLiteral("我上周记了哪些读书笔记？"));
    ContentAiHelperWidget* host = openHost(1100, 720);
    eventBus().emit(ContentAiHelperWidget::kEvent, QVariant(true));
    finishSlide(host);
    host->pane()->input()->setPlainText(QStringLiteral("帮我总结一下这些笔记"));
    save(QStringLiteral("ai-pane.png"));

    ai->openHistoryDialog();
    save(QStringLiteral("ai-history.png"));
    ai->closeHistoryDialog();

    // Narrowing from 1100 to 700 moves the pane into the sheet.
    window->resize(700, 720);
    ASSERT_TRUE(waitUntil([&] { return host->isSheetOpen() && host->sheet(); }));
    finishSlide(host);
    save(QStringLiteral("ai-sheet.png"));
}

}  // namespace
