/*
 * Builds the state the settings tests run in, takes it down again, and lets tests look at its
 * effects. Setup goes from the base fixture's server to the account, the saved user and sign-in
 * mode, then the window with its router. It does not call connectProcessChannel(), so a test that
 * sends user info does that first.
 */
#include "settings_fixture.h"

#include "app/session_state.h"
#include "config/user_info_manager.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "socket/socket_manager_util.h"
#include "socket/socket_servers.h"
#include "utils/app_storage_util.h"
#include "widget/overlay_host.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace test {

void SettingsTest::SetUp() {
    NotesServerTest::SetUp();
    account = std::make_unique<DevAccount>(*server);
    UserInfo user;
    user.userId = kUserId;
    user.userName = QStringLiteral("测试用户");
    user.token = kToken;
    ASSERT_TRUE(UserInfoManager::saveUserInfo(user));
    ASSERT_TRUE(SessionState::recordSignInMode(SessionState::SignInMode::sms));
    window = std::make_unique<QWidget>();
    window->resize(1000, 960);
    router = new AppRouter(QStringLiteral("/home"), window.get());
    router->push(QStringLiteral("/setting"));
    OverlayHost::attach(window.get());
}

void SettingsTest::TearDown() {
    // Deleting the window also deletes the router and the widgets parented to it, so it goes
    // first, while the account and server still exist.
    window.reset();
    SocketServers::closeSocket();
    account.reset();
    qunsetenv("PARVOK_GUEST_PHONE");
    NotesServerTest::TearDown();
}

void SettingsTest::connectProcessChannel() { connectClient(SocketManagerUtil::instance(), kDeviceId); }

int SettingsTest::apiRequests(const QString& pathPrefix) const {
    int n = 0;
    for (const auto& r : server->store().received(QStringLiteral("api"))) n += r.path.startsWith(pathPrefix);
    return n;
}

QStringList SettingsTest::userInfoRequests() const {
    QStringList out;
    for (const auto& r : server->store().received(QStringLiteral("ws"))) {
        if (r.path != QLatin1String("update_user_info")) continue;
        // A message without a "request" string still adds an empty entry, so the list's size stays
        // the number of updates received.
        out << QJsonDocument::fromJson(r.body).object().value(QStringLiteral("request")).toString();
    }
    return out;
}

void SettingsTest::putRow(const QString& table, const QString& userId) {
    ASSERT_TRUE(DBManager::instance().executeSql(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, DbTables::ownerColumn(table)), {userId}));
}

qint64 SettingsTest::rowsOf(const QString& table, const QString& userId) const {
    const db::Rows rows = DBManager::instance().selectSql(
        QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2 = ?").arg(table, DbTables::ownerColumn(table)), {userId});
    // COUNT(*) yields one row even for an empty table, so -1 means the query itself gave nothing,
    // while 0 means no matching rows.
    return rows.isEmpty() ? -1 : rows.first().value(QStringLiteral("n")).toLongLong();
}

}  // namespace test
