#pragma once

#include "ai_fixture.h"

#include "ai_helper/ai_chat_model.h"

#include <QSizeF>
#include <QWidget>
#include <memory>

class AiHelperContentWidget;
class ContentAiHelperWidget;

namespace test {

// The AI pane against the development server: the chat controller of
// AiChatTest, registered as the pane's controller, and a window to hold
// what a test shows. The main window's recorded size is 1200 x 800.
class AiPaneTest : public AiChatTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The shared pane in a window of its own (beside the notes unless
    // dialog), shown.
    AiHelperContentWidget* openPane(bool dialog = false, QSize size = {520, 760});
    // A window with a filler where the notes go and the host at its right.
    ContentAiHelperWidget* openHost(int width, int height = 760);
    // Ends the host's slide at once.
    static void finishSlide(ContentAiHelperWidget* host);
    // Asks through the controller and streams the answer to its end.
    void askAndFinish(const QString& question);
    // A titled dialogue stored for the signed-in user.
    static AiChatModel storeDialogue(const QString& title, std::optional<qint64> updatedAt, qint64 createdAt);
    // The toasts since the last call.
    QStringList takeToasts();

    AiHelperController* ai = nullptr;
    std::unique_ptr<QWidget> window;

private:
    QSizeF m_windowSize;
};

}  // namespace test
