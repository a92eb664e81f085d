// The AI polish of a voice card's transcript: the request, the reply's
// outcomes, the resumption of an interrupted polish 2 s after a card shows
// the note, and replies that come after the card is gone.
#include "voice_card_fixture.h"

#include "pages/content/widget/content_controller.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using Part = VoiceContainerWidegt::Part;

// Runs the polish without a server: each request lands in `sent`, and a test answers it with
// reply() when it chooses, or not at all. The note's transcript has two lines, so the request
// shows what becomes of line breaks.
class VoicePolishTest : public VoiceCardTest {
protected:
    void SetUp() override {
        VoiceCardTest::SetUp();
        ContentBean voice = voiceNote(1, QStringLiteral("今天开会\n讨论预算\n"));
        list({voice});
    }
};

TEST_F(VoicePolishTest, APolishShowsTheTextSendsTheRequestAndStoresTheRunningState) {
    ASSERT_TRUE(tap(1, Part::toggleText));
    ASSERT_TRUE(layout(1).transcript.isEmpty());
    ASSERT_TRUE(tap(1, Part::polish));
    EXPECT_FALSE(layout(1).transcript.isEmpty()) << "a polish shows the text again";
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fileId, QStringLiteral("f1"));
    // Both line breaks are taken out and the lines joined with nothing between them:
    // "今天开会\n讨论预算\n" is sent as "今天开会讨论预算".
    EXPECT_EQ(sent[0].request, (QJsonObject{{"unique_id", "f1"}, {"result", "今天开会讨论预算"}, {"category", 3}}));
    EXPECT_EQ(listed(1).polishStateCode, 1);
    EXPECT_EQ(stored(1).polishStateCode, 1);
    EXPECT_EQ(chips(1), QStringList{VoiceContainerWidegt::kUnderway});
    EXPECT_FALSE(tap(1, Part::polish)) << "nothing to tap while it runs";
    // This call goes past the chips, so the guard against a second request has to be in polish()
    // itself and not just in the missing chip.
    cards().polish(listed(1));
    EXPECT_EQ(sent.size(), 1u) << "a running polish is not sent twice";
}

TEST_F(VoicePolishTest, ASuccessfulPolishShowsThePolishedTextAndKeepsTheTranscriptForOrigin) {
    // Measured before the polish, because the bar grows by kPolishedExtraPx once it has to hold
    // 原文.
    const int plainBar = layout(1).bar.width();
    tap(1, Part::polish);
    reply(sent.at(0), 200, QStringLiteral("今天开会讨论了预算。"));
    const ContentBean note = listed(1);
    ASSERT_EQ(note.content.size(), 1);
    EXPECT_EQ(note.content[0].insert, QStringLiteral("今天开会讨论了预算。"));
    EXPECT_EQ(note.attr, (QJsonObject{{"isPolishSuccess", true}}));
    EXPECT_EQ(note.polishStateCode, 2);
    EXPECT_EQ(note.voiceConvertText, QStringLiteral("今天开会\n讨论预算\n")) << "the dialog's text is untouched";
    const ContentBean row = stored(1);
    EXPECT_EQ(row.polishStateCode, 2);
    EXPECT_EQ(row.attr, note.attr);
    EXPECT_EQ(row.content[0].insert, QStringLiteral("今天开会讨论了预算。"));
    EXPECT_EQ(row.voiceConvertText, QStringLiteral("今天开会\n讨论预算\n"));
    EXPECT_EQ(chips(1), QStringList{VoiceContainerWidegt::kHideText});
    EXPECT_EQ(layout(1).bar.width(), plainBar + VoiceContainerWidegt::kPolishedExtraPx);
    EXPECT_FALSE(layout(1).origin.isEmpty()) << "原文 shows in the bar";

    // A late second reply for a polished note changes nothing.
    sent.at(0).done([] {
        // The first request's callback is called again, this time with a 500. On a running polish
        // that code would lead to state 3, so staying at 2 shows that the finished state wins.
        SendResponseModel r;
        r.code = 500;
        return r;
    }());
    EXPECT_EQ(listed(1).polishStateCode, 2);
}

