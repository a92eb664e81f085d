/*
 * Checks the window's size, placement, storage and shutdown rules, first as pure functions and
 * then against a real store. The two table tests feed WindowConfig plain values and compare the
 * size or rectangle it returns. The WindowStoreTest cases go through the application's shared
 * state: the key-value store, the login and detail view flags, Global::windowSize and the
 * AppShutdown hooks. Because that state outlives a test, the fixture puts it back afterwards. The
 * shutdown tests swap in counting hooks, so they can follow a close or a signal to its end and
 * still run their checks.
 */
#include "app/global_action.h"
#include "app/window_config.h"
#include "config/global.h"
#include "platform/app_shutdown.h"
#include "platform/termination_signals.h"
#include "support/test_env.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <csignal>

namespace {

using Bounds = WindowConfig::StoredBounds;

// The work area is 40 px shorter than the screen, which tells the two apart in the results: a
// share of 864 px is 80 % of the full 1080, but its top of 88 is (1040 - 864) / 2, centred in the
// work area.
WindowConfig::Screens fullHd() {
    return {QSizeF(1920, 1080), QRect(0, 0, 1920, 1040), {QRect(0, 0, 1920, 1040)}};
}

// Without a usable stored size the result is 80 % of the primary screen: 1920 x 1080 gives 1536 x
// 864. If either side falls short of 920 x 680, both sides are replaced: 3000 x 800 would give
// 2400 x 640, and the low height alone turns that into 920 x 680.
TEST(WindowSizeRules, LoginStoredAndScreenShare) {
    struct Case {
        const char* name;
        bool login;
        double width, height;
        QSizeF primary;
        QSizeF expected;
    } cases[] = {
        {"login page wins over a stored size", true, 1000, 800, {1920, 1080}, {840, 500}},
        {"stored size", false, 1000, 800, {1920, 1080}, {1000, 800}},
        {"fresh install on full HD", false, 0, 0, {1920, 1080}, {1536, 864}},
        {"small display is raised to 920 x 680", false, 0, 0, {1024, 768}, {920, 680}},
        {"one small side is enough", false, 0, 0, {3000, 800}, {920, 680}},
        {"a stored size needs both sides", false, 1000, 0, {1920, 1080}, {1536, 864}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowConfig::sizeFor(c.login, c.width, c.height, c.primary), c.expected) << c.name;
}

// A position that can't be used is dropped while the stored size stays, centred in the work area:
// 1000 x 700 lands at (1920 - 1000) / 2 = 460 and (1040 - 700) / 2 = 170. A width of 390 is
// treated the same way and lands at 765. Centring 2500 x 1500 would give -290 and -230, so there
// the corner is held at 0, 0.
TEST(WindowSizeRules, InitialGeometryOnScreens) {
    // The second screen starts where the first ends, at x = 1920, and reaches to 3200. Stored
    // bounds from 2500 to 3100 fit on it, while on the single screen the same left edge lies
    // outside.
    WindowConfig::Screens twoScreens = fullHd();
    twoScreens.available << QRect(1920, 0, 1280, 1024);
    struct Case {
        const char* name;
        bool login;
        Bounds stored;
        WindowConfig::Screens screens;
        QRect expected;
    } cases[] = {
        {"fresh install: centred share", false, {}, fullHd(), QRect(192, 88, 1536, 864)},
        {"stored bounds come back", false, {100, 50, 1000, 700}, fullHd(), QRect(100, 50, 1000, 700)},
        {"stored width under 400 is ignored", false, {100, 50, 390, 700}, fullHd(), QRect(765, 170, 390, 700)},
        {"left edge 0 keeps the size, centred", false, {0, 50, 1000, 700}, fullHd(), QRect(460, 170, 1000, 700)},
        {"negative top is unusable", false, {100, -5, 1000, 700}, fullHd(), QRect(460, 170, 1000, 700)},
        {"bounds on a screen that is gone", false, {2500, 100, 1000, 700}, fullHd(), QRect(460, 170, 1000, 700)},
        {"bounds on the second screen", false, {2500, 100, 600, 700}, twoScreens, QRect(2500, 100, 600, 700)},
        {"only a sliver on screen", false, {1900, 100, 1000, 700}, fullHd(), QRect(460, 170, 1000, 700)},
        {"login keeps the position only", true, {100, 50, 1000, 700}, fullHd(), QRect(100, 50, 840, 500)},
        {"larger than the work area stays on it", false, {0, 0, 2500, 1500}, fullHd(), QRect(0, 0, 2500, 1500)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowConfig::initialGeometry(c.login, c.stored, c.screens), c.expected) << c.name;
}

class WindowStoreTest : public test::DataRootTest {
protected:
    // The reporter is dropped here because the tests install lambdas that capture their own locals
    // by reference, and those are gone once the body has returned. The flags are globals and would
    // otherwise change how the next test's window closes or saves.
    void TearDown() override {
        isLoginPage = false;
        isDetailViewOpen = false;
        WindowConfig::setUseTimeReporter({});
        AppShutdown::resetForTest();
        test::DataRootTest::TearDown();
    }
};

TEST_F(WindowStoreTest, SaveAndRemoveScreenSize) {
    // The arguments are edges, not a size: left, top, right, bottom. The stored width is 1010 - 10
    // = 1000 and the height 720 - 20 = 700.
    GlobalAction::saveScreenSize(10, 20, 1010, 720);
    EXPECT_EQ(WindowConfig::storedBounds().left, 10);
    EXPECT_EQ(WindowConfig::storedBounds().top, 20);
    EXPECT_EQ(WindowConfig::storedBounds().width, 1000);
    EXPECT_EQ(WindowConfig::storedBounds().height, 700);
    EXPECT_EQ(Global::windowSize, QSizeF(1000, 700));
    // AI_WIDTH has to go with the window's own keys, while the token shows that the removal picks
    // its keys and doesn't empty the store.
    AppStorageUtil::put("AI_WIDTH", 300.0);
    AppStorageUtil::put("authToken", "keep-me");
    GlobalAction::removeScreenSize();
    for (const char* key : {"screenWidth", "screenHeight", "windowLeft", "windowTop", "AI_WIDTH"})
        EXPECT_FALSE(AppStorageUtil::contains(key)) << key;
    EXPECT_TRUE(AppStorageUtil::contains("authToken"));
    EXPECT_EQ(Global::windowSize, QSizeF(0, 0));
}

TEST_F(WindowStoreTest, BoundsAreSavedOncePerTurnAndNotOnTheLoginPage) {
    QWindow window;
    WindowConfig::watchBounds(&window);
    // Both changes happen before the event loop turns, so the store is read only after
    // processEvents(), and it then holds the last geometry, 35 and 910.
    window.setGeometry(30, 40, 900, 700);
    window.setGeometry(35, 45, 910, 710);
    QCoreApplication::processEvents();
    EXPECT_EQ(WindowConfig::storedBounds().left, 35);
    EXPECT_EQ(WindowConfig::storedBounds().width, 910);

    isLoginPage = true;
    window.setGeometry(300, 300, 840, 640);
    QCoreApplication::processEvents();
    EXPECT_EQ(WindowConfig::storedBounds().left, 35) << "the login page stores nothing";
}

TEST_F(WindowStoreTest, CloseWhileADetailViewIsOpenOnlyClosesTheView) {
    int useTimeReports = 0;
    int closeDialogs = 0;
    QObject owner;
    eventBus().on("closeDialog", &owner, [&](const QVariant&) { ++closeDialogs; });
    WindowConfig::setUseTimeReporter([&] { ++useTimeReports; });
    int loopEnds = 0;
    // Counting takes the place of ending the loop, so the body can go on to its checks after the
    // shutdown has run.
    AppShutdown::setLoopEnder([&] { ++loopEnds; });
    bool databaseClosed = false;
    AppShutdown::setDatabaseCloser([&] {
        // The store is still open while the database closes.
        EXPECT_TRUE(AppStorageUtil::isOpen());
        databaseClosed = true;
    });

    QWidget window;
    WindowConfig::installCloseHandler(&window);
    window.show();
    isDetailViewOpen = true;
    // close() returns false when the close event is ignored. The open detail view turns the close
    // into one "closeDialog" event, and no part of the shutdown may have run by then.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(closeDialogs, 1);
    EXPECT_EQ(useTimeReports, 0);
    EXPECT_FALSE(databaseClosed);
    EXPECT_EQ(loopEnds, 0);

    // No real detail view listens here, so the test clears the flag itself. The second close then
    // takes the shutdown path, and closeDialogs staying at 1 shows that it sends no further event.
    isDetailViewOpen = false;
    EXPECT_TRUE(window.close());
    EXPECT_EQ(closeDialogs, 1);
    EXPECT_EQ(useTimeReports, 1);
    EXPECT_TRUE(databaseClosed);
    EXPECT_FALSE(AppStorageUtil::isOpen());
    EXPECT_EQ(loopEnds, 1);
}

// A logout's SIGTERM and a terminal's Ctrl+C end the process as a close does
// (use time reported, database and store closed, the loop ended), on the
// event loop and not inside the signal handler, once for any number of them.
TEST_F(WindowStoreTest, TermAndIntSignalsRunTheClosePathOnceOnTheEventLoop) {
    int useTimeReports = 0;
    WindowConfig::setUseTimeReporter([&] { ++useTimeReports; });
    int loopEnds = 0;
    AppShutdown::setLoopEnder([&] { ++loopEnds; });
    int databaseCloses = 0;
    AppShutdown::setDatabaseCloser([&] { ++databaseCloses; });
    // A detail view would hold a window close; a session's end does not wait for it.
    isDetailViewOpen = true;
    ASSERT_TRUE(TerminationSignals::install([] { WindowConfig::closeFromSystem(); }));
    // Uninstalls on every way out of the body, including a failed ASSERT, which returns early. It
    // is declared after the counters and so is destroyed before them.
    struct Undo {
        ~Undo() { TerminationSignals::uninstall(); }
    } undo;
    // raise() returns only after the handler has run, so a count that is still 0 afterwards proves
    // that the work was put off to the event loop.
    std::raise(SIGTERM);
    std::raise(SIGINT);
    EXPECT_EQ(loopEnds, 0) << "nothing runs inside the signal handler";
    ASSERT_TRUE(test::waitUntil([&] { return loopEnds > 0; }));
    // A signal that comes after the shutdown must not start it again. The two turns of the loop
    // give it the chance to, so a second pass would show up in the counts below.
    std::raise(SIGTERM);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(useTimeReports, 1);
    EXPECT_EQ(databaseCloses, 1);
    EXPECT_FALSE(AppStorageUtil::isOpen());
    EXPECT_EQ(loopEnds, 1);
}

TEST_F(WindowStoreTest, StartGeometryUsesTheStoreAndMirrorsTheSize) {
    AppStorageUtil::put("authToken", "tok-1234");
    // The token is stored before this call. On the login page the size would be 840 x 500, so the
    // 1000 x 700 expected below also shows that the login rule is not in force.
    WindowConfig::isLoginFuc();
    GlobalAction::saveScreenSize(50, 60, 1050, 760);
    // saveScreenSize() has already set the mirror. Clearing it makes the last check prove that
    // startGeometry() fills it from the store.
    Global::windowSize = QSizeF();
    const auto geometry = WindowConfig::startGeometry();
    ASSERT_TRUE(geometry.has_value());
    // The offscreen screen is large enough for the stored bounds.
    EXPECT_EQ(*geometry, QRect(50, 60, 1000, 700));
    EXPECT_EQ(Global::windowSize, QSizeF(1000, 700));
}

}  // namespace
