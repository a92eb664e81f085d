/*
 * Drives the AI helper pane in a test window and reads back its widgets, the controller behind it
 * and the stored width. The first test feeds plain numbers to the width rule; the others use a
 * fixture that supplies the window, a controller called ai, a test server and a clock moved by
 * hand. Input goes in as key and mouse events or as direct calls on the controller, and replies
 * arrive while waitUntil runs. Time-dependent steps need the clock advanced after the state they
 * depend on has been reached. Toasts are drained with takeToasts, so a check sees just the
 * messages raised since the previous call.
 */
#include "ai_pane_fixture.h"

#include "config/global.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget_parts.h"
#include "pages/content/widget/ai_helper/ai_history_record_widget.h"
#include "pages/content/widget/ai_helper/ai_pane_width.h"
#include "utils/app_storage_util.h"
#include "utils/service_registry.h"
#include "widget/image_widget.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// ---- width ----------------------------------------------------------------------------

TEST(AiPaneWidthTest, ADragClampsTheWidthBetween330AndTheWindowLessTheNotesAndTheRail) {
    // width is the pane's width before the move, dx the pointer's travel with right as positive,
    // and window the recorded window width. The pane sits to the right of its handle, so a
    // negative dx widens it.
    struct Case {
        double width, dx, window, expected;
        const char* why;
    };
    // The rows agree with width - dx, held between 330 and the larger of 330 and window - 464. For
    // 1000 the maximum is 536, for 794 it is 330 and for 795 it is 331. In the fifth row 5000 - 1
    // = 4999 is cut to 536; in the seventh 600 - 464 = 136 would fall under the minimum, so 330
    // wins.
    const Case cases[] = {
        {330, -40, 1200, 370, "dragging 40 to the left widens by 40"},
        {370, 40, 1200, 330, "dragging right narrows"},
        {330, 100, 1200, 330, "never below 330"},
        {330, -1000, 1000, 536, "a 1000 px window caps at 536"},
        {5000, 1, 1000, 536, "a stored 5000 is clamped by the first drag"},
        {500, -10, 794, 330, "at 794 the maximum is 330"},
        {500, -10, 600, 330, "a narrower window never brings the maximum below 330"},
        {330, -10, 795, 331, "one past 794 leaves one pixel"},
        {400, -10, 0, 330, "no recorded window size: 330"},
    };
    // The expected values are whole numbers, which a double holds exactly, so EXPECT_EQ needs no
    // tolerance.
    for (const Case& c : cases)
        EXPECT_EQ(AiPaneWidth::dragged(c.width, c.dx, c.window), c.expected) << c.why;
}

