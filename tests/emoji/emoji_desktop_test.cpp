/*
 * Drives the emoji panel with the real X pointer to show that opening it and picking from it leave
 * the keyboard with the editor. Pointer moves and clicks go through the X server and reach Qt
 * later, so each is followed by a wait for its effect.
 */
#include "emoji/emoji_fixture.h"

#include "support/x_tool.h"

#include "widget/emoji/chat_bar_sticker_widget.h"
#include "widget/emoji/emoji_helper.h"
#include "widget/emoji/emoji_stack_widget.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

namespace {

EmojiHelper& helper() { return EmojiHelper::instance(); }

using test::focusedWindow;
using test::xdotool;

void movePointer(QPoint global) {
    xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

// The screen inside `area` once repeated grabs agree, so painting is done.
QImage settledGrab(const QRect& area) {
    QImage last;
    int unchanged = 0;
    // Five equal comparisons in a row, that is six identical grabs, count as settled; any change
    // starts the count again.
    test::waitUntil([&] {
        const QImage now =
            QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        unchanged = (!last.isNull() && now == last) ? unchanged + 1 : 0;
        last = now;
        return unchanged >= 5;
    });
    return last;
}

// The panel on a real X display, driven with the real pointer: the editor's
// window keeps the X input focus and its line edit the Qt focus throughout.
class EmojiDesktopTest : public test::EmojiPanelTest {
protected:
    // The skips come before the base SetUp, so no window is built when the display or tool is
    // missing. The window must be active before the line edit can hold the focus.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "needs xdotool";
        EmojiPanelTest::SetUp();
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_edit->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return m_edit->hasFocus(); }));
    }
    // Asks both Qt and the X server, since Qt's idea of the focus could differ from the window
    // that really receives keys.
    bool editorHasTheKeyboard() const {
        return m_window->isActiveWindow() && QApplication::focusWidget() == m_edit && m_edit->hasFocus() &&
               focusedWindow() == quint32(m_window->winId());
    }
};

TEST_F(EmojiDesktopTest, APickWithTheRealPointerLeavesTheEditorFocusedWithTheEmojiAtItsCaret) {
    QTest::keyClicks(m_edit, QStringLiteral("ab"));  // typed into the focused editor
    toggle();
    QWidget* layer = helper().layer();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(layer));
    EXPECT_TRUE(editorHasTheKeyboard()) << "the panel opened without taking the keyboard";

    ChatBarStickerWidget* grid = layer->findChild<EmojiStackWidget*>()->grid();
    const int index = 13;  // U+1F613, second row
    const QPoint cell = grid->grid()->mapToGlobal(grid->cellRect(index).center().toPoint());
    movePointer(cell);
    // The hover shows that the pointer has arrived; the click below goes to wherever the pointer
    // is.
    ASSERT_TRUE(test::waitUntil([&] { return grid->isHovered(index); }));
    EXPECT_TRUE(helper().pointerInside());

    if (const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR"); !dir.isEmpty())
        settledGrab(layer->geometry()).save(QDir(dir).filePath(QStringLiteral("emoji-panel.png")));

    xdotool({"click", "1"});
    ASSERT_TRUE(test::waitUntil([&] { return !m_picks.isEmpty(); }));
    const QString coldSweat = QString::fromUtf16(u"\xD83D\xDE13");
    EXPECT_EQ(m_picks, QStringList{coldSweat});
    EXPECT_EQ(m_edit->text(), QStringLiteral("ab") + coldSweat);
    // The emoji is a surrogate pair of two QChars, so the caret moves from 2 to 4.
    EXPECT_EQ(m_edit->cursorPosition(), 4);
    EXPECT_FALSE(helper().isOpen());
    // Pending deletions run first, so a focus change they caused would show up in the check below.
    flush();
    EXPECT_TRUE(editorHasTheKeyboard()) << "the click in the panel did not move the focus";
}

}  // namespace
