/*
 * Pins down how the Quill helper edits a controller's document for pasted text, tags and quoted
 * notes, and how the editor copies, draws and reports focus. Most tests load a delta or type text,
 * place the caret, call one helper and compare both the ops and the caret. Positions count
 * characters from 0, with an embedded quote taking up one. The drawing tests grab the editor into
 * an image and judge it by pixel colour.
 */
#include "editor_fixture.h"
#include "support/test_env.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
#include "widget/quill_screen/quill_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QTextObjectInterface>
#include <gtest/gtest.h>

using test::delta;

namespace {

// The embed op expected for a picked note. Tests turn it into a map with Delta::parseMap before
// putting it into a delta.
const char* const kQuote = R"({"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"n1"}})";

class QuillHelperTest : public test::DataRootTest {
protected:
    // Stands in for a keystroke: the selected range is replaced, or, with a bare caret, the length
    // is 0 and the text is inserted. Where the caret goes afterwards is left to the controller.
    void type(const QString& text) {
        const QuillSelection s = controller.selection();
        controller.replaceText(s.start(), s.end() - s.start(), text);
    }
    void select(int base, int extent) { controller.updateSelection({base, extent}); }
    QJsonArray ops() const { return controller.toDelta(); }

    CustomQuillController controller;
};

TEST_F(QuillHelperTest, PastingWithTagsMarksEveryHashWord) {
    QuillHelper::pasteTextWithTags("see #a and #b", controller);
    EXPECT_EQ(ops(), delta(R"([{"insert":"see "},{"attributes":{"type":"tag"},"insert":"#a"},{"insert":" and "},
                               {"attributes":{"type":"tag"},"insert":"#b"},{"insert":"\n"}])"));
    // "see " is 4, "#a" 2, " and " 5 and "#b" 2, so the caret ends at 13, before the document's
    // closing newline.
    EXPECT_EQ(controller.selection(), (QuillSelection{13, 13}));
    // A comma right behind a tag belongs to it.
    controller.setDelta({});
    QuillHelper::pasteTextWithTags("#x, y", controller);
    EXPECT_EQ(ops(), delta(R"([{"attributes":{"type":"tag"},"insert":"#x,"},{"insert":" y\n"}])"));
}

TEST_F(QuillHelperTest, PastingOverASelection) {
    type("hello world");
    select(6, 11);
    QuillHelper::pasteTextWithTags("plain", controller);
    EXPECT_EQ(controller.plainText(), "hello plain\n") << "a text without # replaces the range";

    // The presence of a #word decides what happens to the range: "hello" stays, the three
    // characters of "#t " go in at its start, and the caret lands behind them at 3.
    select(0, 5);
    QuillHelper::pasteTextWithTags("#t ", controller);
    EXPECT_EQ(controller.plainText(), "#t hello plain\n") << "a text with a #word goes in before the range";
    EXPECT_EQ(controller.selection(), (QuillSelection{3, 3}));

    // The range 3 to 5 is the "he" of "hello"; pasteText replaces it and puts the caret at 3 + 3 =
    // 6.
    select(3, 5);
    QuillHelper::pasteText("abc", controller);
    EXPECT_EQ(controller.plainText(), "#t abcllo plain\n");
    EXPECT_EQ(controller.selection(), (QuillSelection{6, 6})) << "directly behind the three pasted letters";
}

TEST_F(QuillHelperTest, PickingANoteReplacesTheTokenByAQuoteAndTwoBlanks) {
    type("x @ab");
    // The token "@ab" starts at 2. It gives way to the embed and two blanks, so the caret ends at
    // 2 + 1 + 2 = 5.
    QuillHelper::insertMention(controller, "n1", 2, "@ab");
    const QJsonArray expected{Delta::textOp("x "), Delta::embedOp(Delta::parseMap(kQuote)), Delta::textOp("  \n")};
    EXPECT_EQ(ops(), expected);
    EXPECT_EQ(controller.selection(), (QuillSelection{5, 5}));
    type("z");
    EXPECT_EQ(ops().last(), Delta::textOp("  z\n")) << "typing behind the quote is plain text";
}

TEST_F(QuillHelperTest, PickingATagMarksItAndTheNextTypingIsPlain) {
    type("go #wo");
    // "#wo" starts at 3 and is 3 long. The result is "#work" with its hash plus one unmarked
    // blank, which puts the caret at 3 + 5 + 1 = 9.
    QuillHelper::insertTag(controller, "work", 3, 3);
    EXPECT_EQ(ops(), delta(R"([{"insert":"go "},{"attributes":{"type":"tag"},"insert":"#work"},{"insert":" \n"}])"));
    EXPECT_EQ(controller.selection(), (QuillSelection{9, 9}));

    // Right behind a tag (no blank): the next letters are not part of it.
    controller.setDelta(delta(R"([{"attributes":{"type":"tag"},"insert":"#a"},{"insert":"\n"}])"));
    // The caret touches the tag's end without being in it, so "b" must not inherit the tag
    // attribute; at 1, between "#" and "a", it would.
    controller.moveCursor(2);
    type("b");
    EXPECT_EQ(ops(), delta(R"([{"attributes":{"type":"tag"},"insert":"#a"},{"insert":"b\n"}])"));
    // Inside a tag, typing continues it.
    controller.moveCursor(1);
    type("x");
    EXPECT_EQ(ops(), delta(R"([{"attributes":{"type":"tag"},"insert":"#xa"},{"insert":"b\n"}])"));
}

TEST_F(QuillHelperTest, ClearTagStopsAtTheNextBlank) {
    const QJsonArray marked = delta(R"([{"attributes":{"type":"tag"},"insert":"#abc def more"},{"insert":"\n"}])");
    controller.setDelta(marked);
    // Position 5 is the "d" of "def". The mark is removed up to the blank at 8; the blanks on both
    // sides keep theirs.
    controller.moveCursor(5);
    QuillHelper::clearTag(controller);
    EXPECT_EQ(ops(), delta(R"([{"attributes":{"type":"tag"},"insert":"#abc "},{"insert":"def"},
                               {"attributes":{"type":"tag"},"insert":" more"},{"insert":"\n"}])"));

    // Here no blank follows "def", only the newline, and that does not count as an end: the tag
    // stays as it was.
    controller.setDelta(delta(R"([{"attributes":{"type":"tag"},"insert":"#abc def"},{"insert":"\n"}])"));
    controller.moveCursor(5);
    QuillHelper::clearTag(controller);
    EXPECT_EQ(ops(), delta(R"([{"attributes":{"type":"tag"},"insert":"#abc def"},{"insert":"\n"}])"));

    controller.setDelta(marked);
    controller.moveCursor(0);
    QuillHelper::clearTag(controller);
    EXPECT_EQ(ops(), marked) << "the caret on a # changes nothing";
}

// A word is marked only if it begins with # at the start of the text or after whitespace, and the
// caret is in it or right behind it. In "x #ab cd" the word covers 2 to 4, so caret 5 still
// belongs to it; in "#ab cd" caret 6 belongs to "cd". A caret at 0 marks nothing.
TEST_F(QuillHelperTest, HandleTagEditingRemarksTheWordUnderTheCaret) {
    struct Case {
        const char* name;
        QString text;
        int caret;
        const char* expected;
    };
    const Case cases[] = {
        {"WordAfterABlank", "x #ab cd", 5, R"([{"insert":"x "},{"attributes":{"type":"tag"},"insert":"#ab"},{"insert":" cd\n"}])"},
        {"AtTheStart", "#ab", 2, R"([{"attributes":{"type":"tag"},"insert":"#ab"},{"insert":"\n"}])"},
        {"HashNotAfterWhitespace", "a#b", 3, R"([{"insert":"a#b\n"}])"},
        {"CaretPastTheWord", "#ab cd", 6, R"([{"insert":"#ab cd\n"}])"},
        {"CaretAtZero", "#ab", 0, R"([{"insert":"#ab\n"}])"},
    };
    for (const Case& c : cases) {
        // The ops are given without a closing newline, which the controller adds, as the expected
        // deltas show.
        controller.setDelta(QJsonArray{Delta::textOp(c.text)});
        controller.moveCursor(c.caret);
        QuillHelper::handleTagEditing(controller);
        EXPECT_EQ(ops(), delta(c.expected)) << c.name;
    }
}

TEST_F(QuillHelperTest, ACopiedQuoteIsItsTitleAsPlainText) {
    controller.setDelta(QJsonArray{Delta::textOp("a "), Delta::embedOp(Delta::parseMap(kQuote)), Delta::textOp(" b")});
    MyQuillEditor editor(&controller, true);
    // Two characters, one embed and two characters: 0 to 5 spans the whole text. The embed's
    // single position is copied as "@" and its title.
    select(0, 5);
    editor.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("a @引用内容>> b"));
}

TEST_F(QuillHelperTest, AQuoteIsDrawnAsAtAndItsTitleInGreen) {
    controller.setDelta(QJsonArray{Delta::embedOp(Delta::parseMap(kQuote)), Delta::textOp("  ")});
    MyQuillEditor editor(&controller, true);
    editor.resize(400, 80);
    QTextObjectInterface* handler = editor.document()->documentLayout()->handlerForObject(kEmbedObjectType);
    ASSERT_NE(handler, nullptr);
    QTextCursor at(editor.document());
    // A cursor reports the format of the character before it, so it has to stand at 1 to describe
    // the embed at 0.
    at.setPosition(1);  // the format of the embed character
    const QFontMetricsF metrics(at.charFormat().font());
    const QSizeF size = handler->intrinsicSize(editor.document(), 0, at.charFormat());
    // The layout reserves the width the handler returns, so it must match the drawn label, "@"
    // included, to within a pixel.
    EXPECT_NEAR(size.width(), metrics.horizontalAdvance(QString::fromUtf8("@引用内容>>")), 1.0);

    QImage shot = editor.grab().toImage();
    int green = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The limits admit only clearly green pixels, and requiring more than 20 keeps a few
            // stray ones from passing the test.
            if (c.green() > 150 && c.red() < 100 && c.blue() < 150) ++green;
        }
    EXPECT_GT(green, 20) << "the quote's label is drawn in green";
}

// The quote's label stands on the line's baseline, as the text around it:
// letters without descenders end on the same pixel row.
TEST_F(QuillHelperTest, AQuoteSitsOnTheBaselineOfItsLine) {
    const char* flat = R"({"styled-embedQuote-mention":{"title":"mmmm","unique_id":"n1"}})";
    controller.setDelta(QJsonArray{Delta::textOp("xxxx "), Delta::embedOp(Delta::parseMap(flat)), Delta::textOp(" xxxx")});
    MyQuillEditor editor(&controller, true);
    editor.resize(400, 80);
    const QImage shot = editor.viewport()->grab().toImage();
    // The start values mark "nothing found", so the assertions below fail if either colour is
    // missing from the image.
    int textBottom = -1, quoteBottom = -1, quoteLeft = shot.width(), quoteRight = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Strongly coloured pixels belong to the quote and dark colourless ones to the text.
            // Rows are scanned downwards, so the last row stored is the lowest.
            if (c.hsvSaturation() > 120 && c.value() > 80) {
                quoteLeft = qMin(quoteLeft, x);
                quoteRight = qMax(quoteRight, x);
            } else if (c.lightness() < 100) {
                textBottom = y;
            }
        }
    ASSERT_GT(quoteRight, quoteLeft);
    // The letters of the title only: the right half of the label ("@" reaches below the baseline).
    const int from = (quoteLeft + quoteRight) / 2;
    // A second pass is needed because the label's horizontal extent is known only after the first.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = from; x <= quoteRight; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.hsvSaturation() > 120 && c.value() > 80) quoteBottom = y;
        }
    ASSERT_GE(textBottom, 0);
    EXPECT_NEAR(quoteBottom, textBottom, 1) << "quote ends at row " << quoteBottom << ", text at " << textBottom;
}

// Passing true makes an editor the main one, whose focus sets the global flag; the in-place editor
// is built without it.
TEST_F(QuillHelperTest, FocusSetsTheMainEditorFlag) {
    CustomQuillController other;
    MyQuillEditor composer(&controller, true);
    MyQuillEditor inPlace(&other);
    // sendEvent delivers at once, so the flag can be read right after, and the editors need not be
    // shown.
    auto send = [](QWidget* w, QEvent::Type type, Qt::FocusReason reason = Qt::OtherFocusReason) {
        QFocusEvent event(type, reason);
        QCoreApplication::sendEvent(w, &event);
    };
    send(&composer, QEvent::FocusIn);
    EXPECT_TRUE(mainEditorFocused);
    send(&composer, QEvent::FocusOut, Qt::PopupFocusReason);
    EXPECT_TRUE(mainEditorFocused) << "its own context menu does not end the edit";
    send(&composer, QEvent::FocusOut);
    EXPECT_FALSE(mainEditorFocused);
    send(&composer, QEvent::FocusIn);
    // The composer gets no FocusOut here, so it is the in-place editor's own FocusIn that turns
    // the flag off.
    send(&inPlace, QEvent::FocusIn);
    EXPECT_FALSE(mainEditorFocused) << "the in-place editor never reports its focus";
}

}  // namespace
