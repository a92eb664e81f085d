// Desktop integration under a real X display (./test.sh runs these under
// xvfb-run): the hot key, the single-instance hand-over between processes,
// the main window's placement across starts, closing from outside, and the
// sub-window processes with their messenger, and the real program's first
// request against the development server.
#include "app/window_config.h"
#include "config/global.h"
#include "config/user_info_manager.h"
#include "dev_server.h"
#include "media/window_manager_helper.h"
#include "platform/app_shutdown.h"
#include "platform/hot_key.h"
#include "platform/multi_window_manager.h"
#include "platform/single_instance.h"
#include "platform/ui/tray.h"
#include "support/test_env.h"
#include "support/x_tool.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "widget/menu/contextual_menu_area.h"
#include "x11_close.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

namespace {

// Waits for something another process or the X server does; returns at once
// when it holds.
template <typename F>
bool eventually(F done, int timeoutMs = 10000) {
    // The wait runs this process's event loop, which the tests depend on: signals, callbacks and
    // child-process state changes are delivered while it polls. On timeout it returns false and
    // leaves the judgement to the caller.
    return QTest::qWaitFor(done, timeoutMs);
}

using test::focusedWindow;
using test::geometryOf;
using test::windowOfProcess;
using test::xdotool;

// Waits until twenty grabs of the screen in a row agree, so the window has painted.
void waitForStillFrames() {
    // Window 0 is the whole screen, so a change anywhere on it restarts the count. The result of
    // the wait is dropped: a screen that never settles costs ten seconds and the test goes on.
    QImage last;
    int unchanged = 0;
    eventually([&] {
        const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // The first grab has nothing to compare with and counts 0. Frames A, A, B, B give 0, 1, 0,
        // 1, so twenty matches need twenty-one equal grabs in a row.
        unchanged = (!last.isNull() && now == last) ? unchanged + 1 : 0;
        last = now;
        return unchanged >= 20;
    });
}

// Centres within the available area, which leaves out panels and docks. On a bare 1536 x 864
// screen an 840 x 500 window lands at (348, 182).
QRect centredOnPrimary(const QSize& size) {
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    return rect;
}

// The whole screen, or only `area` of it.
void saveScreenshot(const QString& name, const QRect& area = QRect()) {
    // Without the variable this does nothing, so tests can call it unconditionally. The directory
    // has to exist already, as it is not created here.
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = area.isNull() ? screen->grabWindow(0)
                                       : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    shot.save(dir + QLatin1Char('/') + name);
}

// Gives a test its own data root, starts the real program on request and cleans up both the child
// processes and the process-wide state the tests touch.
class DesktopTest : public test::DataRootTest {
protected:
    void SetUp() override {
        // GoogleTest still calls TearDown after a skip, so TearDown has to cope with a base SetUp
        // that never ran.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "needs xdotool";
        test::DataRootTest::SetUp();
    }
    void TearDown() override {
        // A failed ASSERT leaves a test before it closes its program, and one test leaves its
        // child running on purpose. Such processes are ended here, ahead of the base class's own
        // clean-up of the data root they were started with.
        for (QProcess* p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                // kill() only asks the system to end the process; waiting lets it finish before
                // its QProcess object is deleted.
                p->waitForFinished(5000);
            }
            delete p;
        }
        // The singletons and globals below outlive a test, since the tests share one process. A
        // detail view still marked open, for example, would change how the next test's window
        // answers a close request.
        MultiWindowManager::resetInstance();
        AppShutdown::resetForTest();
        isLoginPage = false;
        isDetailViewOpen = false;
        isTextSelected = false;
        hoverCopyType.reset();
        test::DataRootTest::TearDown();
    }
    // The default environment is read anew at each call, so variables a test has set in its own
    // process by then reach the child. The returned pointer stays owned by the fixture and must
    // not be deleted by the test.
    QProcess* startParvok(const QStringList& args = {},
                          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        auto* process = new QProcess;
        m_processes << process;
        process->setProcessEnvironment(env);
        // The child's error output goes straight to the test's own, so its messages show up beside
        // a failing expectation.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(PARVOK_EXECUTABLE), args);
        // An ASSERT needs a function returning void, so a failed start is recorded here and the
        // process is returned all the same.
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }
    // The wait comes first because an exit code means something only once the process has ended.
    // The exit status is checked as well, as it tells a crash from an orderly end.
    static bool endsWithCodeZero(QProcess* process) {
        return eventually([&] { return process->state() == QProcess::NotRunning; }) &&
               process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }
    // The program pointed at the development server, with this test's data root.
    QProcessEnvironment serverEnvironment(const DevServer& server) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PARVOK_HOME"), root());
        env.insert(QStringLiteral("PARVOK_ENV"), QStringLiteral("test"));
        env.insert(QStringLiteral("PARVOK_HTTP_BASE"), server.httpBase());
        env.insert(QStringLiteral("PARVOK_WS_URL"), server.wsUrl());
        env.insert(QStringLiteral("PARVOK_OSS_HOST"), server.ossHost());
        return env;
    }
    // A stored sign-in of "user-1", so the program opens at "/home".
    static void storeSignIn(const QString& token) {
        UserInfo user;
        user.userId = QStringLiteral("user-1");
        user.token = token;
        user.userName = QStringLiteral("测试用户");
        UserInfoManager::saveUserInfo(user);
        AppStorageUtil::put(QStringLiteral("authToken"), token);
        AppStorageUtil::put(QStringLiteral("userId"), QStringLiteral("user-1"));
    }
    // Reads the file afresh on each call, because another process writes it. A missing or
    // unparsable file gives an empty object, so a polling caller simply tries again.
    QJsonObject storedFile() const {
        QFile file(root() + QStringLiteral("/tessik/app_storage.json"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private:
    // Holds every process started by startParvok, ended or not, until TearDown deletes it.
    QList<QProcess*> m_processes;
};

TEST_F(DesktopTest, OpenKeyMinimisesTheFocusedWindowAndBringsItBack) {
    QWindow window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    window.requestActivate();
    // The hot key minimises a window that has the focus, so the test cannot go on before the
    // window is active.
    ASSERT_TRUE(eventually([&] { return window.isActive(); }));

    // The hot key's callbacks refer to these counters. Being declared first, they are destroyed
    // after hotKey.
    int keyDowns = 0;
    int keyUps = 0;
    GlobalHotKey hotKey;
    ASSERT_TRUE(hotKey.registerHotKey(
        iOpenKey(), [&] { ++keyDowns; toggleMainWindow(&window); }, [&] { ++keyUps; }));

    xdotool({"key", "ctrl+alt+o"});
    ASSERT_TRUE(eventually([&] { return bool(window.windowStates() & Qt::WindowMinimized); }));
    EXPECT_TRUE(eventually([&] { return keyUps == 1; }));

    xdotool({"key", "ctrl+alt+o"});
    // Both conditions are needed: a window can be restored and still lie behind others without the
    // focus.
    ASSERT_TRUE(eventually([&] { return !(window.windowStates() & Qt::WindowMinimized) && window.isActive(); }));

    // The chord alone is grabbed: O with Ctrl only reaches the focused window as usual.
    xdotool({"key", "ctrl+o"});
    xdotool({"key", "ctrl+alt+p"});
    // Nothing is expected to happen, so there is no condition to wait for; a few rounds of the
    // event loop give a wrong callback the chance to show.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(keyDowns, 2);
    EXPECT_EQ(keyUps, 2);
}

TEST_F(DesktopTest, SecondStartHandsOverItsArgumentsAndExitsZero) {
    WindowsSingleInstance first;
    QList<QStringList> received;
    int activations = 0;
    QObject::connect(&first, &WindowsSingleInstance::activationRequested, [&] { ++activations; });
    // This test process plays the first instance itself, so the started program has to find it and
    // become the second.
    ASSERT_EQ(first.ensureSingleInstance({}, [&](const QStringList& args) { received << args; }),
              WindowsSingleInstance::Result::first);

    QProcess* second = startParvok({"--open", "笔记 一"});
    // Waiting here also serves the hand-over, because the first instance can only answer the child
    // while this event loop runs.
    ASSERT_TRUE(eventually([&] { return activations == 1; }));
    EXPECT_TRUE(endsWithCodeZero(second));
    // The arguments arrive without the program name, and the space and the non-ASCII text come
    // through unchanged as one argument.
    EXPECT_EQ(received, (QList<QStringList>{{"--open", "笔记 一"}}));
}

TEST_F(DesktopTest, MainWindowPlacementSecondStartAndCloseFromOutside) {
    // With a token stored the program opens its main window; without one it would show the sign-in
    // window, which has another size.
    AppStorageUtil::put("authToken", "tok-desktop-1");
    QProcess* app = startParvok();
    const quint32 window = windowOfProcess(app->processId());
    ASSERT_NE(window, 0u);
    // The zeros stand for no stored width and height, which is the state of a fresh data root.
    const QSize expected = WindowConfig::sizeFor(false, 0, 0, QGuiApplication::primaryScreen()->size()).toSize();
    ASSERT_TRUE(eventually([&] { return geometryOf(window) == centredOnPrimary(expected); }))
        << "first start: the share of the screen, centred";
    saveScreenshot("main_window.png");

    // A second start brings the running window to the front.
    QWindow other;
    // Takes the focus away from the program first, since otherwise the focus check below would
    // hold without the second start doing anything.
    other.setGeometry(0, 0, 200, 200);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(eventually([&] { return other.isActive(); }));
    QProcess* second = startParvok({"again"});
    EXPECT_TRUE(endsWithCodeZero(second));
    EXPECT_TRUE(eventually([&] { return focusedWindow() == window; }));
    other.hide();

    // Bounds are stored as they change and come back on the next start.
    xdotool({"windowmove", QString::number(window), "120", "90"});
    xdotool({"windowsize", QString::number(window), "1000", "700"});
    // Moving and resizing are two separate commands, so the file can hold a mix of old and new
    // bounds for a while. The four values are therefore awaited together.
    ASSERT_TRUE(eventually([&] {
        const QJsonObject s = storedFile();
        return s.value("windowLeft").toDouble() == 120 && s.value("windowTop").toDouble() == 90 &&
               s.value("screenWidth").toDouble() == 1000 && s.value("screenHeight").toDouble() == 700;
    }));

    ASSERT_TRUE(test::requestClose(window));
    EXPECT_TRUE(endsWithCodeZero(app)) << "a close from outside ends the process in order";
    // Saving the bounds goes to the same file as the token and must not lose it.
    EXPECT_EQ(storedFile().value("authToken").toString(), "tok-desktop-1");

    QProcess* again = startParvok();
    const quint32 restored = windowOfProcess(again->processId());
    ASSERT_NE(restored, 0u);
    EXPECT_TRUE(eventually([&] { return geometryOf(restored) == QRect(120, 90, 1000, 700); }));
    ASSERT_TRUE(test::requestClose(restored));
    EXPECT_TRUE(endsWithCodeZero(again));
}

// The program as it starts for real, pointed at the development server: the
// start page reports its usage event as it is built, and that event arrives.
TEST_F(DesktopTest, TheStartPagesUsageEventReachesTheServer) {
    DevServer server;
    ASSERT_TRUE(server.start());
    const QString token = QStringLiteral("tok-start-page-1");
    ASSERT_TRUE(server.seedUser({"user-1", "13800000000", "ns1", "测试用户", "", 1700000000}, token));
    const QProcessEnvironment env = serverEnvironment(server);

    const struct {
        const char* name;
        bool signedIn;
        QString path;
    } cases[] = {
        {"a stored sign-in opens at /home", true, "/v1/system/visitor/64"},
        {"without one the program opens at /login", false, "/v1/system/visitor/52"},
    };
    for (const auto& c : cases) {
        if (c.signedIn) {
            // The sign-in is stored by this process and read by the child started further down.
            storeSignIn(token);
        } else {
            // Both cases share one data root, so the sign-in left by the first has to be removed
            // for the second to open at the login page.
            UserInfoManager::clear();
            AppStorageUtil::remove(QStringLiteral("authToken"));
            AppStorageUtil::remove(QStringLiteral("userId"));
        }
        // The server runs on through both cases; clearing its record keeps requests of the first
        // start from counting for the second.
        server.store().clearReceived();

        QProcess* app = startParvok({}, env);
        std::optional<DevStore::Received> event;
        const bool arrived = eventually([&] {
            for (const auto& r : server.store().received(QStringLiteral("api")))
                if (r.method == "GET" && r.path == c.path) event = r;
            return event.has_value();
        });
        EXPECT_TRUE(arrived) << c.name;
        // A failed EXPECT does not end the test, so the optional is checked before it is read.
        if (event) {
            EXPECT_FALSE(event->headers.value("appversion").toString().isEmpty()) << c.name;
            // A missing header reads as an empty string, so the signed-out case accepts an absent
            // token as well as an empty one.
            EXPECT_EQ(event->headers.value("token").toString(), c.signedIn ? token : QString()) << c.name;
        }

        const quint32 window = windowOfProcess(app->processId());
        ASSERT_NE(window, 0u) << c.name;
        ASSERT_TRUE(test::requestClose(window)) << c.name;
        // The process has to be gone before the next round, because a start while it still ran
        // would hand over its arguments and exit.
        EXPECT_TRUE(endsWithCodeZero(app)) << c.name;
    }
}

namespace {
// Notes in every style the list renders: bold, underline, highlight, numbered,
// bullet and check lists, tags, a link and a quote of another note.
QList<QJsonObject> styledNotes() {
    // Builds one step of the note's text. Plain text gets no attributes key at all instead of an
    // empty object.
    const auto op = [](const QString& text, const QJsonObject& attributes = {}) {
        QJsonObject o{{"insert", text}};
        if (!attributes.isEmpty()) o.insert("attributes", attributes);
        return o;
    };
    const QJsonObject tag{{"type", "tag"}};
    // Character styles sit on the text itself, whereas a list style sits on the line break that
    // ends the line. "整理需求" is thus a numbered item because the "\n" after it says ordered.
    const QJsonArray meeting{
        op("周会纪要 "), op("#工作", tag), op("\n"),
        op("结论用"), op("粗体", {{"bold", true}}), op("，待定用"), op("下划线", {{"underline", true}}),
        op("，风险用"), op("高亮", {{"background", "#FFFFE58F"}}), op("标出。\n"),
        op("整理需求"), op("\n", {{"list", "ordered"}}), op("排期评审"), op("\n", {{"list", "ordered"}}),
        op("接口先行"), op("\n", {{"list", "bullet"}}), op("每日同步"), op("\n", {{"list", "bullet"}}),
        op("发出会议纪要"), op("\n", {{"list", "checked"}}), op("更新看板"), op("\n", {{"list", "unchecked"}}),
        op("资料："), op("https://example.com/spec", {{"type", "link"}}), op("\n")};
    // A quote is a JSON object stored as text inside the insert. Its unique_id points at
    // "style-1", the meeting note returned below, so that id must stay the same in both places.
    const QString quote = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"styled-embedQuote-mention", QJsonObject{{"title", "周会纪要"}, {"unique_id", "style-1"}}}})
            .toJson(QJsonDocument::Compact));
    const QJsonArray followUp{op("按 "), op(quote, {{"type", "quote"}}), op(" 的结论推进，周五前给出方案 "),
                              op("#计划", tag), op("\n")};
    const QJsonArray plain{op("今天读完了第三章，记下两个问题，明天问老师。\n")};
    // The content field carries the array as compact JSON text, not as a nested array.
    const auto note = [](const QString& id, const QJsonArray& content, qint64 time) {
        return QJsonObject{{"unique_id", id},
                           {"content", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))},
                           {"type", 1}, {"status", 1}, {"create_time", time}, {"update_time", time}};
    };
    // The times lie 10000 seconds apart, which gives the notes a definite order, and the quoting
    // note is newer than the one it quotes.
    return {note("style-0", plain, 1765700000), note("style-1", meeting, 1765710000),
            note("style-2", followUp, 1765720000)};
}
}  // namespace

