/*
 * Checks the formatting toolbar on three levels: how a width is divided between the bar and its
 * overflow menu, how a toggle changes the controller's document, and how real button clicks reach
 * that document. The split needs no widget, and the format tests need only a controller, a
 * selection and a toggle, with the resulting delta compared as JSON. The view tests add a shown
 * window with editor and toolbar, where a click must change the document without taking the
 * keyboard from the editor.
 */
#include "editor_fixture.h"
#include "point/send_point_manager.h"
#include "support/test_env.h"
#include "widget/menu/expand_popup_menu.h"
#include "widget/overlay_host.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
#include "widget/quill_screen/my_quill_toolbar.h"

#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

using B = ToolbarButtonType;
using Buttons = QList<ToolbarButtonType>;

struct SplitCase {
    int width;
    Buttons bar;
    Buttons menu;
};

// The rows agree with 30 for each of the first five buttons and 28 for the checklist, so all six
// need 178. A button that does not fit is passed over and later ones are still tried. One that
// makes way for "more" goes to the front of the menu: at 119, after three buttons 29 is left, the
// two lists are passed over, the checklist fits and is then moved out, giving checklist, bullet,
// ordered. At 120 the bullet list fits instead and is the one moved out.
TEST(ToolbarSplitTest, ButtonsThatDoNotFitGoToTheMenuAndLeaveRoomForItsButton) {
    const Buttons all{B::bold, B::underline, B::highlight, B::ul, B::ol, B::check};
    const QList<SplitCase> cases{
        {1000, all, {}},
        {178, all, {}},
        // 27 left after five: the checklist needs 28, and no room for "more".
        {177, {B::bold, B::underline, B::highlight, B::ul}, {B::ol, B::check}},
        {160, {B::bold, B::underline, B::highlight, B::ul}, {B::ol, B::check}},
        // The checklist still fits behind the three, then makes way for "more".
        {119, {B::bold, B::underline, B::highlight}, {B::check, B::ul, B::ol}},
        {118, {B::bold, B::underline, B::highlight}, {B::check, B::ul, B::ol}},
        {120, {B::bold, B::underline, B::highlight}, {B::ul, B::ol, B::check}},
        // The checklist fits behind the bullet list, then makes way for "more".
        {148, {B::bold, B::underline, B::highlight, B::ul}, {B::check, B::ol}},
        {58, {B::bold}, {B::check, B::underline, B::highlight, B::ul, B::ol}},
        {0, {}, all},
    };
    for (const SplitCase& c : cases) {
        const auto [bar, menu] = ToolbarFormat::splitButtons(c.width);
        EXPECT_EQ(bar, c.bar) << "width " << c.width;
        EXPECT_EQ(menu, c.menu) << "width " << c.width;
    }
}

// Works on a bare controller without an editor, so the selection must be set by hand before each
// toggle that depends on it.
class ToolbarFormatTest : public test::DataRootTest {
protected:
    void select(int from, int to) { controller.updateSelection({from, to}); }
    QJsonArray delta() const { return controller.toDelta(); }

    CustomQuillController controller;
};

TEST_F(ToolbarFormatTest, InlineButtonsSetTheFormatOrRemoveItWhenTheWholeSelectionHasIt) {
    controller.setDelta(test::delta(R"([{"insert":"ab"},{"insert":"cd","attributes":{"bold":true}},{"insert":"\n"}])"));
    select(0, 4);
    // A format counts as on only if the whole range has it, so the first toggle extends bold to
    // "ab" and only the second removes it. Equal neighbours merge into one op, hence the single
    // "abcd".
    EXPECT_FALSE(ToolbarFormat::isOn(controller, B::bold)) << "only part of the selection is bold";
    ToolbarFormat::toggle(controller, B::bold);
    EXPECT_EQ(delta(), test::delta(R"([{"insert":"abcd","attributes":{"bold":true}},{"insert":"\n"}])"));
    EXPECT_TRUE(ToolbarFormat::isOn(controller, B::bold));
    ToolbarFormat::toggle(controller, B::bold);
    EXPECT_EQ(delta(), test::delta(R"([{"insert":"abcd\n"}])"));

    select(1, 3);
    ToolbarFormat::toggle(controller, B::underline);
    EXPECT_EQ(delta(), test::delta(R"([{"insert":"a"},{"insert":"bc","attributes":{"underline":true}},{"insert":"d\n"}])"));
    // The caret stands between "b" and "c"; position 1, the "b", is what it reads.
    select(2, 2);
    EXPECT_TRUE(ToolbarFormat::isOn(controller, B::underline)) << "a caret reads the character before it";
}