// Adds a complete mouse drag and a way to drop the current pane to the shared fixture.
class AiPaneViewTest : public test::AiPaneTest {
protected:
    // Performs a whole drag: press at the handle's centre, one move per step, then release. Steps
    // are relative and add up, so {-25, -15} ends 40 to the left of the press. Because the release
    // is included, a test that must look at the pane in the middle of a drag has to send its own
    // events.
    void drag(QWidget* handle, const QList<int>& steps) {
        QPoint at = handle->rect().center();
        auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
            // Local and global positions are derived from the same point, so the handle gets
            // consistent coordinates whichever of the two it reads.
            QMouseEvent event(type, at, handle->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        for (int dx : steps) {
            at.rx() += dx;
            // A Qt move event names no button as its cause but lists those held down. Without
            // LeftButton in the last argument it would look like a plain hover.
            send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    }
    // Deletes the open pane so that the next openPane has to build one and read the stored width
    // again. With no pane open this deletes a null pointer, which does nothing.
    static void freshPane() { delete AiHelperContentWidget::current(); }
};

// Opening and dragging apply different limits: opening raises a small stored width to 330 but
// leaves 5000 alone, and the upper limit comes in with the first move of the handle.
TEST_F(AiPaneViewTest, TheStoredWidthIsRaisedTo330AndNotCappedUntilTheFirstDrag) {
    struct Case {
        std::optional<double> stored;
        double opened;
    };
    // nullopt stands for a key that is absent, not for a stored zero. The 5000 case must stay
    // last, because the drag after the loop works on the pane it leaves open.
    for (const Case& c : {Case{std::nullopt, 330}, Case{200, 330}, Case{420, 420}, Case{5000, 5000}}) {
        // The old pane goes before the key changes, so the width checked below comes from storage
        // and not from a pane that was already open.
        freshPane();
        if (c.stored) AppStorageUtil::put(AiHelperContentWidget::kWidthKey, *c.stored);
        else AppStorageUtil::remove(AiHelperContentWidget::kWidthKey);
        AiHelperContentWidget* pane = openPane();
        // A -1 in the failure message means that no width was stored.
        EXPECT_EQ(pane->buildWidth(), c.opened) << c.stored.value_or(-1);
        // The widget is wider than the width it reports because the handle is added: 330 becomes
        // 335 with a handle of 5.
        EXPECT_EQ(pane->width(), c.opened + AiResizeHandle::kWidth);
    }
    // The upper limit depends on this recorded size, so it is set before the drag. The pane is
    // still 5000 wide; moving right by 1 gives 4999, which is cut to 1000 - 464 = 536.
    Global::windowSize = QSizeF(1000, 700);
    AiHelperContentWidget* pane = AiHelperContentWidget::current();
    drag(pane->resizeHandle(), {1});
    EXPECT_EQ(pane->buildWidth(), 536) << "the first drag clamps a stored 5000";
    // drag ends with a release, so the clamped width has also replaced the stored 5000.
    EXPECT_EQ(AppStorageUtil::getDouble(AiHelperContentWidget::kWidthKey, 0), 536);

    // In the bottom sheet the pane has no width of its own and no handle.
    AiHelperContentWidget* sheetPane = AiHelperContentWidget::instance([] {}, true);
    EXPECT_FALSE(sheetPane->buildWidth());
    // isVisibleTo asks whether the child would show if the pane were shown, so the answer does not
    // depend on the pane being on screen.
    EXPECT_FALSE(sheetPane->resizeHandle()->isVisibleTo(sheetPane));
    EXPECT_TRUE(sheetPane->backButton()->isVisibleTo(sheetPane));
}

TEST_F(AiPaneViewTest, DraggingTheHandleLeftWidensThePaneAndOnlyTheReleaseStoresTheWidth) {
    AppStorageUtil::put(AiHelperContentWidget::kWidthKey, 330.0);
    AiHelperContentWidget* pane = openPane(false, {800, 700});
    QWidget* handle = pane->resizeHandle();
    EXPECT_EQ(handle->width(), 5);
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeHorCursor);

    // The events are sent one at a time instead of through drag(), since the checks between the
    // last move and the release are the point of the test.
    QPoint at = handle->rect().center();
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    // Positions count from the press: 25 and then 15 to the left make 40, so the width goes from
    // 330 to 370.
    at.rx() -= 25;
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    at.rx() -= 15;
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(pane->buildWidth(), 370);
    // Storage still holds the starting value although the pane already reports 370.
    EXPECT_EQ(AppStorageUtil::getDouble(AiHelperContentWidget::kWidthKey, 0), 330) << "not while dragging";
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(AppStorageUtil::getDouble(AiHelperContentWidget::kWidthKey, 0), 370);
    // The reported width changes at once, but the widget's geometry follows when the layout
    // handles its events. After that it is 370 plus the handle's 5.
    QApplication::processEvents();
    EXPECT_EQ(pane->width(), 375);

    freshPane();
    EXPECT_EQ(openPane()->buildWidth(), 370) << "a new pane opens at the stored width";
}

// ---- keys and the counter --------------------------------------------------------------

TEST_F(AiPaneViewTest, TheMainEnterSendsWhileShiftEnterAndTheKeypadEnterBreakTheLine) {
    AiHelperContentWidget* pane = openPane();
    AiInputEdit* input = pane->input();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* why;
    };
    for (const Case& c : {Case{Qt::Key_Return, Qt::ShiftModifier, "Shift+Enter"},
                          Case{Qt::Key_Enter, Qt::KeypadModifier, "the keypad's Enter"},
                          Case{Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, "Shift and the keypad's Enter"}}) {
        // The cases share one input, so it is emptied first; otherwise the text of the previous
        // case would precede "ab".
        input->clear();
        QTest::keyClicks(input, QStringLiteral("ab"));
        QTest::keyClick(input, c.key, c.modifiers);
        // The extra letter shows that the cursor moved to the new line, which a check for a
        // trailing break alone would not.
        QTest::keyClicks(input, QStringLiteral("c"));
        EXPECT_EQ(input->toPlainText(), QStringLiteral("ab\nc")) << c.why;
        EXPECT_FALSE(ai->inquiryAwait()) << c.why;
    }
    // The text sent here is the "ab\nc" left by the last case, so the same key press also covers a
    // question of two lines.
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(ai->inquiryAwait()) << "the main Enter sends";
    EXPECT_EQ(input->toPlainText(), QString()) << "the input is emptied once the question is taken";
    // value(0) yields an empty pointer when the list has no entries, so the assertion below stops
    // the test before the pointer is used.
    const auto asked = std::dynamic_pointer_cast<AiMsgModel>(ai->messages().value(0));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->message, QStringLiteral("ab\nc")) << "sent as typed, the line break kept";
}

