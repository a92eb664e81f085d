#pragma once

#include "ai_fixture.h"

#include "ai_helper/ai_msg_model.h"

#include <QScrollArea>
#include <QStringList>
#include <QWidget>
#include <memory>

class AiHelperController;

namespace test {

// A note related to an answer: text items (a leading quote when asked), a
// creation time, the signed-in user's.
ContentBean relatedNote(int n, const QString& text, std::optional<qint64> createTime = 1'765'800'000);
// A finished answer (as read from the table) with its related notes.
std::shared_ptr<AiMsgModel> finishedAnswer(const QString& text, QList<ContentBean> notes = {});
// An answer that streams: progress aiReply and a live text of its own.
std::shared_ptr<AiMsgModel> streamingAnswer(const QString& text);
// Flushes posted events and deferred deletions.
void settle();

// A window with an overlay, holding the pane's message column: a scroll area
// over a column of bubbles, as the pane lays them out.
class BubbleList {
public:
    explicit BubbleList(int width = 420, int height = 600);
    ~BubbleList();
    QWidget* window() const { return m_window.get(); }
    QScrollArea* list() const { return m_list; }
    // Puts a built bubble at the end of the column and lays it out.
    void add(QWidget* bubble);
    QWidget* column() const { return m_column; }

private:
    std::unique_ptr<QWidget> m_window;
    QScrollArea* m_list;
    QWidget* m_column;
};

// The bubbles against a controller that is never started: the signed-in
// user's tables, no network, toasts collected.
class BubblesTest : public AiTablesTest {
protected:
    void SetUp() override;
    void TearDown() override;
    QStringList toasts;
    std::unique_ptr<AiHelperController> controller;
};

// The same with the pane's message column open, for the bubbles to go in.
class BubbleListTest : public BubblesTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<BubbleList> bubbles;
};

}  // namespace test