TEST_F(ToolbarFormatTest, AFormatChosenAtTheCaretGoesToTheTextTypedNextUntilTheCaretMoves) {
    controller.setDelta(test::delta(R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\n"}])"));
    select(2, 2);
    ASSERT_TRUE(ToolbarFormat::isOn(controller, B::bold));
    // With nothing selected, a toggle leaves the text alone and is kept for the next insertion.
    // Bold is switched off and underline on, so "cd" arrives underlined but not bold, and "e"
    // behind it continues that without another toggle.
    ToolbarFormat::toggle(controller, B::bold);
    EXPECT_FALSE(ToolbarFormat::isOn(controller, B::bold));
    ToolbarFormat::toggle(controller, B::underline);
    controller.replaceText(2, 0, QStringLiteral("cd"));
    controller.replaceText(4, 0, QStringLiteral("e"));
    EXPECT_EQ(delta(), test::delta(
        R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"cde","attributes":{"underline":true}},{"insert":"\n"}])"));

    select(0, 0);
    // The third argument says whether the highlight is on now; false therefore asks for it to be
    // set.
    ToolbarFormat::toggle(controller, B::highlight, false);
    EXPECT_TRUE(ToolbarFormat::isHighlighted(controller));
    select(1, 1);
    // The "x" takes the bold of the letters around it but no background, since moving from 0 to 1
    // dropped the highlight chosen there.
    controller.replaceText(1, 0, QStringLiteral("x"));
    EXPECT_EQ(delta(), test::delta(
        R"([{"insert":"axb","attributes":{"bold":true}},{"insert":"cde","attributes":{"underline":true}},{"insert":"\n"}])"))
        << "a moved caret forgets the chosen format";
}