// The real program, signed in, pulls the server's notes at "/home", lists them
// and subscribes to pushes; with PARVOK_SCREENSHOT_DIR set it saves the window.
TEST_F(DesktopTest, HomeListsTheServersNotesInEveryTextStyle) {
    DevServer server;
    ASSERT_TRUE(server.start());
    const QString token = QStringLiteral("tok-home-styles");
    ASSERT_TRUE(server.seedUser({"user-1", "13800000000", "ns1", "测试用户", "", 1700000000}, token));
    // The notes must be on the server before the program starts, as it pulls them when the home
    // page opens.
    for (const QJsonObject& note : styledNotes()) ASSERT_TRUE(server.store().putNote("user-1", note));
    storeSignIn(token);
    const QProcessEnvironment env = serverEnvironment(server);

    QProcess* app = startParvok({}, env);
    // Looks for a received request on the given channel. Matching the beginning of the path leaves
    // room for whatever follows it.
    const auto arrived = [&](const QString& channel, const QString& path) {
        for (const auto& r : server.store().received(channel))
            if (r.path.startsWith(path)) return true;
        return false;
    };
    EXPECT_TRUE(eventually([&] { return arrived("api", "/v1/pull/block"); })) << "the page pulls the notes";
    EXPECT_TRUE(eventually([&] { return arrived("ws", "subscribe"); })) << "and subscribes to pushes";

    const quint32 window = windowOfProcess(app->processId());
    ASSERT_NE(window, 0u);
    // A received request shows that the program asked for the notes, not that it has drawn them.
    waitForStillFrames();  // so the list has painted
    saveScreenshot("home-1536x864.png", geometryOf(window));
    ASSERT_TRUE(test::requestClose(window));
    EXPECT_TRUE(endsWithCodeZero(app));
}

