// The answer bubble without a server: its related notes, the rule by which
// the list follows a growing answer, and its actions while an answer runs
// and after.
#include "bubbles_fixture.h"

#include "ai_helper/ai_note_saver.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_bubble_parts.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_related_notes_widget.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_system_msg_widget.h"
#include "pages/content/widget/ai_helper/item_widgets/note_detail_widget.h"
#include "utils/service_registry.h"
#include "widget/build_text/build_text.h"
#include "widget/overlay_host.h"
#include "widget/view_theme.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::finishedAnswer;
using test::relatedNote;
using test::settle;

// Numbers run from 1, so notes(3) gives the ids rel1, rel2 and rel3. Each text ends in a line
// break, which the cards are expected to carry through unchanged. A count of 0 gives an empty
// list, for which finishedAnswer leaves aiMsgNoteList unassigned.
QList<ContentBean> notes(int count) {
    QList<ContentBean> out;
    for (int i = 1; i <= count; ++i) out << relatedNote(i, QStringLiteral("第%1条笔记\n").arg(i));
    return out;
}

// Keeps the order of cards(), so comparing the result checks which notes are shown and in what
// sequence.
QStringList cardTexts(const AiRelatedNotesWidget* w) {
    QStringList out;
    for (const AiRelatedNoteCard* c : w->cards()) out << c->text();
    return out;
}

class AnswerBubbleTest : public test::BubbleListTest {
protected:
    // By the time this returns, add() has inserted the bubble, shown it and run the event loop, so
    // a test can read heights and click at once. The column owns the bubble; the pointer is
    // borrowed and ends with the window in TearDown.
    AiSystemMsgWidget* build(std::shared_ptr<AiMsgModel> answer) {
        auto* bubble = new AiSystemMsgWidget(std::move(answer), *controller, bubbles->list(), bubbles->column());
        bubbles->add(bubble);
        return bubble;
    }
    // An entry that reports isPopped() is passed over, so null means that no detail dialog is
    // open, even if a popped one is still listed in the overlay.
    NoteDetailWidget* openDetail() const {
        for (QWidget* e : OverlayHost::of(bubbles->window())->entries())
            if (auto* d = qobject_cast<NoteDetailWidget*>(e); d && !d->isPopped()) return d;
        return nullptr;
    }
};

