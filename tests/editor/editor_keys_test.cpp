/*
 * Drives the editor with key presses, input method events and clipboard contents, and checks what
 * reaches its controller. The controller holds the text and the selection and calls back for a
 * send, for inserted text and for pasted text; EditorTest records the first two. Whether Enter
 * sends depends on a global setting in AppService, so tests that press Enter set it first. The
 * menu tests check how that setting is chosen, stored and read back, and the last tests cover
 * undo, cut and list lines.
 */
#include "app/app_service.h"
#include "editor_fixture.h"
#include "support/test_env.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
#include "widget/quill_screen/send_key_menu.h"
#include "utils/app_storage_util.h"
#include "widget/overlay_host.h"

#include <QLabel>
#include <QVariantAnimation>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using test::delta;

namespace {

// An editor over a controller whose four callbacks are recorded.
class EditorTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        controller = std::make_unique<CustomQuillController>();
        // The callbacks capture the fixture and read its members at each call, so a test can
        // change popupOpen after the set-up and the next key press sees it.
        controller->onEnterPressed = [this] { ++sent; };
        controller->onTextInserted = [this](const QString& text, int index) { inserted.append({text, index}); };
        controller->isTagPopupOpen = [this] { return popupOpen; };
        editor = std::make_unique<MyQuillEditor>(controller.get(), true);
    }
    void TearDown() override {
        // The editor works on the controller through a plain pointer, so it has to go first.
        editor.reset();
        controller.reset();
        DataRootTest::TearDown();
    }

    std::unique_ptr<CustomQuillController> controller;
    std::unique_ptr<MyQuillEditor> editor;
    int sent = 0;
    bool popupOpen = false;
    // One entry for each insertion: the text and the offset it went in at. Text committed in one
    // go is one entry, however long it is.
    QList<QPair<QString, int>> inserted;
};

// One row of the Enter table: the stored setting, the key pressed, whether the tag popup is open,
// and whether the text is sent. A press that does not send has to break the line.
struct EnterCase {
    const char* name;
    KeyboardSetType sendKey;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool popupOpen;
    bool sends;
};

// gtest finds this overload by argument type and prints the row's name in a failure message
// instead of the struct's bytes.
void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

// EditorTest is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class EnterRuleTest : public EditorTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterRuleTest, SendsOrBreaksTheLine) {
    const EnterCase& c = GetParam();
    AppService::to()->keyBoardSendDataType.set(c.sendKey);
    popupOpen = c.popupOpen;
    QTest::keyClicks(editor.get(), "ab");
    QTest::keyClick(editor.get(), c.key, c.modifiers);
    EXPECT_EQ(sent, c.sends ? 1 : 0);
    // The document always ends with a line end, so "ab" reads as "ab\n". A send leaves it alone,
    // and a line break adds one more at offset 2.
    EXPECT_EQ(controller->plainText(), c.sends ? QString("ab\n") : QString("ab\n\n"));
    if (!c.sends) {
        EXPECT_EQ(inserted.last(), (QPair<QString, int>{"\n", 2}));
    }
}

constexpr auto E = KeyboardSetType::enter;
constexpr auto S = KeyboardSetType::enterAndShift;
// Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter.
constexpr auto Ret = Qt::Key_Return;
constexpr auto Pad = Qt::Key_Enter;
const Qt::KeyboardModifiers None = Qt::NoModifier;
const Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers Meta = Qt::MetaModifier;
const Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

