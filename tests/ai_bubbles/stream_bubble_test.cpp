// The answer bubble against the chat controller and the development server:
// it shows the pieces as they come, ends the answer with exactly the text it
// shows (at the last piece or at a stop), and its actions wait for the
// answer that runs.
#include "bubbles_fixture.h"

#include "pages/content/widget/ai_helper/item_widgets/ai_msg_item_builder.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_system_msg_widget.h"
#include "utils/event_bus.h"
#include "widget/build_text/build_text.h"

#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using test::settle;
using test::waitUntil;

const QString kQuestion = QStringLiteral("😀我上周记了什么？");

bool hasInlineIcon(const BuildText* text) {
    // The waiting icon is the document's one image character.
    return text->document()->toPlainText().contains(QChar::ObjectReplacementCharacter);
}

QString plainText(const BuildText* text) {
    QString t = text->document()->toPlainText();
    t.remove(QChar::ObjectReplacementCharacter);
    return t.trimmed();
}

class StreamBubbleTest : public test::AiChatTest {
protected:
    void SetUp() override {
        AiChatTest::SetUp();
        bubbles = std::make_unique<test::BubbleList>();
    }
    void TearDown() override {
        bubbles.reset();
        AiChatTest::TearDown();
    }
    QStringList pieces(const QString& question = kQuestion) const {
        return DevAiChat::piecesOf(DevAiChat::answerFor(question));
    }
    // The bubble of the item the controller lists at `index`, as the pane builds it.
    AiSystemMsgWidget* bubbleAt(int index) {
        QWidget* built = AiMsgItemBuilder::build(controller->messages().value(index), *controller, bubbles->list(),
                                                 bubbles->column());
        bubbles->add(built);
        return qobject_cast<AiSystemMsgWidget*>(built);
    }
    // Asks and builds the answer's bubble once the reply came.
    AiSystemMsgWidget* askAndShow(const QString& question = kQuestion) {
        const std::shared_ptr<AiMsgModel> answer = askAndWaitForAnswer(question);
        if (!answer) return nullptr;
        return bubbleAt(int(controller->messages().indexOf(answer)));
    }
    void nextPieceShown(AiSystemMsgWidget* bubble, const QString& expected) {
        nextPiece([&] { return bubble->liveText().value() == expected; });
        settle();
    }
    QStringList busyToasts() const { return toasts.filter(AiHelperController::kBusyText); }

    std::unique_ptr<test::BubbleList> bubbles;
};

TEST_F(StreamBubbleTest, TheBubbleShowsEachPieceAndEndsWithTheWholeAnswer) {
    AiSystemMsgWidget* bubble = askAndShow();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isLive());
    EXPECT_TRUE(bubble->generating.value());
    EXPECT_TRUE(hasInlineIcon(bubble->text())) << "the waiting icon while nothing came yet";

    QString expected;
    for (const QString& piece : pieces()) {
        expected += piece;
        nextPieceShown(bubble, expected);
        EXPECT_EQ(plainText(bubble->text()), expected);
        EXPECT_TRUE(hasInlineIcon(bubble->text())) << "the icon follows the text while it grows";
    }
    nextPiece([&] { return controller->inquiryType.value() == AiInquiryType::none; });
    settle();
    EXPECT_FALSE(bubble->isLive());
    EXPECT_FALSE(bubble->generating.value());
    EXPECT_EQ(bubble->shownText(), expected);
    EXPECT_EQ(plainText(bubble->text()), expected);
    EXPECT_FALSE(hasInlineIcon(bubble->text()));
    EXPECT_EQ(storedMessages().value(1).message, expected);
    EXPECT_TRUE(requests("stop_chat").isEmpty());
}

