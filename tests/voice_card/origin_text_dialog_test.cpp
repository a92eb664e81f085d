// The "原文" dialog of a polished voice note: the kept transcript at once,
// or the recording transcribed once and kept; its failure and retry; copy.
#include "voice_card_fixture.h"

#include "pages/content/widget/voice/origin_text_dialog.h"
#include "widget/common/text_button.h"
#include "widget/overlay_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace test {
namespace {

using State = OriginTextDialog::State;

// Adds a shown window for the dialogs to open in. The notes, the fake speech to text and the
// recorded toasts come from VoiceCardTest.
class OriginTextDialogTest : public VoiceCardTest {
protected:
    void SetUp() override {
        VoiceCardTest::SetUp();
        window = std::make_unique<QWidget>();
        OverlayHost::attach(window.get());
        window->resize(900, 700);
        window->show();
    }
    void TearDown() override {
        // The window goes first, so dialogs still open in it are destroyed while the fixture's
        // toast presenters are in place.
        window.reset();
        VoiceCardTest::TearDown();
    }
    OriginTextDialog* open(const ContentBean& note) { return OriginTextDialog::show(window.get(), note); }
    std::unique_ptr<QWidget> window;
};

TEST_F(OriginTextDialogTest, AKeptTranscriptShowsAtOnceAndTheDialogFitsItsBounds) {
    ContentBean note = voiceNote(1, QStringLiteral("润色后的文字"));
    // The transcript differs from the note's text, so the check below tells which of the two the
    // dialog shows.
    note.voiceConvertText = QStringLiteral("原来的转写");
    list({note});
    OriginTextDialog* dialog = open(listed(1));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->state(), State::done);
    EXPECT_EQ(dialog->textView()->toPlainText(), QStringLiteral("原来的转写"));
    // A kept transcript must not start speech to text at all.
    EXPECT_TRUE(asr->starts.empty());
    EXPECT_LE(dialog->box()->width(), OriginTextDialog::kMaxSize.width());
    EXPECT_LE(dialog->box()->height(), OriginTextDialog::kMaxSize.height());
    EXPECT_GE(dialog->textView()->minimumHeight(), 100);
}

TEST_F(OriginTextDialogTest, WithoutAKeptTranscriptTheRecordingIsTranscribedOnceAndKept) {
    ContentBean note = voiceNote(1, QStringLiteral("润色后"), 125);
    // voiceNote() also fills the kept transcript from its text, so it has to be cleared to make
    // the dialog transcribe.
    note.voiceConvertText.clear();
    note.type = QStringLiteral("audio");
    list({note});
    OriginTextDialog* dialog = open(listed(1));
    // The fake holds the request until answer() is called, which lets the test look at the dialog
    // while it waits.
    EXPECT_EQ(dialog->state(), State::waiting);
    ASSERT_EQ(asr->starts.size(), 1u);
    EXPECT_EQ(asr->starts[0].fileId, QStringLiteral("f1"));
    EXPECT_EQ(asr->starts[0].path, QStringLiteral("u1/voice/f1.wav"));
    EXPECT_EQ(asr->starts[0].type, AsrType::realtimeVoice) << "an audio note";
    EXPECT_EQ(asr->starts[0].duration, 125);
    asr->answer(QStringLiteral("识别出的原文"));
    EXPECT_EQ(dialog->state(), State::done);
    EXPECT_EQ(dialog->textView()->toPlainText(), QStringLiteral("识别出的原文"));
    // The transcript must reach both the stored row and the listed note. The next dialog is opened
    // from the listed copy, so if that one stayed empty the recording would be transcribed again.
    EXPECT_EQ(stored(1).voiceConvertText, QStringLiteral("识别出的原文"));
    EXPECT_EQ(listed(1).voiceConvertText, QStringLiteral("识别出的原文"));
    EXPECT_EQ(stored(1).content[0].insert, QStringLiteral("润色后")) << "the card's text is untouched";

    OriginTextDialog* again = open(listed(1));
    EXPECT_EQ(again->state(), State::done);
    EXPECT_EQ(asr->starts.size(), 1u) << "the kept text shows at once";
}

