// Widening the main window for the tag pane keeps it on the screen.
#include "pages/content/widget/content_right_top/window_growth.h"
#include "support/test_env.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(WindowGrowthTest, TheGrownFrameStaysOnTheAvailableArea) {
    const QRect screen(0, 30, 1000, 700);  // a panel above
    const struct {
        const char* name;
        QRect frame;
        // Rectangles are x, y, width and height. A frame at 570 would end at 570 + 670 = 1240, so
        // it moves to 1000 - 670 = 330; one of 900 + 240 = 1140 is cut to 1000.
        QRect expected;
    } cases[] = {
        {"room on the right: 240 wider in place", {100, 50, 430, 640}, {100, 50, 670, 640}},
        {"at the right edge: moves left", {570, 50, 430, 640}, {330, 50, 670, 640}},
        {"partly off the right edge: moves left by all of it", {700, 50, 430, 640}, {330, 50, 670, 640}},
        {"too wide for the screen: as wide as it, at its left", {200, 50, 900, 640}, {0, 50, 1000, 640}},
        {"wider than the screen already: kept, at its left", {50, 50, 1200, 640}, {0, 50, 1200, 640}},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowGrowth::grown(c.frame, 240, screen), c.expected) << c.name;
    // An empty area sets no limit: the width just grows from 400 to 640.
    EXPECT_EQ(WindowGrowth::grown({10, 10, 400, 300}, 240, QRect()), QRect(10, 10, 640, 300)) << "no screen known";
}

class WindowGrowthWindowTest : public test::DataRootTest {};

TEST_F(WindowGrowthWindowTest, ARealWindowGrowsBy240OrMovesLeftToStayOnItsScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // Without a frame the window's geometry and frame geometry agree, so the edges can be compared
    // exactly.
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(screen.left(), screen.top(), 430, 300);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    // growWidth gets a child, and the window around it has to grow.
    QWidget* inner = new QWidget(&window);

    WindowGrowth::growWidth(inner, 240);
    ASSERT_TRUE(test::waitUntil([&] { return window.width() == 670; }));
    EXPECT_EQ(window.x(), screen.left());
    EXPECT_EQ(window.height(), 300);

    // Against the right edge it grows leftwards and stays whole on the screen.
    window.setGeometry(screen.right() + 1 - 430, screen.top(), 430, 300);
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 999 the window
    // starts at 570 and ends at 999.
    ASSERT_TRUE(test::waitUntil([&] { return window.x() == screen.right() + 1 - 430 && window.width() == 430; }));
    WindowGrowth::growWidth(inner, 240);
    ASSERT_TRUE(test::waitUntil([&] { return window.width() == 670; }));
    EXPECT_EQ(window.frameGeometry().right(), screen.right());
    EXPECT_EQ(window.y(), screen.top());

    // A maximised window is left as it is.
    window.showMaximized();
    // The state can change before the size does, so both are awaited.
    ASSERT_TRUE(test::waitUntil([&] { return window.isMaximized() && window.width() == screen.width(); }));
    const QRect maximised = window.geometry();
    WindowGrowth::growWidth(inner, 240);
    // Gives a wrongly requested resize the chance to arrive before the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.geometry(), maximised);
}

}  // namespace