// The input is emptied as the question is taken; what is typed while the
// answer is awaited stays when the reply comes.
TEST_F(AiPaneViewTest, TextTypedWhileTheAnswerIsAwaitedStaysWhenTheReplyComes) {
    AiHelperContentWidget* pane = openPane();
    AiInputEdit* input = pane->input();
    // Holds back one chat reply for 1000 ms of the test clock, which leaves a stable gap for
    // typing while the question is pending.
    DevWsFault slow;
    slow.event = "chat";
    slow.remaining = 1;
    slow.delayMs = 1000;
    server->ws().addFault(slow);
    QTest::keyClicks(input, QStringLiteral("first question"));
    QTest::mouseClick(pane->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(ai->inquiryAwait());
    EXPECT_EQ(input->toPlainText(), QString());
    // The request must have reached the server before the clock moves. If time advanced first, the
    // delay would start afterwards and nothing would let it run out.
    ASSERT_TRUE(waitRequests("chat", 1));
    QTest::keyClicks(input, QStringLiteral("next one"));
    clock->clock.advance(1000);
    // The reply still needs the event loop to travel back, so the end of the inquiry is waited for
    // rather than checked at once.
    ASSERT_TRUE(waitUntil([&] { return ai->inquiryType.value() != AiInquiryType::aiInquiry; }));
    EXPECT_EQ(input->toPlainText(), QStringLiteral("next one"));
}

TEST_F(AiPaneViewTest, TheCounterShowsAtExactly500AndTheTextChangesOnlyWhenCrossingIt) {
    AiHelperContentWidget* pane = openPane();
    AiInputEdit* input = pane->input();
    // Counts notifications of limitText. Crossing the limit in either direction should add one,
    // and other edits should add none.
    int changes = 0;
    ai->limitText.listen(&owner, [&](const QString&) { ++changes; });
    QTest::keyClicks(input, QStringLiteral("typing below the limit"));
    EXPECT_EQ(changes, 0) << "nothing rebuilds below the limit";
    EXPECT_FALSE(pane->counter()->isVisibleTo(pane));
    // Remembers the button's position without the counter, to be compared once the counter appears
    // and again after it has gone.
    const int sendBelow = pane->sendButton()->y();

    // Starts one short of the limit, so the single key below is the edit that crosses it.
    input->setPlainText(QString(499, QLatin1Char('a')));
    EXPECT_FALSE(pane->counter()->isVisibleTo(pane));
    QTest::keyClick(input, Qt::Key_B);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(pane->counter()->isVisibleTo(pane));
    EXPECT_EQ(pane->counter()->text(), QStringLiteral("500/500"));
    EXPECT_LT(pane->sendButton()->y(), sendBelow) << "the send button moves above the counter";

    QTest::keyClick(input, Qt::Key_C);
    // At 500 the key is dropped and the text stays as it was. The count of changes also stays at
    // 1, since the limit is not crossed again.
    EXPECT_EQ(input->toPlainText().size(), 500) << "the 501st character is refused";
    EXPECT_FALSE(input->toPlainText().endsWith(QLatin1Char('c')));
    EXPECT_EQ(changes, 1);

    // 500 - 1 = 499 crosses the limit downwards, which is the second change, and the button
    // returns to its first position.
    QTest::keyClick(input, Qt::Key_Backspace);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(pane->counter()->isVisibleTo(pane)) << "499 characters hide the counter";
    EXPECT_EQ(pane->sendButton()->y(), sendBelow);

    // A paste is cut to the limit from its own end.
    input->clear();
    QTest::keyClicks(input, QStringLiteral("XY"));
    // Inserting before "XY" tells the two ways of trimming apart: there is room for 500 - 2 = 498
    // characters, and cutting the end of the whole text instead would lose "XY".
    input->moveCursor(QTextCursor::Start);
    input->insertPlainText(QString(600, QLatin1Char('p')));
    EXPECT_EQ(input->toPlainText(), QString(498, QLatin1Char('p')) + QStringLiteral("XY"));
    EXPECT_TRUE(pane->counter()->isVisibleTo(pane));
}

TEST_F(AiPaneViewTest, TheFieldsBorderIsGreenWhileHoveredOrFocused) {
    AiHelperContentWidget* pane = openPane();
    // The border belongs to the widget around the input, which exposes its state as the dynamic
    // property activeBorder.
    QWidget* area = pane->input()->parentWidget();
    EXPECT_FALSE(area->property("activeBorder").toBool());
    // Hovering is set on the controller's value rather than by moving a pointer, so the test does
    // not depend on where the real cursor is.
    ai->inputHover.set(true);
    EXPECT_TRUE(area->property("activeBorder").toBool()) << "hovered";
    ai->inputHover.set(false);
    EXPECT_FALSE(area->property("activeBorder").toBool());
    // A widget has focus in Qt only while its window is active, so the window is activated first
    // and the focus is then waited for.
    QApplication::setActiveWindow(window.get());
    pane->input()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return pane->input()->hasFocus(); }));
    EXPECT_TRUE(area->property("activeBorder").toBool()) << "focused";
    // inputHover is already false here, so losing the focus leaves no reason for the active
    // border.
    pane->input()->clearFocus();
    EXPECT_FALSE(area->property("activeBorder").toBool());
}