TEST_F(AnswerBubbleTest, FiveRelatedNotesShowTwoCardsUntilUnfolded) {
    AiSystemMsgWidget* bubble = build(finishedAnswer(QStringLiteral("回答"), notes(5)));
    AiRelatedNotesWidget* related = bubble->relatedNotes();
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(related->countLabel()->text(), QStringLiteral("5条相关笔记"));
    EXPECT_EQ(cardTexts(related), (QStringList{"第1条笔记\n", "第2条笔记\n"}));
    ASSERT_NE(related->toggleLabel(), nullptr);
    EXPECT_EQ(related->toggleLabel()->text(), QStringLiteral("更多笔记"));
    EXPECT_FALSE(related->toggleArrow()->property("turned").toBool());

    // Taken while folded and after add() has settled, so the later comparison is between two
    // finished layouts.
    const int foldedHeight = bubble->height();
    QTest::mouseClick(related->toggleButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(related->cards().size(), 5);
    EXPECT_EQ(related->toggleLabel()->text(), QStringLiteral("收起"));
    EXPECT_TRUE(related->toggleArrow()->property("turned").toBool()) << "half a turn while unfolded";
    EXPECT_GT(bubble->height(), foldedHeight) << "the row grows with its cards";

    // The button is asked for again rather than kept from the first click, so the test does not
    // depend on the same button surviving the unfolding.
    QTest::mouseClick(related->toggleButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(related->cards().size(), 2);
    EXPECT_EQ(related->toggleLabel()->text(), QStringLiteral("更多笔记"));
}

TEST_F(AnswerBubbleTest, FewNotesShowAllWithoutAToggleAndNoneShowNothing) {
    struct Case {
        int notes;
        int cards;
        bool toggle;
    };
    // Two is the highest count that needs no toggle and three the lowest that does: three notes
    // show two cards folded and three unfolded. Unfolded, the shown count always has to equal the
    // number of notes.
    for (const Case c : {Case{0, 0, false}, Case{1, 1, false}, Case{2, 2, false}, Case{3, 2, true}}) {
        SCOPED_TRACE(c.notes);
        EXPECT_EQ(AiRelatedNotesWidget::shownCount(c.notes, false), c.cards);
        EXPECT_EQ(AiRelatedNotesWidget::shownCount(c.notes, true), c.notes);
        EXPECT_EQ(AiRelatedNotesWidget::hasToggle(c.notes), c.toggle);
    }
    // The default empty list leaves aiMsgNoteList unassigned, so this covers an answer that has no
    // list at all. The relatedNotes() pointer is then null, and callers must check it before use.
    AiSystemMsgWidget* none = build(finishedAnswer(QStringLiteral("无笔记")));
    EXPECT_EQ(none->relatedNotes(), nullptr);
    AiSystemMsgWidget* two = build(finishedAnswer(QStringLiteral("两条"), notes(2)));
    ASSERT_NE(two->relatedNotes(), nullptr);
    EXPECT_EQ(two->relatedNotes()->cards().size(), 2);
    EXPECT_EQ(two->relatedNotes()->toggleButton(), nullptr);
}

// The card's line leaves out quotes and leading blanks; its time has no
// leading zeros; a note without a time shows no time line.
TEST_F(AnswerBubbleTest, ACardShowsTheNoteTextAfterQuotesAndBlanksAndItsTime) {
    // The text is empty because the content is replaced below. The time is built from a local date
    // and time, so the expected label does not depend on the machine's time zone, and its
    // one-digit parts would reveal padding such as 03 or 07.
    ContentBean quoted = relatedNote(1, QString(), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)).toSecsSinceEpoch());
    ContentItem quote;
    quote.insert = QStringLiteral(R"({"styled-embedQuote-mention":{"unique_id":"n9","title":"引用内容>>"}})");
    quote.attributes = Attributes::ofType(ElementType::quote);
    // An item of nothing but blanks stands between the quote and the text, so skipping has to
    // carry on across items. Only blanks at the front go: the space that ends the next item is
    // still expected in the result.
    ContentItem blanks;
    blanks.insert = QStringLiteral("  \n ");
    ContentItem text;
    text.insert = QStringLiteral("正文 在这里 ");
    quoted.content = {quote, blanks, text};
    EXPECT_EQ(AiBubbleParts::relatedNoteText(quoted), QStringLiteral("正文 在这里 "));

    // The missing time is passed explicitly, because leaving the argument out would take
    // relatedNote's default time.
    ContentBean untimed = relatedNote(2, QStringLiteral("没有时间"), std::nullopt);
    AiSystemMsgWidget* bubble = build(finishedAnswer(QStringLiteral("回答"), {quoted, untimed}));
    const QList<AiRelatedNoteCard*> cards = bubble->relatedNotes()->cards();
    ASSERT_EQ(cards.size(), 2);
    ASSERT_NE(cards[0]->timeLabel(), nullptr);
    EXPECT_EQ(cards[0]->timeLabel()->text(), QStringLiteral("2024/3/5 7:8:9"));
    EXPECT_EQ(cards[0]->text(), QStringLiteral("正文 在这里 "));
    EXPECT_EQ(cards[1]->timeLabel(), nullptr);
}

TEST_F(AnswerBubbleTest, ATappedCardOpensTheNoteInTheDetailDialog) {
    AiSystemMsgWidget* bubble = build(finishedAnswer(QStringLiteral("回答"), notes(3)));
    EXPECT_EQ(openDetail(), nullptr);
    // Of three notes the folded list shows two, so index 1 is the second card and must open rel2.
    // Using the second card also catches a tap that opens the first note whatever was tapped.
    QTest::mouseClick(bubble->relatedNotes()->cards().at(1), Qt::LeftButton);
    settle();
    NoteDetailWidget* detail = openDetail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->note().uniqueId, QStringLiteral("rel2"));
}

