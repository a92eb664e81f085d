// The voice card's rules: the player bar's width, what shows under it in
// each transcription state, and when the in-place editor replaces it.
#include "voice_card_fixture.h"

#include "pages/content/widget/content_list/note_list_model.h"
#include "utils/utils.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using Part = VoiceContainerWidegt::Part;

TEST(VoiceBarTest, TheBarIsAsWideAsItsDurationSaysAndRoomForOriginWhenPolished) {
    struct Case {
        const char* name;
        std::optional<qint64> duration;
        bool attachment;
        bool polished;
        int width;
    };
    // Durations map to widths from 120 to 300, with 20 s falling between them. Being polished adds
    // 20 at either end: 300 becomes 320 and 120 becomes 140. A missing duration counts as the
    // shortest, and a note without attachments gets 100 whatever its duration.
    const QList<Case> cases{
        {"0 s", 0, true, false, 120},
        {"3 s", 3, true, false, 120},
        {"no duration", std::nullopt, true, false, 120},
        {"40 s", 40, true, false, 300},
        {"an hour", 3600, true, false, 300},
        {"between", 20, true, false, qRound(Utils::getVoiceWidth(20) * 500)},
        {"40 s polished", 40, true, true, 320},
        {"3 s polished", 3, true, true, 140},
        {"no attachments", 10, false, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentBean note;
        note.type = QStringLiteral("voice");
        if (c.attachment) {
            Media m;
            m.id = QStringLiteral("f");
            m.duration = c.duration;
            note.attachment = {m};
        }
        if (c.polished) note.attr = QJsonObject{{QStringLiteral("isPolishSuccess"), true}};
        EXPECT_EQ(VoiceContainerWidegt::barWidth(note), c.width);
        // The card is 600 wide, more than the widest bar here, so the layout must give the same
        // width as barWidth() with nothing cut off.
        EXPECT_EQ(VoiceContainerWidegt::layout(note, 600, {}).bar.width(), c.width);
        EXPECT_EQ(VoiceContainerWidegt::layout(note, 600, {}).bar.height(), VoiceContainerWidegt::kBarHeight);
    }
    // A card narrower than the bar keeps the bar inside it.
    ContentBean wide;
    wide.type = QStringLiteral("voice");
    Media m;
    // 60 s would ask for 300, which the 200 wide card cuts to 200.
    m.duration = 60;
    wide.attachment = {m};
    EXPECT_EQ(VoiceContainerWidegt::layout(wide, 200, {}).bar.width(), 200);
}

TEST(VoiceBarTest, ThePolishTextDropsLineBreaksButEscapedOnes) {
    ContentBean note;
    ContentItem a, b;
    // The break inside this item goes. In the next item the first break follows a backslash, so
    // both characters stay, and the last break goes. The items are joined with nothing between
    // them.
    a.insert = QStringLiteral("第一行\n第二行");
    b.insert = QStringLiteral("\\\n保留\n");
    note.content = {a, b};
    EXPECT_EQ(VoiceContainerWidegt::quillPlainText(note), QStringLiteral("第一行第二行\\\n保留"));
}

TEST_F(VoiceCardTest, EachTranscriptionStateShowsItsRow) {
    struct Case {
        const char* name;
        QString text;
        TransTexting state;
        bool fail, converting, transcript;
        QStringList chips;
    };
    // The chips expected wherever a text is there and not hidden.
    const QStringList open{VoiceContainerWidegt::kPolish, VoiceContainerWidegt::kHideText};
    // The chips follow the text and the transcript follows the state: a text that is not marked as
    // converted gets its chips but no transcript row. A lone line break counts as no text, even
    // when marked as converted.
    const QList<Case> cases{
        {"not converted", QString(), TransTexting::unTransText, false, false, false, {}},
        {"not converted, with a text", QStringLiteral("有字"), TransTexting::unTransText, false, false, false, open},
        {"converting", QString(), TransTexting::transTexting, false, true, false, {}},
        {"converted", QStringLiteral("一段转写"), TransTexting::transTextSuccess, false, false, true, open},
        {"a lone line break", QStringLiteral("\n"), TransTexting::transTextSuccess, false, false, false, {}},
        {"failed", QString(), TransTexting::transTextFail, true, false, false, {}},
    };
    // A new number per case gives each note its own key, since list() adds rows to the table
    // without removing the earlier ones.
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentBean note = voiceNote(n, c.text);
        // Replaces the state voiceNote() derived from the text, so that text and state can be
        // combined freely.
        note.isTranslationText = c.state;
        list({note});
        const VoiceContainerWidegt::Layout l = layout(n);
        EXPECT_EQ(!l.failLabel.isEmpty(), c.fail);
        EXPECT_EQ(!l.retry.isEmpty(), c.fail);
        EXPECT_EQ(!l.converting.isEmpty(), c.converting);
        EXPECT_EQ(!l.transcript.isEmpty(), c.transcript);
        EXPECT_EQ(chips(n), c.chips);
        // The size reported for the card must match its layout, or the row and what is painted in
        // it would differ in height.
        EXPECT_EQ(cards().size(listed(n), kWidth).height(), l.height);
        // QRect::bottom() is top + height - 1, so 1 is added to reach the first line below the
        // bar.
        if (c.transcript) { EXPECT_EQ(l.transcript.top(), l.bar.bottom() + 1 + VoiceContainerWidegt::kTextGap); }
        ++n;
    }
}