// The narrowest window, against the screen's right edge: the centre column
// is too narrow for the tag pane, so the pane closes and the store says so;
// the pane's button opens it again and the window grows 240 px leftwards,
// staying on the screen. With PARVOK_SCREENSHOT_DIR set it saves both.
TEST_F(DesktopTest, NarrowHomeClosesTheTagPaneAndOpeningItGrowsTheWindowOnTheScreen) {
    DevServer server;
    ASSERT_TRUE(server.start());
    const QString token = QStringLiteral("tok-home-narrow");
    ASSERT_TRUE(server.seedUser({"user-1", "13800000000", "ns1", "测试用户", "", 1700000000}, token));
    for (const QJsonObject& note : styledNotes()) ASSERT_TRUE(server.store().putNote("user-1", note));
    storeSignIn(token);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int narrow = WindowConfig::kMinimumSize.width();
    // Leaves 20 px free above and below when the screen is the limit: with 864 px available the
    // window is 824 px high.
    const int height = qMin(864, screen.height() - 40);
    // QRect::right() is the last pixel inside, one less than left plus width. Adding 1 gives the
    // edge, so on a 1536 px wide screen at 0 the window starts at 1536 - narrow.
    AppStorageUtil::put(QStringLiteral("windowLeft"), double(screen.right() + 1 - narrow));
    AppStorageUtil::put(QStringLiteral("windowTop"), double(screen.top() + 20));
    AppStorageUtil::put(QStringLiteral("screenWidth"), double(narrow));
    AppStorageUtil::put(QStringLiteral("screenHeight"), double(height));
    // Stored as open beforehand, so that the later value false can only come from the program
    // closing the pane.
    AppStorageUtil::put(QStringLiteral("leftTabExpandStorage"), true);

    QProcess* app = startParvok({}, serverEnvironment(server));
    const quint32 window = windowOfProcess(app->processId());
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(eventually([&] { return geometryOf(window).width() == narrow; })) << geometryOf(window).width();
    // Comparing with a JSON false rejects a missing key. Reading it with toBool() would take a
    // file that is absent or half written for a closed pane.
    EXPECT_TRUE(eventually([&] { return storedFile().value("leftTabExpandStorage") == QJsonValue(false); }))
        << "the pane closed itself";
    waitForStillFrames();
    saveScreenshot("home-narrow-closed.png", geometryOf(window));

    // The pane's button at the left of the top bar, right of the rail.
    xdotool({"mousemove", "--window", QString::number(window), "86", "20", "click", "1"});
    ASSERT_TRUE(eventually([&] { return geometryOf(window).width() == narrow + 240; })) << geometryOf(window).width();
    const QRect grown = geometryOf(window);
    EXPECT_LE(grown.right(), screen.right()) << "still on the screen";
    // The right edge stays at the screen's edge, so the extra 240 px have all moved the left edge.
    // The check above alone would also accept a window that had drifted further left.
    EXPECT_EQ(grown.left(), screen.right() + 1 - grown.width()) << "grown leftwards";
    EXPECT_TRUE(eventually([&] { return storedFile().value("leftTabExpandStorage") == QJsonValue(true); }));
    waitForStillFrames();
    saveScreenshot("home-narrow-open.png", grown);
    ASSERT_TRUE(test::requestClose(window));
    EXPECT_TRUE(endsWithCodeZero(app));
}