// ---- refusals ----------------------------------------------------------------------------

TEST_F(AiPaneViewTest, SendingIsRefusedInOrderEmptyBusyTooSoonOffline) {
    AiHelperContentWidget* pane = openPane();
    AiInputEdit* input = pane->input();
    // Every condition at once, then lifted one by one: the first one wins.
    aiChat->failNextChat(429, QStringLiteral("请求过于频繁"));
    // The 429 answer ends this question and leaves isClickSendBtn false until the waiting time has
    // passed. That is the "too soon" condition.
    ai->sendMsg(QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return !ai->inquiryAwait(); }));
    ASSERT_FALSE(ai->isClickSendBtn());
    // Going offline before the second question sets up two conditions: there is no network, and
    // that question stays pending, which makes the chat busy.
    setOnline(false);
    ai->sendMsg(QStringLiteral("second"));
    ASSERT_TRUE(ai->inquiryAwait());
    // Discards the toasts raised by the setup so that the first check sees just its own refusal.
    takeToasts();

    // Blanks, tabs and line breaks alone count as empty. This refusal wins although the chat is
    // also busy, limited and offline.
    input->setPlainText(QStringLiteral("  \n\t \n "));
    pane->sendMsgTap();
    EXPECT_EQ(takeToasts(), QStringList{"other:请先确认输入内容！"});

    input->setPlainText(QStringLiteral("问题"));
    pane->sendMsgTap();
    EXPECT_EQ(takeToasts(), QStringList{"other:有问题暂未结束！"});

    // Stopping lifts the busy condition. Any toast it raises is dropped, and the next attempt then
    // meets the rate limit.
    ai->stopAIMsg(AiHelperController::kStopText);
    ASSERT_FALSE(ai->inquiryAwait());
    takeToasts();
    pane->sendMsgTap();
    EXPECT_EQ(takeToasts(), QStringList{"other:问答过于频繁，请稍等！"});

    // Moves the clock by the full waiting time, so being offline is the one condition left.
    clock->clock.advance(AiHelperController::kRateLimitWaitMs);
    pane->sendMsgTap();
    EXPECT_EQ(takeToasts(), QStringList{"other:" + AiHelperController::kNetworkText});
    EXPECT_EQ(input->toPlainText(), QStringLiteral("问题")) << "a refused question stays in the input";

    setOnline(true);
    // Remembers how long the list was, so the search below looks at new entries and cannot match
    // an earlier question.
    const int asked = int(ai->messages().size());
    input->setPlainText(QStringLiteral(" 第一行\n\n第二行 "));
    pane->sendMsgTap();
    EXPECT_TRUE(takeToasts().isEmpty());
    EXPECT_TRUE(ai->inquiryAwait());
    bool found = false;
    // Looks through the new entries by type, because the question need not be the last one: an
    // item for the pending answer may follow it.
    for (int i = asked; i < ai->messages().size(); ++i)
        if (auto m = std::dynamic_pointer_cast<AiMsgModel>(ai->messages().at(i)))
            found = found || m->message == QStringLiteral(" 第一行\n\n第二行 ");
    EXPECT_TRUE(found) << "sent with its blanks and line breaks";
}

// ---- the column, the stop button and scrolling ---------------------------------------------