// With the enter setting only a bare Return sends, and not while the popup is open. With
// enterAndShift, Return sends together with Shift, Ctrl or Meta, and an open popup makes a bare
// Return send too. The number pad's Enter breaks the line in all its rows, whatever the setting,
// modifier or popup.
INSTANTIATE_TEST_SUITE_P(
    Table, EnterRuleTest,
    ::testing::Values(
        EnterCase{"EnterKey_Return", E, Ret, None, false, true},
        EnterCase{"EnterKey_ShiftReturn", E, Ret, Shift, false, false},
        EnterCase{"EnterKey_CtrlReturn", E, Ret, Ctrl, false, false},
        EnterCase{"EnterKey_MetaReturn", E, Ret, Meta, false, false},
        EnterCase{"EnterKey_KeypadEnter", E, Pad, Keypad, false, false},
        EnterCase{"EnterKey_PopupReturn", E, Ret, None, true, false},
        EnterCase{"EnterKey_PopupShiftReturn", E, Ret, Shift, true, false},
        EnterCase{"EnterKey_PopupKeypadEnter", E, Pad, Keypad, true, false},
        EnterCase{"ShiftKey_Return", S, Ret, None, false, false},
        EnterCase{"ShiftKey_ShiftReturn", S, Ret, Shift, false, true},
        EnterCase{"ShiftKey_CtrlReturn", S, Ret, Ctrl, false, true},
        EnterCase{"ShiftKey_MetaReturn", S, Ret, Meta, false, true},
        EnterCase{"ShiftKey_KeypadEnter", S, Pad, Keypad, false, false},
        EnterCase{"ShiftKey_ShiftKeypadEnter", S, Pad, Keypad | Shift, false, false},
        EnterCase{"ShiftKey_PopupReturn", S, Ret, None, true, true},
        EnterCase{"ShiftKey_PopupCtrlReturn", S, Ret, Ctrl, true, true},
        EnterCase{"ShiftKey_PopupKeypadEnter", S, Pad, Keypad, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, APastedLineEndNeverSends) {
    // Under this setting a typed Return would send, so the test tells a pasted line end from a
    // typed one.
    AppService::to()->keyBoardSendDataType.set(KeyboardSetType::enter);
    QApplication::clipboard()->setText("\n");
    editor->paste();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(controller->plainText(), "\n\n");
}

TEST_F(EditorTest, TypedAndCommittedTextReachTheTypedCharacterHandler) {
    QTest::keyClicks(editor.get(), "a#");
    // The constructor takes the composing text, which is only shown at the caret. Text enters the
    // document through the commit string of a later event.
    QInputMethodEvent composing(QStringLiteral("zhong"), {});
    QCoreApplication::sendEvent(editor.get(), &composing);
    EXPECT_EQ(controller->plainText(), "a#\n") << "the composing text is not in the document";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中文"));
    QCoreApplication::sendEvent(editor.get(), &commit);
    EXPECT_EQ(controller->plainText(), QString::fromUtf8("a#中文\n"));
    const QList<QPair<QString, int>> expected{{"a", 0}, {"#", 1}, {QString::fromUtf8("中文"), 2}};
    EXPECT_EQ(inserted, expected);
    // A selection is a start and an end offset, and two equal numbers are a caret. The two
    // committed characters went in at 2, so the caret is at 4.
    EXPECT_EQ(controller->selection(), (QuillSelection{4, 4}));
    // A committed text replaces the selection, as a typed key does.
    controller->updateSelection({0, 1});
    QInputMethodEvent over;
    over.setCommitString(QStringLiteral("字"));
    QCoreApplication::sendEvent(editor.get(), &over);
    EXPECT_EQ(controller->plainText(), QString::fromUtf8("字#中文\n"));
}

TEST_F(EditorTest, ShortcutsAndControlKeysAreNotTyped) {
    QTest::keyClicks(editor.get(), "abc");
    QTest::keyClick(editor.get(), Qt::Key_A, Qt::ControlModifier);  // select all
    // Select all stops before the document's final line end, which is why the deletion below
    // leaves "\n".
    EXPECT_EQ(controller->selection(), (QuillSelection{0, 3}));
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    EXPECT_EQ(controller->plainText(), "\n");
    // Only the three typed letters were reported; neither the shortcut nor Backspace counts as
    // inserted text.
    EXPECT_EQ(inserted.size(), 3);
}

TEST_F(EditorTest, AnInternalCopyPastesBackWithItsTagsAndQuotes) {
    const QJsonArray styled = delta(R"([{"attributes":{"type":"tag"},"insert":"#t"},{"insert":" "},
        {"insert":{"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"n1"}}},
        {"attributes":{"bold":true},"insert":"b"},{"insert":"\n"}])");
    controller->setDelta(styled);
    // The tag takes 0 and 1, the blank 2, the quote 3 as a single unit, and the bold letter 4, so
    // 0 to 5 is all but the last line end. Pasting these five units at 5 puts the caret at 10.
    controller->updateSelection({0, 5});
    editor->copy();
    controller->moveCursor(5);
    editor->paste();
    EXPECT_EQ(controller->toDelta(), delta(R"([{"attributes":{"type":"tag"},"insert":"#t"},{"insert":" "},
        {"insert":{"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"n1"}}},
        {"attributes":{"bold":true},"insert":"b"},
        {"attributes":{"type":"tag"},"insert":"#t"},{"insert":" "},
        {"insert":{"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"n1"}}},
        {"attributes":{"bold":true},"insert":"b"},{"insert":"\n"}])"));
    EXPECT_EQ(controller->selection(), (QuillSelection{10, 10}));
}

TEST_F(EditorTest, ForeignTextGoesToThePasteCallback) {
    QStringList pasted;
    controller->onPasteText = [&](const QString& text) { pasted << text; };
    controller->setDelta(delta(R"([{"attributes":{"type":"tag"},"insert":"#t"},{"insert":"\n"}])"));
    controller->updateSelection({0, 2});
    // This leaves a styled copy of "#t" behind. Once other text is on the clipboard, the paste
    // must go by the clipboard and not by that copy.
    editor->copy();
    // The same words, copied from another program.
    QApplication::clipboard()->setText("other #words");
    editor->paste();
    EXPECT_EQ(pasted, QStringList{"other #words"});
    EXPECT_EQ(controller->plainText(), "#t\n") << "the callback decides what goes in";
    // Without a callback the text goes in plain over the selection.
    controller->onPasteText = nullptr;
    editor->paste();
    // The selection over "#t" is still there, because the callback inserted nothing. The new text
    // replaces it without taking over its tag.
    EXPECT_EQ(controller->toDelta(), delta(R"([{"insert":"other #words\n"}])"));
    QApplication::clipboard()->setText("a\r\nb\rc");
    // "other #words" is 12 units long, so the whole text is replaced.
    controller->updateSelection({0, 12});
    editor->paste();
    EXPECT_EQ(controller->plainText(), "a\nb\nc\n") << "other systems' line ends become one line end each";
    controller->setDelta(delta(R"([{"insert":"other #words\n"}])"));
    controller->moveCursor(12);
    // Markup on the clipboard is never read, and file lists are the key listener's.
    auto* html = new QMimeData;
    html->setHtml("<b>x</b>");
    html->setText("x");
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    QApplication::clipboard()->setMimeData(html);
    editor->paste();
    EXPECT_EQ(controller->plainText(), "other #wordsx\n");
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile("/tmp/a.png")});
    // The path is also offered as text, so an editor that looked only for text would paste it.
    files->setText("/tmp/a.png");
    QApplication::clipboard()->setMimeData(files);
    editor->paste();
    EXPECT_EQ(controller->plainText(), "other #wordsx\n");
}

TEST_F(EditorTest, TheEmojiPanelTypesThroughTheReplaceStep) {
    QTest::keyClicks(editor.get(), "ab");
    controller->updateSelection({1, 2});
    editor->insertTextAtCaret(QString::fromUtf8("😀"));
    EXPECT_EQ(controller->plainText(), QString::fromUtf8("a😀\n"));
    // The emoji replaces the "b" at 1 and is two units long, which puts the caret at 3.
    EXPECT_EQ(controller->selection(), (QuillSelection{3, 3})) << "behind it by its UTF-16 length";
    EXPECT_EQ(inserted.last(), (QPair<QString, int>{QString::fromUtf8("😀"), 1}));
}

}  // namespace

namespace {

class SendKeyMenuTest : public test::DataRootTest {};

TEST_F(SendKeyMenuTest, ChoosingARowStoresBothKeysLineKeyFirst) {
    QStringList written;  // the key-value file after each put
    // The writer gets the whole file at each put, so the first entry shows the state between the
    // two writes: the line key is there, the send key is not yet.
    AppStorageUtil::setWriter([&](const QString&, const QByteArray& bytes) {
        written << QString::fromUtf8(bytes);
        return true;
    });
    SendKeyMenu::choose(KeyboardSetType::enterAndShift);
    // The writer refers to the local list and is removed before the further put below, which would
    // otherwise go through it too.
    AppStorageUtil::setWriter(nullptr);
    EXPECT_EQ(AppService::to()->keyBoardSendDataType.value(), KeyboardSetType::enterAndShift);
    EXPECT_EQ(AppService::to()->keyBoardLineType.value(), KeyboardSetType::enter);
    EXPECT_EQ(AppStorageUtil::getString("keyBoardLineType"), "enter");
    EXPECT_EQ(AppStorageUtil::getString("keyBoardSendDataType"), "enterAndShift");
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0].contains("keyBoardLineType") && !written[0].contains("keyBoardSendDataType"));
    // What the start-up reads back.
    AppService::to()->keyBoardSendDataType.set(KeyboardSetType::enter);
    // The set above changes only the value in memory. init() has to bring back what choose()
    // stored.
    AppService::to()->init();
    EXPECT_EQ(AppService::to()->keyBoardSendDataType.value(), KeyboardSetType::enterAndShift);
    AppStorageUtil::put("keyBoardSendDataType", "shift");
    AppService::to()->init();
    EXPECT_EQ(AppService::to()->keyBoardSendDataType.value(), KeyboardSetType::enter) << "an unknown name reads as enter";
}

TEST_F(SendKeyMenuTest, TheMenuChecksTheCurrentKeyAndGivesTheKeyboardBack) {
    AppService::to()->keyBoardSendDataType.set(KeyboardSetType::enter);
    QWidget window;
    window.resize(600, 400);
    OverlayHost::attach(&window);
    CustomQuillController controller;
    auto* editor = new MyQuillEditor(&controller, true, &window);
    editor->setGeometry(0, 200, 600, 150);
    auto* menu = new SendKeyMenu(&window);
    menu->setGeometry(500, 360, 16, 16);
    window.show();
    QApplication::setActiveWindow(&window);
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());

    menu->button()->showButtonMenu();
    PopupMenuRoute* route = menu->button()->openMenu();
    ASSERT_NE(route, nullptr);
    // Jumping to the end of the animation opens the menu fully without waiting for it.
    route->openAnimation()->setCurrentTime(route->openAnimation()->duration());
    // Entry 0 is the heading, entry 1 is Enter and entry 2 is Shift + Enter. The row of the
    // current setting carries the object name "chosen".
    ASSERT_EQ(route->entries().size(), 3);
    QStringList labels;
    for (auto* entry : route->entries())
        for (auto* l : entry->findChildren<QLabel*>()) labels << l->text();
    EXPECT_EQ(labels, (QStringList{"快捷发送方式", "按 Enter 键发送", "按 Shift + Enter 键发送"}));
    EXPECT_EQ(route->entries()[1]->objectName(), "chosen");
    EXPECT_EQ(route->entries()[2]->objectName(), "");
    EXPECT_EQ(route->position().topLeft(), menu->button()->menuPosition().topLeft());

    static_cast<ExpandPopupMenuItem*>(route->entries()[2])->handleTap();
    QPointer<PopupMenuRoute> closing(route);
    // The close animation can be null, hence the check. The QPointer turns null when the route is
    // deleted, and that is what the wait looks for.
    if (route->closeAnimation()) route->closeAnimation()->setCurrentTime(route->closeAnimation()->duration());
    test::waitUntil([&] { return closing.isNull(); }, 1000);
    EXPECT_EQ(AppService::to()->keyBoardSendDataType.value(), KeyboardSetType::enterAndShift);
    EXPECT_TRUE(editor->hasFocus()) << "the editor keeps the keyboard";
}

}  // namespace

namespace {

class EditorViewKeysTest : public EditorTest {};

TEST_F(EditorViewKeysTest, UndoCutAndListLinesStayInStepWithTheController) {
    controller->setDelta(delta(R"([{"insert":"one"},{"attributes":{"list":"bullet"},"insert":"\n"}])"));
    controller->moveCursor(3);
    // Under this setting a bare Return breaks the line instead of sending.
    AppService::to()->keyBoardSendDataType.set(KeyboardSetType::enterAndShift);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    QTest::keyClicks(editor.get(), "two");
    EXPECT_EQ(controller->toDelta(), delta(R"([{"insert":"one"},{"attributes":{"list":"bullet"},"insert":"\n"},
                                              {"insert":"two"},{"attributes":{"list":"bullet"},"insert":"\n"}])"))
        << "Enter in a list line makes another list line";
    EXPECT_EQ(editor->document()->begin().textList(), editor->document()->begin().next().textList());
    while (editor->document()->isUndoAvailable()) QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller->toDelta(), delta(R"([{"insert":"one"},{"attributes":{"list":"bullet"},"insert":"\n"}])"));
    EXPECT_EQ(controller->selection(), (QuillSelection{3, 3})) << "the caret goes back to where the text was";

    controller->setDelta(delta(R"([{"insert":"a"},{"insert":{"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"n1"}}},{"insert":"b\n"}])"));
    // The text is "a", the quote at 1 and "b" at 2, so this selects just the quote. The cut has to
    // keep it as an embed, because the paste behind "b" must give the same quote back.
    controller->updateSelection({1, 2});
    QTest::keyClick(editor.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(controller->plainText(), "ab\n");
    EXPECT_EQ(controller->selection(), (QuillSelection{1, 1}));
    controller->moveCursor(2);
    QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(controller->toDelta(), delta(R"([{"insert":"ab"},{"insert":{"styled-embedQuote-mention":{"title":"引用内容>>","unique_id":"n1"}}},{"insert":"\n"}])"));
}

TEST_F(EditorViewKeysTest, EnterOnAnEmptyListLineOrBackspaceAtItsStartEndsTheList) {
    AppService::to()->keyBoardSendDataType.set(KeyboardSetType::enterAndShift);
    controller->setDelta(delta(R"([{"insert":"one"},{"attributes":{"list":"ordered"},"insert":"\n"}])"));
    controller->moveCursor(3);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    // The first Return opens an empty second list line. The second one finds that line empty and
    // takes it out of the list instead of adding a third.
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_EQ(controller->toDelta(), delta(R"([{"insert":"one"},{"attributes":{"list":"ordered"},"insert":"\n"},{"insert":"\n"}])"));
    EXPECT_EQ(editor->document()->lastBlock().textList(), nullptr);
    QTest::keyClicks(editor.get(), "x");
    controller->moveCursor(0);
    // At the start of a list line Backspace removes the list attribute and no text. Both lines are
    // plain after that, so the export joins them into one insert.
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    EXPECT_EQ(controller->toDelta(), delta(R"([{"insert":"one\nx\n"}])"));
    EXPECT_EQ(editor->document()->begin().textList(), nullptr) << "the look follows the kept attributes";
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    EXPECT_EQ(controller->plainText(), "one\nx\n") << "at the document's start, Backspace does nothing more";
}

}  // namespace
