// The idle detector on the manual clock, fed with synthetic input events: what
// starts a use-time span and a timer, what the timer reports, and that the
// main window gives each shell its own detector.
#include "config/global.h"
#include "layout/app_page.h"
#include "layout/router_view.h"
#include "pages/app_routes.h"
#include "point/idle_detector.h"
#include "point/send_point_manager.h"
#include "point/use_time.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr qint64 kStartMs = 1'700'000'000'000;

QString useTime(int seconds) { return QStringLiteral("/v1/system/visitor/564?visit_time=%1").arg(seconds); }

void sendKey(QObject* to) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(to, &press);
}

void sendMouse(QObject* to, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

void sendHover(QObject* to) { sendMouse(to, QEvent::MouseMove, Qt::NoButton, Qt::NoButton); }

class IdleTest : public test::DataRootTest {
protected:
    void SetUp() override {
        test::DataRootTest::SetUp();
        UseTime::focusStartTime = 0;
        SendPointManager::setHttpGet([this](const QString& path) { gets << path; });
    }
    void TearDown() override {
        SendPointManager::setHttpGet(nullptr);
        UseTime::focusStartTime = 0;
        isLoginPage = false;
        test::DataRootTest::TearDown();
    }
    // Moves the manual clock to `ms` after the start, firing what falls due.
    void at(qint64 ms) { clock.clock.advance(kStartMs + ms - clock.clock.nowMs()); }

    test::ScopedManualClock clock{kStartMs};
    QStringList gets;
};

// A watched area with one child, and an object outside it.
class IdleDetectorTest : public IdleTest {
protected:
    void SetUp() override {
        IdleTest::SetUp();
        detector = std::make_unique<IdleDetector>([this](QObject* o) {
            for (; o; o = o->parent())
                if (o == &area) return true;
            return false;
        });
        detector->watch(QCoreApplication::instance());
    }
    void TearDown() override {
        detector.reset();
        IdleTest::TearDown();
    }
    QObject area;
    QObject* inside = new QObject(&area);
    QObject outside;
    std::unique_ptr<IdleDetector> detector;
};

TEST_F(IdleDetectorTest, InputStartsASpanThatTheRunningTimerReportsWithoutRestarting) {
    // Made at 0: its first timer runs at once and is not restarted by input.
    at(2'000);
    sendKey(inside);
    at(7'000);
    sendMouse(inside, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    at(9'999);
    EXPECT_TRUE(gets.isEmpty());
    at(10'000);
    EXPECT_EQ(gets, QStringList{useTime(8)}) << "the span from the first input to the first timer";
    EXPECT_FALSE(detector->isTimerRunning());

    // Idle now: nothing until the next input, which starts a span and a timer.
    at(14'000);
    EXPECT_EQ(gets.size(), 1);
    sendMouse(inside, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    at(16'000);
    sendKey(inside);
    at(23'999);
    EXPECT_EQ(gets.size(), 1) << "input while the timer runs does not restart it";
    at(24'000);
    EXPECT_EQ(gets, (QStringList{useTime(8), useTime(10)}));

    // A span under three seconds counts as nothing, and still ends.
    at(31'500);
    sendKey(inside);
    at(33'000);
    UseTime::reportUseTime();  // the window lost the focus
    at(41'500);
    EXPECT_EQ(gets.size(), 2);
    EXPECT_EQ(UseTime::focusStartTime, 0);
}

TEST_F(IdleDetectorTest, TheFirstTimerReportsASpanTheFocusStarted) {
    UseTime::setGetFocusTime();  // the window had the focus when the shell came up
    at(10'000);
    EXPECT_EQ(gets, QStringList{useTime(10)});
    at(60'000);
    EXPECT_EQ(gets.size(), 1) << "no input, no further timer";
}

TEST_F(IdleDetectorTest, WhatCountsAsInput) {
    at(10'000);  // the first timer has passed: every counted input starts a new one
    const struct {
        const char* name;
        std::function<void()> send;
        bool counts;
    } cases[] = {
        {"key press", [&] { sendKey(inside); }, true},
        {"press", [&] { sendMouse(inside, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); }, true},
        {"release (end of a drag)", [&] { sendMouse(inside, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }, true},
        {"hover", [&] { sendHover(inside); }, true},
        {"hover on the area itself", [&] { sendHover(&area); }, true},
        {"move with a button held (a drag under way)",
         [&] { sendMouse(inside, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton); }, false},
        {"key outside the area", [&] { sendKey(&outside); }, false},
        {"press outside the area", [&] { sendMouse(&outside, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); }, false},
        {"not input", [&] {
             QEvent update(QEvent::UpdateRequest);
             QCoreApplication::sendEvent(inside, &update);
         }, false},
    };
    qint64 now = 10'000;
    for (const auto& c : cases) {
        now += 20'000;  // past any timer and the hover limit
        at(now);
        gets.clear();
        UseTime::focusStartTime = 0;
        c.send();
        EXPECT_EQ(detector->isTimerRunning(), c.counts) << c.name;
        EXPECT_EQ(UseTime::focusStartTime != 0, c.counts) << c.name;
        at(now + 10'000);
        EXPECT_EQ(gets, c.counts ? QStringList{useTime(10)} : QStringList{}) << c.name;
    }
}

TEST_F(IdleDetectorTest, HoverCountsAtMostOncePerHundredMilliseconds) {
    at(20'000);
    sendHover(inside);
    ASSERT_NE(UseTime::focusStartTime, 0);
    UseTime::reportUseTime();  // ends the span: only a counted hover starts another
    at(20'050);
    sendHover(inside);
    at(20'099);
    sendHover(inside);
    EXPECT_EQ(UseTime::focusStartTime, 0) << "within 100 ms of the last counted hover";
    sendKey(inside);
    EXPECT_NE(UseTime::focusStartTime, 0) << "other input is not limited";
    UseTime::reportUseTime();
    at(20'100);
    sendHover(inside);
    EXPECT_NE(UseTime::focusStartTime, 0);
}

// The main window: each shell has a detector of its own; the sign-in page has none.
class ShellIdleTest : public IdleTest {
protected:
    void TearDown() override {
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        IdleTest::TearDown();
    }
    std::unique_ptr<AppPage> page;
};

TEST_F(ShellIdleTest, EachShellCarriesItsOwnDetectorAndTheSignInPageNone) {
    isLoginPage = false;
    page = std::make_unique<AppPage>();
    ASSERT_TRUE(page->view()->shell());
    ASSERT_TRUE(page->idleDetector());
    gets.clear();  // the start page's own usage event

    at(4'000);
    sendKey(page->view()->shell());
    at(10'000);
    EXPECT_EQ(gets, QStringList{useTime(6)}) << "input in the shell was measured";

    page->router()->go(QStringLiteral("/login"));
    gets.clear();  // the navigation's own usage event
    EXPECT_EQ(page->idleDetector(), nullptr);
    sendKey(page->view()->topLevelPage());
    sendHover(page.get());
    at(40'000);
    EXPECT_TRUE(gets.isEmpty()) << "no use time is measured on the sign-in page";
    EXPECT_EQ(UseTime::focusStartTime, 0);

    page->router()->go(QStringLiteral("/home"));
    gets.clear();
    ASSERT_TRUE(page->idleDetector());
    EXPECT_TRUE(page->idleDetector()->isTimerRunning()) << "a new shell starts its own timer";
    at(42'000);
    sendKey(page->view()->shell());
    at(50'000);
    EXPECT_EQ(gets, QStringList{useTime(8)});
}

}  // namespace