// ---- following the list ---------------------------------------------------------

TEST(AiFollowRuleTest, TheListFollowsOnlyWithinFiftyOfItsEndAndNotAtIt) {
    struct Case {
        double pixels, max;
        bool follows;
    };
    // What counts is the distance to the end: 1000 - 999 = 1 and 1000 - 951 = 49 follow, while
    // 1000 - 950 = 50 and 0 do not. With a maximum of 30 even the top is near enough to follow;
    // with a maximum of 0 there is nothing to scroll.
    const Case cases[] = {{1000, 1000, false}, {999, 1000, true}, {951, 1000, true},
                          {950, 1000, false},  {900, 1000, false}, {0, 0, false}, {0, 30, true}};
    for (const Case& c : cases)
        EXPECT_EQ(AiSystemMsgWidget::followsStream(c.pixels, c.max), c.follows) << c.pixels << " of " << c.max;
}

TEST_F(AnswerBubbleTest, AGrowingAnswerScrollsTheListOnlyWhenItIsNearItsEnd) {
    // A tall question above, so the list scrolls.
    auto* filler = new QWidget;
    // Far taller than the 600 high window, which leaves a scroll range wide enough for positions
    // 100 and 30 before the end.
    filler->setFixedHeight(1500);
    bubbles->add(filler);
    // The test keeps its own pointer to the answer, because it changes the live text through it
    // after the bubble is built.
    const std::shared_ptr<AiMsgModel> answer = test::streamingAnswer(QStringLiteral("开始"));
    AiSystemMsgWidget* bubble = build(answer);
    ASSERT_TRUE(bubble->isLive());
    QScrollBar* bar = bubbles->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);

    QString text = QStringLiteral("开始");
    // The live text receives the whole answer so far, not just the added piece, so the string is
    // kept outside and extended on each call.
    const auto grow = [&] {
        text += QStringLiteral("，继续写下去的一句话");
        answer->liveText->setAndNotify(text);
    };
    bar->setValue(bar->maximum() - 100);  // scrolled up by more than 50
    grow();
    EXPECT_EQ(bubble->followAnimation(), nullptr);
    settle();
    EXPECT_LT(bar->value(), bar->maximum() - 50) << "the list stays where the reader put it";

    // At 30 from the end the position is under the limit of 50 but not at the end itself, so the
    // rule says follow. The animation is read right after grow(), before any event runs, so the
    // decision must be made during the notification.
    bar->setValue(bar->maximum() - 30);
    grow();
    QVariantAnimation* follow = bubble->followAnimation();
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->duration(), AiSystemMsgWidget::kFollowMs);
    settle();  // the grown text is laid out meanwhile
    // Moves the animation to its last moment by hand instead of waiting for it. If the added text
    // wrapped onto a new line, the maximum is now larger than when the animation began, and a
    // target fixed at that time would stop short.
    follow->setCurrentTime(follow->duration());
    EXPECT_EQ(bar->value(), bar->maximum()) << "it ends at the new end";
}

// ---- actions --------------------------------------------------------------------

class RecordingSaver : public AiNoteSaver {
public:
    // The saver itself is moved into the registry, so a test sees the results through its own
    // list. That list is a local of the test body and is gone before TearDown clears the registry,
    // so no save may arrive after the body ends.
    explicit RecordingSaver(QStringList& saved) : m_saved(saved) {}
    // Records the copy text of the note and completes at once, within the call. The completion may
    // be empty, hence the check.
    void createNewNote(const ContentBean& note, Completion<> done) override {
        m_saved << getCopyValue(note.content);
        if (done) done();
    }

private:
    QStringList& m_saved;
};