TEST_F(DesktopTest, SignInWindowIs840x500CentredAndItsCloseButtonEndsTheProcess) {
    QProcess* app = startParvok();  // no stored token: the sign-in page
    const quint32 window = windowOfProcess(app->processId());
    ASSERT_NE(window, 0u);
    // The size is fixed and taken from no stored bounds, so the expected place follows from the
    // screen alone.
    const QRect expected = centredOnPrimary(QSize(840, 500));
    ASSERT_TRUE(eventually([&] { return geometryOf(window) == expected; })) << "the sign-in window, centred";
    if (!qEnvironmentVariableIsEmpty("PARVOK_SCREENSHOT_DIR")) {
        QTest::qWait(500);  // the picture only: let the first frames be painted
        saveScreenshot("login-840x500.png", expected);
    }
    // The form's own close button, 16 px in from the top right corner.
    xdotool({"mousemove", "--window", QString::number(window), "817", "23", "click", "1"});
    EXPECT_TRUE(endsWithCodeZero(app));
}

TEST_F(DesktopTest, CloseFromOutsideWhileADetailViewIsOpenOnlyClosesTheView) {
    QObject owner;
    int closeDialogs = 0;
    int useTimeReports = 0;
    eventBus().on("closeDialog", &owner, [&](const QVariant&) { ++closeDialogs; });
    // The reporter stands for a real close: it must stay silent while only the detail view is
    // being closed.
    WindowConfig::setUseTimeReporter([&] { ++useTimeReports; });
    int loopEnds = 0;
    // Replaces the step that ends the event loop, so the test can count the shutdown and carry on
    // after it.
    AppShutdown::setLoopEnder([&] { ++loopEnds; });
    QWidget window;
    window.setGeometry(100, 100, 500, 400);
    WindowConfig::installCloseHandler(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    isDetailViewOpen = true;
    ASSERT_TRUE(test::requestClose(quint32(window.winId())));
    // Waits for the event before looking at the window, because until then the close request may
    // not have been handled and the window would be visible anyway.
    ASSERT_TRUE(eventually([&] { return closeDialogs == 1; }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(useTimeReports, 0);

    isDetailViewOpen = false;
    ASSERT_TRUE(test::requestClose(quint32(window.winId())));
    ASSERT_TRUE(eventually([&] { return !window.isVisible(); }));
    // The reporter ran once for the second request, and the unchanged closeDialogs count below
    // shows that this request took the other path.
    EXPECT_EQ(useTimeReports, 1);
    EXPECT_EQ(closeDialogs, 1);
    EXPECT_EQ(loopEnds, 1) << "the process ends";
    // The reporter refers to a local variable of this test, so it has to be taken out before the
    // test returns.
    WindowConfig::setUseTimeReporter({});
    isDetailViewOpen = false;
}

TEST_F(DesktopTest, SubWindowProcessCallsReachTheMainBusAndItsSecretStaysHidden) {
    MultiWindowManager& manager = MultiWindowManager::getInstance();
    // The program and the listener have to be set up before createWindow, which starts the child
    // that then connects back.
    manager.setProgram(QStringLiteral(WINDOW_CHILD_EXECUTABLE));
    manager.initListen();
    QObject owner;
    QList<QVariantMap> calls;
    eventBus().on("multiWindowManager", &owner, [&](const QVariant& v) { calls << v.toMap(); });

    const QString json = R"({"args1":"Sub window","args2":["a.png"],"currentIndex":0})";
    const int id = manager.createWindow(json);
    ASSERT_GT(id, 0);
    EXPECT_EQ(manager.subWindowIds(), QList<int>{id});
    // The child makes this first call unasked, reporting the arguments and environment it was
    // started with.
    ASSERT_TRUE(eventually([&] { return calls.size() == 1; }));
    const QVariantMap first = calls[0];
    EXPECT_EQ(first.value("fromWindowId").toInt(), id);
    const QVariantMap call = first.value("call").toMap();
    EXPECT_EQ(call.value("method").toString(), "onReceived");
    const QVariantMap reported = call.value("arguments").toMap();
    // The argument list leaves out the program's own path. Comparing the whole list means an extra
    // argument, such as the secret, would fail the test.
    EXPECT_EQ(reported.value("argv").toStringList(), (QStringList{"multi_window", QString::number(id), json}))
        << "only the role, the id and the JSON are on the command line";
    EXPECT_FALSE(reported.value("secretInEnvironment").toBool());

    // Calls the other way are announced on the sub-window's bus (it echoes them).
    ASSERT_TRUE(manager.invokeMethod(id, "onSend", R"({"action":"none"})"));
    ASSERT_TRUE(eventually([&] { return calls.size() == 2; }));
    // The echo is nested: the outer call comes from the child, and its arguments hold the
    // announcement made on the child's own bus, with a sender and a call of its own.
    const QVariantMap echoed = calls[1].value("call").toMap().value("arguments").toMap();
    // The main window counts as id 0, which is why the ids handed to sub-windows are expected
    // above 0.
    EXPECT_EQ(echoed.value("fromWindowId").toInt(), 0);
    EXPECT_EQ(echoed.value("call").toMap().value("method").toString(), "onSend");

    int closed = 0;
    // Adds 1 just for the window under test, so the closing of another would not satisfy the wait.
    QObject::connect(&manager, &MultiWindowManager::windowClosed, [&](int w) { closed += (w == id); });
    manager.close(id);
    ASSERT_TRUE(eventually([&] { return closed == 1; }));
    EXPECT_TRUE(manager.subWindowIds().isEmpty());
}

TEST_F(DesktopTest, ASecondPreviewReplacesTheFirst) {
    MultiWindowManager& manager = MultiWindowManager::getInstance();
    manager.setProgram(QStringLiteral(WINDOW_CHILD_EXECUTABLE));
    manager.initListen();
    QObject owner;
    QStringList controls;
    QList<QSize> frames;
    eventBus().on("multiWindowManager", &owner, [&](const QVariant& v) {
        const QVariantMap call = v.toMap().value("call").toMap();
        // The child also reports its start-up over this bus; that call is left out so that the
        // list holds window commands alone.
        if (call.value("method") != "control") return;
        const QVariantMap control = call.value("arguments").toMap();
        controls << control.value("command").toString();
        const QVariantMap a = control.value("arguments").toMap();
        if (controls.last() == "setFrame") frames << QSize(a.value("width").toInt(), a.value("height").toInt());
    });
    QList<int> closed;
    QObject::connect(&manager, &MultiWindowManager::windowClosed, [&](int id) { closed << id; });

    // The height comes before the width here. 384 is raised to the least height of 500 while 1536
    // stays, giving 1536 x 500; the second preview's width of 432 is raised to 720 with its height
    // of 864 kept.
    WindowManagerHelper::createOrShowWindow(QJsonArray{"a.png"}, 0, 384, 1536);
    const int first = WindowManagerHelper::currentWindowId();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(eventually([&] { return controls.size() == 4; }));
    // Size and place are set before show, so the window appears where it belongs instead of
    // jumping there.
    EXPECT_EQ(controls, (QStringList{"setFrame", "center", "setTitle", "show"}));

    WindowManagerHelper::createOrShowWindow(QJsonArray{"b.png", "c.png"}, 1, 864, 432);
    const int second = WindowManagerHelper::currentWindowId();
    EXPECT_NE(second, first);
    // The closing of the first process is awaited, since the new id is already current while the
    // old window may still be going down.
    ASSERT_TRUE(eventually([&] { return closed.contains(first); }));
    EXPECT_EQ(manager.subWindowIds(), QList<int>{second});
    ASSERT_TRUE(eventually([&] { return frames.size() == 2; }));
    EXPECT_EQ(frames, (QList<QSize>{{1536, 500}, {720, 864}})) << "never under 720 x 500";
    WindowManagerHelper::closeWindow();
    EXPECT_TRUE(eventually([&] { return closed.contains(second); }));
}

TEST_F(DesktopTest, PreviewWindowIsASecondProcessOfTheProgram) {
    MultiWindowManager& manager = MultiWindowManager::getInstance();
    manager.setProgram(QStringLiteral(PARVOK_EXECUTABLE));
    manager.initListen();
    int connected = 0;
    QObject::connect(&manager, &MultiWindowManager::windowConnected, [&](int) { ++connected; });
    const int id = manager.createWindow(R"({"args1":"Sub window","args2":["a.png","b.png"],"currentIndex":1})");
    ASSERT_GT(id, 0);
    // The program is started as a preview by its command line, and the count rises once it has
    // connected back. The window commands below are sent after that.
    ASSERT_TRUE(eventually([&] { return connected == 1; })) << "the preview presented its id and secret";
    // Placed in the corner on purpose: the centred geometry checked below can then only come from
    // center().
    manager.setFrame(id, QRect(0, 0, 720, 500));
    manager.center(id);
    manager.setTitle(id, QString());
    manager.show(id);

    // Its window: placed by the main window.
    const quint32 window = windowOfProcess(manager.processId(id));
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(eventually([&] { return geometryOf(window) == centredOnPrimary(QSize(720, 500)); }));
    saveScreenshot("preview_window.png");

    int closed = 0;
    QObject::connect(&manager, &MultiWindowManager::windowClosed, [&](int) { ++closed; });
    manager.close(id);
    EXPECT_TRUE(eventually([&] { return closed == 1; }));
}

TEST_F(DesktopTest, MalformedSubWindowArgumentsGiveAClearExitOrAnEmptyMap) {
    QProcess* badId = startParvok({"multi_window", "abc", "{}"});
    ASSERT_TRUE(eventually([&] { return badId->state() == QProcess::NotRunning; }));
    // Code 2 marks the refused arguments and differs from the 0 of an orderly end.
    EXPECT_EQ(badId->exitCode(), 2);

    // A broken JSON text still opens the window, with an empty map.
    QProcess* badJson = startParvok({"multi_window", "3", "{broken"});
    EXPECT_NE(windowOfProcess(badJson->processId()), 0u);
    // This process is left running; TearDown ends it.
    EXPECT_EQ(badJson->state(), QProcess::Running);
}

TEST_F(DesktopTest, ContextMenuOnARealDisplayAndTheTray) {
    QLabel* body = new QLabel(QStringLiteral("一条笔记的正文"));
    QStringList chosen;
    ContextualMenuArea area(body, {{"编辑", "edit", {}, {}, {}}, {"删除", "delete", {}, {}, {}}},
                            [&](const QString& value, std::optional<CopyType>) { chosen << value; });
    area.setGeometry(200, 200, 360, 160);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Tells the area that the pointer is over an image. This is what adds the "另存为" entry, which
    // is not among the two entries given to the constructor.
    hoverCopyType = CopyType::image;
    // The click goes to the label inside, as a user's would, so the area has to notice a right
    // click on its content.
    QTest::mouseClick(body, Qt::RightButton, {}, QPoint(30, 20));
    // openMenu() is tested first because there may be no menu yet while this polls.
    ASSERT_TRUE(eventually([&] { return area.openMenu() && area.openMenu()->isVisible(); }));
    QStringList entries;
    // Separators are written as "|", so the comparison covers the grouping as well as the texts:
    // the extra entry sits in a group of its own between the two.
    for (QAction* a : area.openMenu()->actions()) entries << (a->isSeparator() ? "|" : a->text());
    EXPECT_EQ(entries, (QStringList{"编辑", "|", "另存为", "|", "删除"}));
    if (!qEnvironmentVariableIsEmpty("PARVOK_SCREENSHOT_DIR") && QTest::qWaitForWindowExposed(area.openMenu())) {
        QTest::qWait(50);  // the menu paints after it is exposed; only a requested picture waits for it
        saveScreenshot("context_menu.png");
    }
    area.openMenu()->hide();

    QWindow main;
    Tray* tray = Tray::initSystemTray(&main, &main);
    // Holds in both settings: on a bare virtual display without a tray, a null result is the right
    // one.
    EXPECT_EQ(tray != nullptr, QSystemTrayIcon::isSystemTrayAvailable())
        << "the tray is created exactly when the desktop has one";
}

}  // namespace