TEST_F(ToolbarFormatTest, HighlightSetsTheColourOnAPlainOrWhiteSelectionAndRemovesAnyOther) {
    controller.setDelta(test::delta(
        R"([{"insert":"ab","attributes":{"background":"#ffffff"}},{"insert":"cd","attributes":{"background":"#FF112233"}},{"insert":"\n"}])"));
    // A white background is still an attribute in the delta, yet it reads as no highlight, so the
    // toggle overwrites it with the highlight colour instead of removing it.
    select(0, 2);
    EXPECT_FALSE(ToolbarFormat::isHighlighted(controller)) << "white is no highlight";
    ToolbarFormat::toggle(controller, B::highlight, ToolbarFormat::isHighlighted(controller));
    select(2, 4);
    EXPECT_TRUE(ToolbarFormat::isHighlighted(controller));
    // Passing true removes the background whatever its colour, and the now plain "cd" merges with
    // the newline.
    ToolbarFormat::toggle(controller, B::highlight, true);
    EXPECT_EQ(delta(), test::delta(R"([{"insert":"ab","attributes":{"background":"#FFEBF338"}},{"insert":"cd\n"}])"));
}

TEST_F(ToolbarFormatTest, ListButtonsSetTheKindOnEveryLineOrTakeTheLinesOutOfIt) {
    // A list kind is stored on the newline that ends a line, not on its text. The selection only
    // touches "one" and "two" in part, yet both newlines get the attribute while "three" stays
    // plain.
    controller.setDelta(test::delta(R"([{"insert":"one\ntwo\nthree\n"}])"));
    select(1, 5);  // "one" and "two"
    ToolbarFormat::toggle(controller, B::ul);
    EXPECT_EQ(delta(), test::delta(
        R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"two"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"three\n"}])"));
    EXPECT_TRUE(ToolbarFormat::isOn(controller, B::ul));
    EXPECT_FALSE(ToolbarFormat::isOn(controller, B::check));
    ToolbarFormat::toggle(controller, B::check);
    EXPECT_EQ(delta(), test::delta(
        R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"unchecked"}},{"insert":"two"},{"insert":"\n","attributes":{"list":"unchecked"}},{"insert":"three\n"}])"))
        << "another list kind replaces the bullet";
    ToolbarFormat::toggle(controller, B::check);
    EXPECT_EQ(delta(), test::delta(R"([{"insert":"one\ntwo\nthree\n"}])"));
}

// The toolbar beside an editor, as the editors hold it.
class ToolbarViewTest : public test::EditorWindowTest {
protected:
    // The base SetUp must run first, as it provides the controller, editor, column and window used
    // here. The toolbar joins the layout before the window is shown. The final selection covers
    // "hello", which the tests' first clicks rely on.
    void SetUp() override {
        EditorWindowTest::SetUp();
        toolbar = new MyQuillToolbar(&controller, editor, 28, 28);
        column->addWidget(toolbar);
        OverlayHost::attach(window.get());
        ASSERT_NO_FATAL_FAILURE(showWindow());
        controller.setDelta(test::delta(R"([{"insert":"hello world\n"}])"));
        controller.updateSelection({0, 5});
    }
    // The toolbar at a width, after its rebuild.
    void narrowTo(int width) {
        toolbar->setFixedWidth(width);
        // The second round picks up events that were queued while the first was being handled.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    MyQuillToolbar* toolbar = nullptr;
};

TEST_F(ToolbarViewTest, ABarButtonAppliesItsFormatAndTheEditorKeepsTheKeyboard) {
    ToolbarButton* bold = toolbar->barButton(B::bold);
    ASSERT_NE(bold, nullptr);
    QTest::mouseClick(bold, Qt::LeftButton);
    EXPECT_EQ(controller.toDelta(), test::delta(R"([{"insert":"hello","attributes":{"bold":true}},{"insert":" world\n"}])"));
    EXPECT_TRUE(bold->isOn());
    EXPECT_EQ(bold->iconAsset(), QStringLiteral("assets/svg/ic_font_boldactive.svg"));
    EXPECT_EQ(QApplication::focusWidget(), editor);
    // The whole list is compared, so the click on bold must send exactly one report and nothing
    // may have been sent before it.
    EXPECT_EQ(sent, QStringList{QStringLiteral("/v1/system/visitor/207")});

    ToolbarButton* highlight = toolbar->barButton(B::highlight);
    QTest::mouseClick(highlight, Qt::LeftButton);
    EXPECT_TRUE(toolbar->highlightOn.value());
    EXPECT_EQ(highlight->iconAsset(), QStringLiteral("assets/svg/ic_font_background.svg"))
        << "the highlight's lit icon is the file without \"active\"";
    // Positions 6 to 11 are "world", which was never highlighted; the toolbar has to follow the
    // selection without a click.
    controller.updateSelection({6, 11});
    EXPECT_FALSE(toolbar->highlightOn.value()) << "a plain selection turns the highlight off";
}

TEST_F(ToolbarViewTest, ANarrowBarPutsTheRestInTheMoreMenuWhoseEntriesApplyAndClose) {
    EXPECT_EQ(toolbar->menuButtons(), Buttons{});
    EXPECT_EQ(toolbar->moreButton(), nullptr);
    narrowTo(160);
    // The same division as the 160 row of the split test. A button moved to the menu no longer
    // exists on the bar, so looking it up gives null.
    EXPECT_EQ(toolbar->barButtons(), (Buttons{B::bold, B::underline, B::highlight, B::ul}));
    ASSERT_NE(toolbar->moreButton(), nullptr);
    EXPECT_EQ(toolbar->barButton(B::ol), nullptr);

    QTest::mouseClick(toolbar->moreButton(), Qt::LeftButton);
    PopupMenuRoute* menu = toolbar->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(toolbar->inMoreMenu());
    ASSERT_EQ(menu->entries().size(), 2);
    const QPoint more = toolbar->moreButton()->mapTo(window.get(), QPoint(0, 0));
    // Two entries of 34 make a height of 68. The top lies 68 + 24 = 92 above the top of the "more"
    // button, which leaves a gap of 24 below the menu, and the left edge is 51 to the button's
    // left.
    EXPECT_EQ(toolbar->menuPosition(), QRect(more + QPoint(-51, -2 * 34 - 24), QSize(130, 68)));
    // Jumping to the end of the animation finishes the opening without waiting in real time.
    menu->openAnimation()->setCurrentTime(menu->openAnimation()->duration());

    // The menu keeps the order of the split, so the first entry is the ordered list.
    auto* ordered = qobject_cast<ExpandPopupMenuItem*>(menu->entries().first());
    ASSERT_NE(ordered, nullptr);
    ordered->handleTap();
    if (menu && menu->closeAnimation()) menu->closeAnimation()->setCurrentTime(menu->closeAnimation()->duration());
    QCoreApplication::processEvents();
    // Only "hello" is selected, but the list attribute applies to the whole line.
    EXPECT_EQ(controller.toDelta(),
              test::delta(R"([{"insert":"hello world"},{"insert":"\n","attributes":{"list":"ordered"}}])"));
    EXPECT_FALSE(toolbar->inMoreMenu());
    EXPECT_EQ(QApplication::focusWidget(), editor);
}

}  // namespace