TEST_F(AnswerBubbleTest, WhileAnAnswerRunsEveryActionOnlyShowsTheBusyToast) {
    QStringList saved;
    // Registered although no save is expected: a click that got through would be recorded here and
    // fail the check for an empty list.
    ServiceRegistry::put<AiNoteSaver>(std::make_unique<RecordingSaver>(saved));
    // This answer is itself finished. The busy state comes from the controller alone, so a running
    // inquiry also blocks the actions of earlier answers.
    AiSystemMsgWidget* bubble = build(finishedAnswer(QStringLiteral("早先的回答")));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (const AiInquiryType busy : {AiInquiryType::aiInquiry, AiInquiryType::aiReply, AiInquiryType::aiStreamEnd}) {
        SCOPED_TRACE(qPrintable(enumValueName(busy)));
        controller->inquiryType.set(busy);
        for (const AiSystemFunEnum action : {AiSystemFunEnum::insert_note, AiSystemFunEnum::copy, AiSystemFunEnum::reset}) {
            // Cleared before each of the nine clicks, so the comparison proves one toast per click
            // and no other.
            toasts.clear();
            QTest::mouseClick(bubble->actionButton(action), Qt::LeftButton);
            settle();
            EXPECT_EQ(toasts, QStringList{AiHelperController::kBusyText}) << qPrintable(enumValueName(action));
        }
    }
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(AnswerBubbleTest, WhenIdleCopyTakesTheShownTextAndSaveStoresTheAnswer) {
    QStringList saved;
    ServiceRegistry::put<AiNoteSaver>(std::make_unique<RecordingSaver>(saved));
    // A line break and a link, both of which have to reach the clipboard and the saved note as the
    // same plain text.
    const QString text = QStringLiteral("第一行\n第二行 https://example.com");
    AiSystemMsgWidget* bubble = build(finishedAnswer(text));
    for (const AiInquiryType idle : {AiInquiryType::none, AiInquiryType::aiTypeStop}) {
        controller->inquiryType.set(idle);
        toasts.clear();
        // Reset in each round; otherwise the second round would pass on what the first one had
        // copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(bubble->actionButton(AiSystemFunEnum::copy), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        EXPECT_EQ(toasts, QStringList{QStringLiteral("复制成功")});
    }
    controller->inquiryType.set(AiInquiryType::none);
    QTest::mouseClick(bubble->actionButton(AiSystemFunEnum::insert_note), Qt::LeftButton);
    // No events are run after the click, so the save must happen within it, and exactly once.
    EXPECT_EQ(saved, QStringList{text});
}

TEST_F(AnswerBubbleTest, TheHoveredActionIsGreenAndTheOthersGrey) {
    AiSystemMsgWidget* bubble = build(finishedAnswer(QStringLiteral("回答")));
    AiActionButton* copy = bubble->actionButton(AiSystemFunEnum::copy);
    AiActionButton* save = bubble->actionButton(AiSystemFunEnum::insert_note);
    EXPECT_EQ(save->label()->text(), QStringLiteral("保存到笔记"));
    EXPECT_TRUE(save->toolTip().isEmpty());
    EXPECT_EQ(copy->toolTip(), QStringLiteral("复制"));
    EXPECT_EQ(bubble->actionButton(AiSystemFunEnum::reset)->toolTip(), QStringLiteral("重新生成"));
    EXPECT_FALSE(bubble->hoverAction.value());

    // The events are sent straight to the button, so the result does not hang on where the real
    // pointer is, and they are handled before sendEvent returns.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(copy, &enter);
    EXPECT_EQ(bubble->hoverAction.value(), AiSystemFunEnum::copy);
    EXPECT_EQ(copy->color(), ViewTheme::kGreen);
    EXPECT_EQ(save->color(), AiBubbleParts::kActionGrey);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(copy, &leave);
    // Leaving has to empty the shared value again, since the buttons' colours follow it.
    EXPECT_FALSE(bubble->hoverAction.value());
    EXPECT_EQ(copy->color(), AiBubbleParts::kActionGrey);
}

}  // namespace
