/*
 * Drives the dialogue history overlay with mouse clicks and checks its list, the opening of a row
 * and deletion, both with and without the server's help. Rows come either from askAndFinish(),
 * which runs an exchange against the development server, or from storeDialogue(), which writes
 * straight to the local store. A deletion takes two steps, the trash icon and then the confirm
 * button, and its result arrives later, so the tests wait with waitUntil() before they look at
 * rows or toasts. The last test needs neither pane nor server and looks only at painted pixels.
 */
#include "ai_pane_fixture.h"

#include "ai_helper/ai_action_helper.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget.h"
#include "pages/content/widget/ai_helper/ai_history_record_widget.h"
#include "pages/content/widget/ai_helper/history_delete_dialog_widget.h"
#include "platform/ui/window_buttons.h"
#include "widget/image_widget.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

class AiHistoryTest : public test::AiPaneTest {
protected:
    // Builds a pane only when none exists, so a test may call this again after closing the
    // history. Take the pointer from each call anew: historyOverlay() is null while the history is
    // closed.
    AiHistoryRecordWidget* openHistory() {
        if (!AiHelperContentWidget::current()) openPane(false, {520, 760});
        ai->openHistoryDialog();
        QApplication::processEvents();
        return AiHelperContentWidget::current()->historyOverlay();
    }
    static QStringList titles(AiHistoryRecordWidget* overlay) {
        QStringList out;
        for (AiHistoryRow* row : overlay->rows()) out << row->titleText();
        return out;
    }
    // Returns the first match, or null when no row has the title. The deletion tests wait for that
    // null, so titles within a test must differ.
    static AiHistoryRow* rowOf(AiHistoryRecordWidget* overlay, const QString& title) {
        for (AiHistoryRow* row : overlay->rows())
            if (row->titleText() == title) return row;
        return nullptr;
    }
    // The ASSERTs return only from this helper, not from the calling test. The deletion may still
    // be under way when it returns, so callers wait for the row to go or for a toast.
    void confirmDeleteOf(AiHistoryRecordWidget* overlay, const QString& title) {
        AiHistoryRow* row = rowOf(overlay, title);
        ASSERT_TRUE(row) << qPrintable(title);
        QTest::mouseClick(row->deleteIcon(), Qt::LeftButton);
        ASSERT_TRUE(overlay->confirmDialog());
        overlay->confirmDialog()->confirmButton()->click();
    }
};

TEST_F(AiHistoryTest, TheTitleCountsTheTitledDialoguesNewestUpdateFirst) {
    AiHistoryRecordWidget* empty = openHistory();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleText(), QStringLiteral("历史问答")) << "the new, unasked dialogue is not listed";
    EXPECT_TRUE(empty->rows().isEmpty());
    ai->closeHistoryDialog();
    QApplication::processEvents();
    EXPECT_FALSE(AiHelperContentWidget::current()->historyOverlay());

    // The values are chosen so that each sorting rule decides one place: E leads by its update
    // time 200 although it was created first, at 10; B and C beat A by creation time, 60 against
    // 50; the undated one comes last in spite of its creation time 999.
    storeDialogue(QStringLiteral("A"), 100, 50);
    storeDialogue(QStringLiteral("B"), 100, 60);
    storeDialogue(QStringLiteral("C"), 100, 60);  // same times as B, a later row
    storeDialogue(QStringLiteral("undated"), std::nullopt, 999);
    storeDialogue(QStringLiteral("E"), 200, 10);
    // With 300 as its update time this one would head the list if untitled dialogues were shown.
    // Six are stored and the title must say five.
    storeDialogue(QString(), 300, 300);
    AiHistoryRecordWidget* overlay = openHistory();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->titleText(), QStringLiteral("历史问答（5）"));
    EXPECT_EQ(titles(overlay), (QStringList{"E", "C", "B", "A", "undated"}))
        << "equal update times by creation time, then row, newest first; no update time last";
    EXPECT_EQ(overlay->panel()->y(), AiHistoryRecordWidget::kPanelTop);
    EXPECT_EQ(rowOf(overlay, "A")->deleteIcon()->toolTip(), QStringLiteral("删除对话"));

    // The dim layer closes; the panel does not.
    QTest::mouseClick(overlay->panel(), Qt::LeftButton, {}, QPoint(40, 300));
    EXPECT_TRUE(ai->historyShow.value());
    // The point is in the overlay's own coordinates, near its top left corner and off the panel.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(ai->historyShow.value());
    QTest::mouseClick(openHistory()->closeIcon(), Qt::LeftButton);
    EXPECT_FALSE(ai->historyShow.value());
}