// Closing the dialog while the recording is being transcribed loses
// nothing: the late transcript is kept in the note's row and the listed
// note, so the next dialog shows it without transcribing again.
TEST_F(OriginTextDialogTest, ATranscriptThatComesAfterTheDialogClosedIsStillKept) {
    ContentBean note = voiceNote(1, QStringLiteral("润色后"));
    note.voiceConvertText.clear();
    list({note});
    // The QPointer becomes null when the dialog is destroyed, which is how the test proves that
    // the dialog is really gone and not just hidden.
    QPointer<OriginTextDialog> dialog = open(listed(1));
    ASSERT_EQ(asr->starts.size(), 1u);
    dialog->pop();
    // The test does not return to an event loop, so the deferred deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(dialog.isNull());

    // FakeAsr drops an answer whose context has been destroyed. This one arrives only if the
    // request was not tied to the dialog's lifetime, so passing the dialog as the context would
    // lose the transcript.
    asr->answer(QStringLiteral("迟到的原文"));
    EXPECT_EQ(stored(1).voiceConvertText, QStringLiteral("迟到的原文"));
    EXPECT_EQ(listed(1).voiceConvertText, QStringLiteral("迟到的原文"));
    OriginTextDialog* again = open(listed(1));
    EXPECT_EQ(again->state(), State::done);
    EXPECT_EQ(again->textView()->toPlainText(), QStringLiteral("迟到的原文"));
    EXPECT_EQ(asr->starts.size(), 1u);
}

TEST_F(OriginTextDialogTest, NoTranscriptShowsAnEmptyTextAndAWrongTypeFailsWithRetry) {
    // Three ways to have no transcript: a voice note with a recording, a note of another type that
    // also has a recording, and a voice note with no attachment.
    ContentBean voice = voiceNote(1, QStringLiteral("文字"));
    voice.voiceConvertText.clear();
    ContentBean other = voiceNote(2, QStringLiteral("文字"));
    other.voiceConvertText.clear();
    other.type = QStringLiteral("text");
    ContentBean bare = voiceNote(3, QStringLiteral("文字"));
    bare.voiceConvertText.clear();
    bare.attachment.clear();
    list({voice, other, bare});

    OriginTextDialog* dialog = open(listed(1));
    // The note's type picks the kind of recognition: "voice" asks for shortVoice, where "audio"
    // above asks for realtimeVoice.
    EXPECT_EQ(asr->starts.at(0).type, AsrType::shortVoice);
    // An answer without a text ends as done with nothing to show. It is not a failure and offers
    // no retry state.
    asr->answer(std::nullopt);
    EXPECT_EQ(dialog->state(), State::done);
    EXPECT_EQ(dialog->textView()->toPlainText(), QString());
    EXPECT_EQ(dialog->shownText(), QString());

    OriginTextDialog* failed = open(listed(2));
    // The wrong type fails as soon as the dialog opens, before speech to text is asked. The count
    // of starts therefore stays at the one made by the first dialog, even after the retry.
    EXPECT_EQ(failed->state(), State::failed);
    EXPECT_TRUE(failed->retryButton()->isVisible());
    // The press and release go straight to the button, in its own coordinates. Both are needed to
    // make a tap.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(failed->retryButton(), &press);
    QCoreApplication::sendEvent(failed->retryButton(), &release);
    EXPECT_EQ(failed->state(), State::failed) << "retried, and failed again";
    EXPECT_EQ(asr->starts.size(), 1u);

    OriginTextDialog* empty = open(listed(3));
    EXPECT_EQ(empty->state(), State::done) << "no recording: nothing to show";
    EXPECT_EQ(empty->shownText(), QString());
}

TEST_F(OriginTextDialogTest, CopyWaitsForTheText) {
    ContentBean note = voiceNote(1, QStringLiteral("文字"));
    note.voiceConvertText.clear();
    list({note});
    // A known text on the clipboard makes a copy that happens too early visible.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    OriginTextDialog* dialog = open(listed(1));
    dialog->copyButton()->click();
    EXPECT_EQ(toasts, QStringList{OriginTextDialog::kLoading});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    asr->answer(QStringLiteral("原文内容"));
    // The earlier toast is cleared so that the next comparison sees just the one from the second
    // click.
    toasts.clear();
    dialog->copyButton()->click();
    EXPECT_EQ(toasts, QStringList{OriginTextDialog::kCopied});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("原文内容"));
}

// The "原文" button of a polished card opens the dialog with the kept text.
TEST_F(OriginTextDialogTest, ThePolishedCardsOriginButtonOpensTheDialog) {
    ContentBean note = voiceNote(1, QStringLiteral("润色后"));
    // This attribute marks the note as polished, which gives the card its origin button.
    note.attr = QJsonObject{{"isPolishSuccess", true}};
    note.voiceConvertText = QStringLiteral("润色前");
    list({note});
    const VoiceContainerWidegt::Layout l = layout(1);
    // Without a button there is no centre worth tapping, so the test stops here.
    ASSERT_FALSE(l.origin.isEmpty());
    // The window is passed here, where the fixture's own tap() passes null, so the dialog has
    // somewhere to open and can be found among the window's children.
    ASSERT_TRUE(cards().tap(listed(1), QRect(0, 0, kWidth, l.height), l.origin.center(), window.get()));
    OriginTextDialog* dialog = window->findChild<OriginTextDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->textView()->toPlainText(), QStringLiteral("润色前"));
}

}  // namespace
}  // namespace test