// Stopping keeps exactly the text shown at that moment, in the bubble and in
// the stored row, and tells the server its length once.
TEST_F(StreamBubbleTest, AStopLeavesExactlyTheShownText) {
    AiSystemMsgWidget* bubble = askAndShow();
    ASSERT_NE(bubble, nullptr);
    const QString first = pieces().first();
    nextPieceShown(bubble, first);

    controller->stopAIMsg(AiHelperController::kStopText);
    settle();
    EXPECT_FALSE(bubble->isLive());
    EXPECT_FALSE(bubble->generating.value());
    EXPECT_EQ(plainText(bubble->text()), first);
    EXPECT_FALSE(hasInlineIcon(bubble->text()));
    ASSERT_TRUE(waitRequests("stop_chat", 1));
    EXPECT_EQ(requests("stop_chat").first().value("stop_index").toInt(), first.size()) << "UTF-16 units";
    EXPECT_EQ(storedMessages().value(1).message, first);

    // Later pieces and announcements change nothing.
    clock->clock.advance(5 * DevAiChat::kPieceIntervalMs);
    roundTrip();
    eventBus().emit(AiHelperController::kSystemMsgTypeEvent, int(AiInquiryType::aiTypeStop));
    settle();
    EXPECT_EQ(bubble->shownText(), first);
    EXPECT_EQ(storedMessages().value(1).message, first);
    roundTrip();
    EXPECT_EQ(requests("stop_chat").size(), 1);
}

// A second answer's stop leaves the first answer's bubble as it was; while
// the second streams, the actions of both only show the busy toast.
TEST_F(StreamBubbleTest, WhileASecondAnswerStreamsTheFirstWaitsAndItsStopLeavesTheFirstAlone) {
    AiSystemMsgWidget* first = askAndShow();
    ASSERT_NE(first, nullptr);
    streamToEnd();
    settle();
    const QString firstText = first->shownText();
    ASSERT_FALSE(firstText.isEmpty());

    const QString again = QStringLiteral("再问一次");
    AiSystemMsgWidget* second = askAndShow(again);
    ASSERT_NE(second, nullptr);
    nextPieceShown(second, pieces(again).first());
    for (AiSystemMsgWidget* bubble : {first, second}) {
        for (const AiSystemFunEnum action : {AiSystemFunEnum::insert_note, AiSystemFunEnum::copy, AiSystemFunEnum::reset}) {
            toasts.clear();
            QTest::mouseClick(bubble->actionButton(action), Qt::LeftButton);
            settle();
            EXPECT_EQ(busyToasts().size(), 1) << qPrintable(enumValueName(action));
        }
    }
    EXPECT_EQ(requests("chat").size(), 2) << "no regenerate while busy";

    controller->stopAIMsg(AiHelperController::kStopText);
    settle();
    EXPECT_EQ(first->shownText(), firstText);
    EXPECT_EQ(second->shownText(), pieces(again).first());
    ASSERT_TRUE(waitRequests("stop_chat", 1));
    roundTrip();
    EXPECT_EQ(requests("stop_chat").size(), 1);
    const QList<AiMsgModel> stored = storedMessages();
    ASSERT_EQ(stored.size(), 4);
    for (const AiMsgModel& m : stored) {
        if (m.uniqueId != first->answer()->uniqueId) continue;
        EXPECT_EQ(m.message, firstText);
    }
}

// Regenerating a finished answer asks its question again (regenerate 1) in
// place of the pair.
TEST_F(StreamBubbleTest, RegenerateAsksTheQuestionAgain) {
    AiSystemMsgWidget* bubble = askAndShow();
    ASSERT_NE(bubble, nullptr);
    streamToEnd();
    settle();
    const QString oldAnswer = bubble->answer()->uniqueId;
    QTest::mouseClick(bubble->actionButton(AiSystemFunEnum::reset), Qt::LeftButton);
    settle();
    ASSERT_TRUE(waitRequests("chat", 2));
    const QJsonObject again = requests("chat").at(1);
    EXPECT_EQ(again.value("regenerate").toInt(), 1);
    EXPECT_EQ(again.value("message").toString(), kQuestion);
    for (const AiChatItem& item : controller->messages()) {
        const auto m = std::dynamic_pointer_cast<AiMsgModel>(item);
        EXPECT_TRUE(!m || m->uniqueId != oldAnswer) << "the old answer left the list";
    }
}

}  // namespace