// "重新转换" runs the list's conversion, one per second however often it is tapped.
TEST_F(VoiceCardTest, ConvertingAgainStartsSpeechToTextOncePerSecond) {
    ContentBean note = voiceNote(1, QString());
    // The retry control is laid out for a failed note, so without this state there would be
    // nothing to tap.
    note.isTranslationText = TransTexting::transTextFail;
    list({note});
    ASSERT_TRUE(tap(1, Part::retry));
    ASSERT_EQ(asr->starts.size(), 1u);
    EXPECT_EQ(asr->starts[0].fileId, QStringLiteral("f1"));
    // The listed note changes as soon as the conversion starts, before any answer.
    EXPECT_EQ(listed(1).isTranslationText, TransTexting::transTexting);
    EXPECT_FALSE(layout(1).converting.isEmpty()) << "转换中 shows while it runs";
    asr->answer(std::nullopt);
    // An answer without a text puts the note back to failed, which brings the retry control back.
    // What stops the next tap is therefore the lock and not a missing button.
    EXPECT_EQ(listed(1).isTranslationText, TransTexting::transTextFail);
    tap(1, Part::retry);
    EXPECT_EQ(asr->starts.size(), 1u) << "within the second's lock";
    // The lock runs on the fake clock, so a second passes without waiting.
    clock.clock.advance(1000);
    tap(1, Part::retry);
    EXPECT_EQ(asr->starts.size(), 2u);

    // A card without a convert callback does nothing.
    cards().setCallbacks({});
    clock.clock.advance(1000);
    tap(1, Part::retry);
    EXPECT_EQ(asr->starts.size(), 2u);
}

TEST_F(VoiceCardTest, HidingTheTextTakesItOutOfTheCardAndItsHeight) {
    list({voiceNote(1, QStringLiteral("一段转写"))});
    const int tall = layout(1).height;
    // Taken before the toggle, to compare with the value while the text is hidden. If the two were
    // equal, a row height measured earlier could be used for a card that has since become shorter.
    const size_t shown = cards().shownState(listed(1));
    ASSERT_TRUE(tap(1, Part::toggleText));
    EXPECT_TRUE(layout(1).transcript.isEmpty());
    // Hiding swaps the second chip's label and leaves the polish chip in place, so the text can be
    // brought back.
    EXPECT_EQ(chips(1), (QStringList{VoiceContainerWidegt::kPolish, VoiceContainerWidegt::kShowText}));
    EXPECT_LT(layout(1).height, tall);
    EXPECT_NE(cards().shownState(listed(1)), shown) << "the row's measured height is told apart";
    tap(1, Part::toggleText);
    EXPECT_EQ(layout(1).height, tall);
    // A list built anew shows every text again.
    tap(1, Part::toggleText);
    // Whether a text is hidden is remembered by the cards, not written to the note. Forgetting the
    // cards is thus enough to show it again.
    cards().forgetCards();
    EXPECT_FALSE(layout(1).transcript.isEmpty());
}

// The editor replaces the card's text only for a live note with a transcript.
TEST_F(VoiceCardTest, TheInPlaceEditorShowsOnlyForALiveNoteWithATranscript) {
    struct Case {
        const char* name;
        QString text;
        qint64 status;
        bool editing;
        bool editor;
    };
    // The first case meets all the conditions and the others each break one: status 2 instead of
    // 1, a text that is just a line break, or editing switched off.
    const QList<Case> cases{
        {"editing", QStringLiteral("转写"), 1, true, true},
        {"in the recycle bin", QStringLiteral("转写"), 2, true, false},
        {"without a transcript", QStringLiteral("\n"), 1, true, false},
        {"not editing", QStringLiteral("转写"), 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentBean note = voiceNote(1, c.text);
        note.status = c.status;
        note.isEditing = c.editing;
        // The note is passed directly and is neither stored nor listed, so reusing number 1 in
        // every case does no harm.
        EXPECT_EQ(VoiceContainerWidegt::showsEditor(note), c.editor);
        // The list model must agree with the card. Otherwise a row could be given an editor that
        // the card's own rule refuses, or the other way round.
        EXPECT_EQ(NoteListModel::isEditorRow(note), c.editor);
        // Holds for the second and third cases, where the note is marked as editing but the editor
        // is refused.
        if (c.editing && !c.editor) {
            // Painted as a card: framed, without its text or the polish controls.
            const VoiceContainerWidegt::Layout l = VoiceContainerWidegt::layout(note, kWidth, {true, false, 40});
            EXPECT_TRUE(l.editing);
            EXPECT_TRUE(l.transcript.isEmpty());
            EXPECT_TRUE(l.chips.isEmpty());
        }
    }
    // The transcript condition applies to voice notes. This note is of another kind, so being
    // edited is enough.
    ContentBean text = note(2);
    text.isEditing = true;
    EXPECT_TRUE(NoteListModel::isEditorRow(text)) << "other notes are unchanged";
    // The suffix keeps the editor's key distinct from the note's own.
    EXPECT_EQ(VoiceContainerWidegt::editKey(voiceNote(3, "a")), key(3) + QStringLiteral("_edit"));
}

}  // namespace
}  // namespace test
