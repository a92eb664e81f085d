/*
 * Runs the start-up code against the settings store and checks what it leaves in the global
 * values. The early tests store values, call one initialiser and read the result; the later ones
 * hand Global::init() a StartupSteps whose callbacks record themselves, so the order of the steps
 * can be compared without real windows or network. Globals and the HTTP hook outlive a test, which
 * is why some tests clear them around the call.
 */
#include "app/app_service.h"
#include "app/global_action.h"
#include "app/window_config.h"
#include "config/global.h"
#include "point/send_point_manager.h"
#include "support/test_env.h"
#include "utils/app_storage_util.h"

#include <stdexcept>

namespace {

class StartupTest : public test::DataRootTest {};

TEST_F(StartupTest, TextScaleSnapsToTheNearestStepAfterARestart) {
    // 1.2 is 0.07 away from 1.27 but 0.2 from 1.0, so it goes up; 1.06 is 0.06 from 1.0 and goes
    // down. 0.5 and 2.0 lie beyond the expected end steps and land on 0.84 and 1.84.
    struct Case {
        double stored;
        double expected;
    } cases[] = {{1.2, 1.27}, {1.06, 1.0}, {0.5, 0.84}, {2.0, 1.84}, {1.4, 1.4}, {1.55, 1.55}, {0.84, 0.84}};
    for (const Case& c : cases) {
        AppStorageUtil::put("textScale", c.stored);
        restartStorage();
        AppService::to()->initTextScale();
        EXPECT_DOUBLE_EQ(textScaleNotifier.value(), c.expected) << c.stored;
        // The stored value is not rewritten.
        EXPECT_DOUBLE_EQ(AppStorageUtil::getDouble("textScale", 0), c.stored);
    }
}

TEST_F(StartupTest, AppServiceLoadsKeySettingsWithFallbacks) {
    AppStorageUtil::put("isHasWindowInput", false);
    // An unknown text falls back to enter, which differs from the enterAndShift that
    // DefaultsOfAFreshStore expects when the key is absent.
    AppStorageUtil::put("keyBoardLineType", "nonsense");
    AppStorageUtil::put("keyBoardSendDataType", "enterAndShift");
    AppService::to()->init();
    EXPECT_FALSE(AppService::to()->isHasWindowInput.value());
    EXPECT_EQ(AppService::to()->keyBoardLineType.value(), KeyboardSetType::enter);
    EXPECT_EQ(AppService::to()->keyBoardSendDataType.value(), KeyboardSetType::enterAndShift);
}

TEST_F(StartupTest, DefaultsOfAFreshStore) {
    AppService::to()->init();
    EXPECT_TRUE(AppService::to()->isHasWindowInput.value());
    EXPECT_EQ(AppService::to()->keyBoardLineType.value(), KeyboardSetType::enterAndShift);
    EXPECT_EQ(AppService::to()->keyBoardSendDataType.value(), KeyboardSetType::enter);
}

TEST_F(StartupTest, IsLoginFollowsTheStoredToken) {
    // No token, an empty token and a filled one are tried in turn; the first two both lead to the
    // login page.
    WindowConfig::isLoginFuc();
    EXPECT_TRUE(isLoginPage);
    AppStorageUtil::put("authToken", "");
    WindowConfig::isLoginFuc();
    EXPECT_TRUE(isLoginPage);
    AppStorageUtil::put("authToken", "tok-1234");
    WindowConfig::isLoginFuc();
    EXPECT_FALSE(isLoginPage);
}

TEST_F(StartupTest, NewVersionNotifiesOnceEvenWhenUnchanged) {
    QObject owner;
    int notified = 0;
    Global::newVersion.set("1.0.0");
    Global::newVersion.listen(&owner, [&](const QString&) { ++notified; });
    // Nothing is stored under NEW_VERSION yet, so the value stays 1.0.0, but the listener must
    // still fire once.
    GlobalAction::initNewVersion();
    EXPECT_EQ(Global::newVersion.value(), "1.0.0");
    EXPECT_EQ(notified, 1);
    AppStorageUtil::put("NEW_VERSION", "2.1.0");
    GlobalAction::initNewVersion();
    EXPECT_EQ(Global::newVersion.value(), "2.1.0");
    EXPECT_EQ(notified, 2);
}

TEST_F(StartupTest, AFailingStepIsLoggedAndTheRestStillRuns) {
    AppStorageUtil::close();
    AppStorageUtil::put("authToken", "x");  // closed: ignored
    QStringList ran;
    StartupSteps steps;
    steps.initMediaPlayer = [] { throw std::runtime_error("no media player"); };
    steps.startConnectivityWatch = [&] { ran << "connectivity"; };
    // The recorded 1 proves that the store, closed above, is open again before the window is
    // sized.
    steps.setWindowSize = [&] {
        ran << QString("size:%1").arg(AppStorageUtil::isOpen());
    };
    steps.registerHotKey = [] { throw std::runtime_error("no hot key"); };
    steps.startMultiWindowMessenger = [&] { ran << "messenger"; };
    steps.createHttpClient = [&] { ran << "http"; };
    Global::init(false, steps);
    EXPECT_EQ(ran, (QStringList{"connectivity", "http", "size:1", "messenger"}));
    EXPECT_TRUE(AppStorageUtil::isOpen());
    EXPECT_TRUE(isLoginPage);
    EXPECT_FALSE(Global::appVersion.isEmpty());
}

TEST_F(StartupTest, TheFirstPagesUsageEventGoesThroughAReadyClient) {
    // The main window builds its first page while it is sized, and the page
    // reports "home" or "login" at once: the client must exist by then, with
    // the version its headers carry.
    AppStorageUtil::put("authToken", "tok-1");
    // An earlier test in the same process may have set the version, so it is emptied to prove that
    // Global::init() fills it before the send.
    Global::appVersion.clear();
    QStringList sent;
    QString versionAtSend;
    StartupSteps steps;
    steps.createHttpClient = [&] {
        SendPointManager::setHttpGet([&](const QString& path) {
            sent << path;
            versionAtSend = Global::appVersion;
        });
    };
    steps.setWindowSize = [] { SendPointManager::instance().sendPointActionType(PointActionType::home); };
    Global::init(false, steps);
    // The hook holds references to sent and versionAtSend, so it must go before these locals do.
    SendPointManager::setHttpGet(nullptr);
    EXPECT_EQ(sent, QStringList{"/v1/system/visitor/64"});
    EXPECT_FALSE(versionAtSend.isEmpty());
}

TEST_F(StartupTest, SubWindowOnlyOpensTheStore) {
    AppStorageUtil::close();
    QStringList ran;
    StartupSteps steps;
    steps.startConnectivityWatch = [&] { ran << "connectivity"; };
    steps.setWindowSize = [&] { ran << "size"; };
    steps.registerHotKey = [&] { ran << "hotkey"; };
    steps.startMultiWindowMessenger = [&] { ran << "messenger"; };
    steps.createHttpClient = [&] { ran << "http"; };
    Global::init(true, steps);
    // With true as the first argument the connectivity, size and hot-key steps are skipped, and
    // the client still comes before the messenger.
    EXPECT_EQ(ran, (QStringList{"http", "messenger"}));
    EXPECT_TRUE(AppStorageUtil::isOpen());
}

}  // namespace