TEST_F(AiHistoryTest, ARowOpensItsDialogueButItsTrashIconOnlyAsks) {
    askAndFinish(QStringLiteral("第一个问题"));
    const AiChatModel first = ai->chatModel();
    // Moves the pane to another dialogue. Without this the first one would still be shown, and the
    // id checks below could not tell whether a click had opened it.
    ai->newAIChat();
    AiHistoryRecordWidget* overlay = openHistory();
    AiHistoryRow* row = rowOf(overlay, QStringLiteral("第一个问题"));
    ASSERT_TRUE(row);

    QTest::mouseClick(row->deleteIcon(), Qt::LeftButton);
    EXPECT_NE(ai->chatModel().uniqueId, first.uniqueId) << "the trash icon does not open the dialogue";
    ASSERT_TRUE(overlay->confirmDialog());
    EXPECT_EQ(overlay->awaitingDelete()->uniqueId, first.uniqueId);
    QTest::mouseClick(overlay->confirmDialog(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(overlay->awaitingDelete()) << "the dim layer cancels";
    EXPECT_TRUE(ai->historyShow.value()) << "and the history stays";
    // awaitingDelete() is cleared at once but the dialog goes a little later; the row is clicked
    // only when nothing lies over the history any more.
    ASSERT_TRUE(waitUntil([&] { return !overlay->confirmDialog(); }));

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_FALSE(ai->historyShow.value());
    EXPECT_EQ(ai->chatModel().uniqueId, first.uniqueId);
    EXPECT_EQ(ai->messages().size(), 2) << "its question and answer";
}

// A dialogue the service never registered is deleted from the history all
// the same; and one whose registration is answered only after its deletion
// is not brought back by that answer.
TEST_F(AiHistoryTest, AnUnregisteredDialogueIsDeletedAndALateRegistrationBringsNothingBack) {
    DevWsFault refuse;
    refuse.event = "create_dialogue";
    refuse.code = 500;
    refuse.message = "down";
    server->ws().addFault(refuse);
    askAndFinish(QStringLiteral("未登记的"));
    ai->newAIChat();
    AiHistoryRecordWidget* overlay = openHistory();
    // Drops whatever the refused registration may have reported, so the empty list checked below
    // speaks for the deletion alone.
    takeToasts();
    confirmDeleteOf(overlay, QStringLiteral("未登记的"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(overlay, QStringLiteral("未登记的")) == nullptr; }));
    EXPECT_TRUE(takeToasts().isEmpty());
    EXPECT_TRUE(AiActionHelper::instance().queryDialogueList().isEmpty());
    ai->closeHistoryDialog();
    // Removes the refusal, so the second half runs with the delayed answer as its only fault.
    server->ws().clearFaults();

    DevWsFault late;
    late.event = "create_dialogue";
    late.remaining = 1;
    // The delay runs on the test's clock, which the test moves on by the same 20'000 only after
    // the row has gone. The answer therefore cannot overtake the deletion.
    late.delayMs = 20'000;
    server->ws().addFault(late);
    askAndFinish(QStringLiteral("晚到的"));
    ai->newAIChat();
    overlay = openHistory();
    confirmDeleteOf(overlay, QStringLiteral("晚到的"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(overlay, QStringLiteral("晚到的")) == nullptr; }));
    const int before = int(requests("create_dialogue").size());
    clock->clock.advance(20'000);  // the registration's answer arrives now
    // Lets the late answer be handled before the list is read; an empty list seen too early would
    // prove nothing.
    roundTrip();
    EXPECT_GE(int(requests("create_dialogue").size()), before);
    EXPECT_TRUE(AiActionHelper::instance().queryDialogueList().isEmpty()) << "the deleted dialogue stays deleted";
}

TEST_F(AiHistoryTest, OfflineTheDeletionFailsAndNothingIsDeleted) {
    storeDialogue(QStringLiteral("留着"), 100, 100);
    AiHistoryRecordWidget* overlay = openHistory();
    // storeDialogue() marks the dialogue as known to the service, so unlike an unregistered one it
    // cannot be deleted without the connection.
    channel->closeSocket();
    takeToasts();
    confirmDeleteOf(overlay, QStringLiteral("留着"));
    // Looks at toasts directly, because takeToasts() would empty the list while polling.
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(takeToasts(), QStringList{"error:删除操作失败！"});
    EXPECT_TRUE(overlay->confirmDialog()) << "the question stays open";
    EXPECT_EQ(overlay->titleText(), QStringLiteral("历史问答（1）"));
    EXPECT_EQ(AiActionHelper::instance().queryDialogueList().size(), 1);
}

TEST_F(AiHistoryTest, DeletingTheShownDialogueStartsANewOneAndAnotherLeavesThePaneAlone) {
    askAndFinish(QStringLiteral("旧的"));
    ai->newAIChat();
    askAndFinish(QStringLiteral("现在的"));
    const AiChatModel shown = ai->chatModel();
    AiHistoryRecordWidget* overlay = openHistory();
    EXPECT_EQ(overlay->titleText(), QStringLiteral("历史问答（2）"));

    // The dialogue not on show is deleted first, while the pane still holds the other one to
    // compare against.
    confirmDeleteOf(overlay, QStringLiteral("旧的"));
    ASSERT_TRUE(waitUntil([&] { return overlay->rows().size() == 1; }));
    EXPECT_EQ(overlay->titleText(), QStringLiteral("历史问答（1）"));
    EXPECT_FALSE(overlay->awaitingDelete());
    EXPECT_EQ(ai->chatModel().uniqueId, shown.uniqueId) << "another dialogue's deletion leaves the pane";
    EXPECT_EQ(ai->messages().size(), 2);

    confirmDeleteOf(overlay, QStringLiteral("现在的"));
    ASSERT_TRUE(waitUntil([&] { return overlay->rows().isEmpty(); }));
    EXPECT_EQ(overlay->titleText(), QStringLiteral("历史问答"));
    EXPECT_NE(ai->chatModel().uniqueId, shown.uniqueId) << "deleting the shown dialogue starts a new one";
    EXPECT_EQ(ai->messages().size(), 1) << "the greeting";
    // The messages must go along with the dialogue's own entry, here in the local store and below
    // on the server.
    EXPECT_TRUE(AiActionHelper::instance().queryChatList(shown.uniqueId).isEmpty());
    EXPECT_TRUE(aiChat->dialogues(kUserId).value(shown.uniqueId).isEmpty()) << "deleted on the server too";
}

// The history's dim lies over the pane, which reaches the window's top
// right where the caption buttons stand: their place stays clear.
TEST_F(AiHistoryTest, TheDimLeavesTheCaptionButtonsClear) {
    // This local hides the fixture's window member. It owns the overlay and the buttons as their
    // parent and deletes them at the end of the test.
    QWidget window;
    window.resize(500, 400);
    // White has lightness 255. To fall below 160 a black layer must be more than about 37 percent
    // opaque, while a reading above 200 means next to no dimming.
    window.setStyleSheet(QStringLiteral("background: white;"));
    window.setAttribute(Qt::WA_StyledBackground);
    auto* overlay = new AiHistoryRecordWidget({}, {}, {}, {}, &window);
    overlay->setGeometry(window.rect());
    // Created after the overlay, so it stacks above it, as later siblings do in Qt.
    auto* caption = new WindowButtons(&window);
    caption->adjustSize();
    caption->move(window.width() - caption->width(), 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    // One pixel inside the corner of the buttons' area, to read the ground there and not a drawn
    // symbol.
    const QPoint underButtons = caption->geometry().topLeft() + QPoint(1, 1);
    EXPECT_GT(shot.pixelColor(underButtons).lightness(), 200) << "the buttons keep their ground";
    EXPECT_LT(shot.pixelColor(QPoint(10, 10)).lightness(), 160) << "the rest of the top is dimmed";
}

}  // namespace
