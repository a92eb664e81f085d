/*
 * Runs the app's main page against a local server, with usage reports and toasts recorded. SetUp
 * starts the server first, then a test stores a user with signIn and startApp builds the page.
 * TearDown goes backwards: the page and its deferred deletions end while recorders and server
 * still exist, then the database and the cached user are let go, and the server stops last.
 */
#include "shell_fixture.h"

#include "app/window_config.h"
#include "config/global.h"
#include "config/user_info_manager.h"
#include "db/db_manager.h"
#include "layout/app_page.h"
#include "layout/desk_unit_desk_navigation.h"
#include "layout/router_view.h"
#include "pages/app_routes.h"
#include "point/point_action_type.h"
#include "point/send_point_manager.h"
#include "utils/app_storage_util.h"
#include "utils/toast_util.h"

#include <QCoreApplication>
#include <QTest>

namespace test {


void ShellTest::SetUp() {
    DataRootTest::SetUp();
    Global::appVersion = QStringLiteral("1.0.0");
    server = startServerForClient();
    ASSERT_TRUE(server);
    SendPointManager::setHttpGet([this](const QString& path) { sentPaths << path; });
    ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& text) { toasts << text; });
    routeNotifier.set(QStringLiteral("/home"));
    isLoginPage = false;
}

void ShellTest::TearDown() {
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SendPointManager::setHttpGet(nullptr);
    ToastUtil::setPresenter({});
    DBManager::instance().close();
    UserInfoManager::forgetCache();
    server.reset();
    // The environment outlives the test, so the addresses of the stopped server are removed.
    for (const char* name : {"PARVOK_HTTP_BASE", "PARVOK_WS_URL", "PARVOK_OSS_HOST"}) qunsetenv(name);
    DataRootTest::TearDown();
}

void ShellTest::signIn() {
    UserInfo user;
    user.userId = QString::fromLatin1(kUserId);
    user.token = QString::fromLatin1(kToken);
    user.userName = QStringLiteral("测试用户");
    user.nameSpace = QStringLiteral("ns1");
    UserInfoManager::saveUserInfo(user);
    AppStorageUtil::put(QStringLiteral("authToken"), QString::fromLatin1(kToken));
    AppStorageUtil::put(QStringLiteral("userId"), QString::fromLatin1(kUserId));
}

AppPage* ShellTest::startApp() {
    WindowConfig::isLoginFuc();
    app = std::make_unique<AppPage>();
    app->resize(1200, 800);
    app->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return app.get();
}

DeskUnitDeskNavigation* ShellTest::startShownShell() {
    signIn();
    startApp();
    DeskUnitDeskNavigation* shell = app->view()->shell();
    // Null means the start led to a page without a shell; a window that never gets exposed gives
    // null as well.
    if (!shell) return nullptr;
    shell->window()->show();
    return QTest::qWaitForWindowExposed(shell->window()) ? shell : nullptr;
}

QStringList ShellTest::sentPoints() const {
    const QString prefix = QStringLiteral("/v1/system/visitor/");
    QStringList names;
    for (const QString& path : sentPaths) {
        // For "/v1/system/visitor/12?x=1" this yields 12. Text that is no number yields 0, so the
        // prefix is checked again below to keep other paths out.
        const int code = path.mid(prefix.size()).section(QLatin1Char('?'), 0, 0).toInt();
        for (PointActionType type : PointActionTypes::all())
            if (path.startsWith(prefix) && PointActionTypes::code(type) == code) names << PointActionTypes::name(type);
    }
    return names;
}

}  // namespace test