TEST_F(AiPaneViewTest, TheColumnFollowsTheListAndTheStopButtonShowsWhileBusy) {
    AiHelperContentWidget* pane = openPane();
    AiMsgColumn* column = pane->messageColumn();
    EXPECT_EQ(column->itemCount(), int(ai->messages().size()));
    EXPECT_FALSE(pane->stopButton()->isVisibleTo(pane));

    // The column is compared straight after the call, without running events, so it has to follow
    // the list synchronously.
    ai->sendMsg(QStringLiteral("问题"));
    EXPECT_EQ(column->itemCount(), int(ai->messages().size()));
    EXPECT_TRUE(pane->stopButton()->isVisibleTo(pane));
    EXPECT_EQ(pane->stopButton()->text(), QStringLiteral("停止生成"));
    ASSERT_TRUE(waitUntil([&] { return ai->pendingAnswer() != nullptr; }));
    // Keeps the answer's widget to compare after the stop. Finishing an answer must update the
    // existing widget; building another would fail the comparison.
    QWidget* answerWidget = column->itemAt(int(ai->messages().size()) - 1);
    EXPECT_EQ(column->itemCount(), int(ai->messages().size())) << "the waiting item made way for the answer";

    QTest::mouseClick(pane->stopButton(), Qt::LeftButton);
    EXPECT_FALSE(ai->inquiryAwait());
    EXPECT_FALSE(pane->stopButton()->isVisibleTo(pane));
    EXPECT_EQ(column->itemAt(int(ai->messages().size()) - 1), answerWidget) << "the answer's widget is kept";

    ai->newAIChat();
    EXPECT_EQ(column->itemCount(), 1) << "a new dialogue shows only the greeting";
}

TEST_F(AiPaneViewTest, ScrollingToTheBottomAnimatesOnlyWhenNotThereAlready) {
    AiHelperContentWidget* pane = openPane(false, {520, 300});
    QScrollBar* bar = pane->messageColumn()->verticalScrollBar();
    // Lets the layout settle first, since the scroll bar's maximum is not reliable until the
    // content has been measured.
    QApplication::processEvents();
    bar->setValue(bar->maximum());  // the greeting card may already overflow the column
    pane->locationBottomCall();
    EXPECT_NE(pane->scrollAnimation()->state(), QAbstractAnimation::Running) << "at the end already";
    // Makes the content taller than the 300 high pane whatever the messages need, so that there is
    // a distance to scroll.
    pane->messageColumn()->widget()->setMinimumHeight(2000);
    QApplication::processEvents();
    // With a maximum of 0 the bar would already be at its end and the checks below would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    pane->locationBottomCall();
    QPropertyAnimation* scroll = pane->scrollAnimation();
    EXPECT_EQ(scroll->state(), QAbstractAnimation::Running);
    EXPECT_EQ(scroll->duration(), 200);
    EXPECT_EQ(scroll->easingCurve().type(), QEasingCurve::OutQuad);
    // Jumps to the end of the 200 ms animation instead of waiting for it, then checks that it
    // lands on the maximum.
    scroll->setCurrentTime(200);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(AiPaneViewTest, TheTitleBarStartsANewDialogueAndOpensTheHistory) {
    AiHelperContentWidget* pane = openPane();
    EXPECT_EQ(pane->titleLabel()->text(), QStringLiteral("ParvokAI助手"));
    EXPECT_FALSE(pane->backButton()->isVisibleTo(pane)) << "beside the notes there is no back button";
    EXPECT_EQ(pane->newChatButton()->toolTip(), QStringLiteral("开启新的问答"));
    EXPECT_EQ(pane->historyButton()->toolTip(), QStringLiteral("历史问答"));
    // A finished question gives the dialogue an id to leave behind, so the new dialogue can be
    // recognised by a different one.
    askAndFinish(QStringLiteral("问题"));
    const QString asked = ai->chatModel().uniqueId;
    QTest::mouseClick(pane->newChatButton(), Qt::LeftButton);
    EXPECT_NE(ai->chatModel().uniqueId, asked);
    // There is no overlay object until the history has been opened, so the pointer itself is
    // tested here.
    EXPECT_FALSE(pane->historyOverlay());
    QTest::mouseClick(pane->historyButton(), Qt::LeftButton);
    EXPECT_TRUE(ai->historyShow.value());
    ASSERT_TRUE(pane->historyOverlay());
    EXPECT_TRUE(pane->historyOverlay()->isVisibleTo(pane));
}

TEST_F(AiPaneViewTest, SigningOutEndsTheChatAndItsPane) {
    // A QPointer turns null when its object is destroyed, so both deletions can be seen without
    // touching freed memory. No events run in between, so disposeInstance has to delete at once
    // rather than later.
    QPointer<AiHelperContentWidget> pane = openPane();
    QPointer<AiHelperController> controller = ai;
    AiHelperContentWidget::disposeInstance();
    EXPECT_FALSE(pane);
    EXPECT_FALSE(controller);
    EXPECT_FALSE(ServiceRegistry::isRegistered<AiHelperController>());
}

}  // namespace