TEST_F(VoicePolishTest, ARefusedOrEmptyPolishFailsAndCanBeTriedAgain) {
    struct Case {
        const char* name;
        int code;
        QString content;
    };
    // The refused case carries a text, so the code must count before the content. The empty case
    // has code 200, so a good code without a text is still a failure.
    const QList<Case> cases{{"refused", 500, QStringLiteral("x")},
                            {"not connected", -1, QString()},
                            {"empty", 200, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        // The rounds share one note. The first finds it unpolished and taps polish; the later ones
        // find the 3 left by the round before, where the chip to tap is repolish.
        ASSERT_TRUE(tap(1, listed(1).polishStateCode == 3 ? Part::repolish : Part::polish));
        ASSERT_EQ(sent.size(), 1u);
        reply(sent[0], c.code, c.content);
        EXPECT_EQ(listed(1).polishStateCode, 3);
        EXPECT_EQ(stored(1).polishStateCode, 3);
        EXPECT_EQ(chips(1), (QStringList{VoiceContainerWidegt::kPolishFailed, VoiceContainerWidegt::kRepolish}));
        EXPECT_EQ(listed(1).content[0].insert, QStringLiteral("今天开会\n讨论预算\n"));
        EXPECT_TRUE(listed(1).attr.isEmpty());
    }
}

TEST_F(VoicePolishTest, APolishWithoutTheRecordingsFileIdIsRefusedWithAToast) {
    ContentBean bad = voiceNote(2, QStringLiteral("转写"));
    // The id can be missing in two ways: an attachment whose id is empty, and no attachment at
    // all. Reading the first attachment without a check would break on the second.
    bad.attachment[0].id.clear();
    ContentBean none = voiceNote(3, QStringLiteral("转写"));
    none.attachment.clear();
    list({bad, none});
    for (int n : {2, 3}) {
        toasts.clear();
        ASSERT_TRUE(tap(n, Part::polish));
        EXPECT_EQ(toasts, QStringList{VoiceCards::kNoFileId});
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(listed(n).polishState(), PolishStateEnum::notStart);
        // The stored code is optional, so both an unset value and 0 count as not started. A 1 here
        // would make a later card resume a polish that can't be sent.
        EXPECT_FALSE(stored(n).polishStateCode.has_value() && *stored(n).polishStateCode != 0);
    }
}

TEST_F(VoicePolishTest, AReplyAfterTheCardIsGoneIsDroppedAndTheNextCardResumesIt) {
    paint(1);
    tap(1, Part::polish);
    ASSERT_EQ(sent.size(), 1u);
    cards().forgetCards();  // the list was built anew
    reply(sent[0], 200, QStringLiteral("润色后"));
    // The dropped reply leaves the state at 1 in the list and in the row, and that 1 is what makes
    // the next card send the request again.
    EXPECT_EQ(listed(1).polishStateCode, 1);
    EXPECT_EQ(stored(1).polishStateCode, 1);
    EXPECT_NE(listed(1).content[0].insert, QStringLiteral("润色后"));

    // The note leaves the list (another view): its reply is dropped too.
    paint(1);
    // After forgetCards() the next paint counts as a first frame again, so the resume delay starts
    // anew from it.
    clock.clock.advance(VoiceCards::kResumeMs);
    ASSERT_EQ(sent.size(), 2u) << "the card showing it again resumed the polish";
    // Copied now because the list is emptied next, after which listed(1) has no note to give.
    const ContentBean kept = listed(1);
    page->noteList.setAndNotify({});
    reply(sent[1], 200, QStringLiteral("润色后"));
    EXPECT_EQ(stored(1).polishStateCode, 1);
    EXPECT_EQ(stored(1).content[0].insert, kept.content[0].insert);
}

TEST_F(VoicePolishTest, AStoredRunningPolishIsSentOnce2sAfterTheCardsFirstFrame) {
    ContentBean running = voiceNote(2, QStringLiteral("未完成的润色"));
    running.polishStateCode = 1;
    ContentBean done = voiceNote(3, QStringLiteral("已润色"));
    // State 1 together with isPolishSuccess is a contradiction on purpose: the attr decides, and
    // the note counts as polished.
    done.polishStateCode = 1;
    done.attr = QJsonObject{{"isPolishSuccess", true}};
    list({running, done});
    cards().size(listed(2), kWidth);  // measured is not shown
    clock.clock.advance(5000);
    EXPECT_TRUE(sent.empty());
    paint(2);
    paint(3);
    // The delay runs from the first paint. One millisecond short of it nothing is sent, and the
    // paint at that moment must not restart the delay, or the single millisecond that follows
    // would not bring the request.
    clock.clock.advance(VoiceCards::kResumeMs - 1);
    EXPECT_TRUE(sent.empty());
    paint(2);  // later frames change nothing
    clock.clock.advance(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fileId, QStringLiteral("f2"));
    EXPECT_EQ(stored(2).polishStateCode, 1) << "resuming keeps the stored state";
    clock.clock.advance(60'000);
    EXPECT_EQ(sent.size(), 1u) << "a polished note is never resumed";
    reply(sent[0], 200, QStringLiteral("完成的润色"));
    EXPECT_EQ(listed(2).polishStateCode, 2);
}

}  // namespace
}  // namespace test
