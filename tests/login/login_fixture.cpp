/*
 * Runs the real sign-in controller against a development server in the same process. SetUp()
 * routes toasts, codes and reporting through process-wide hooks into the fixture, and TearDown()
 * takes them out before the members they refer to are gone. Requests are counted from the server's
 * records, so a test that expects none first calls settle() to let a stray one arrive. Replies
 * come through the event loop, which is why the helpers wait on the controller's flags.
 */
#include "login_fixture.h"

#include "config/global.h"
#include "config/user_info_manager.h"
#include "db/db_manager.h"
#include "http/dio_manager.h"
#include "platform/app_shutdown.h"
#include "point/send_point_manager.h"
#include "utils/app_storage_util.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace test {

namespace {
QString kindName(ToastUtil::Kind kind) {
    switch (kind) {
    case ToastUtil::Kind::success: return QStringLiteral("success");
    case ToastUtil::Kind::error: return QStringLiteral("error");
    case ToastUtil::Kind::warning: return QStringLiteral("warning");
    case ToastUtil::Kind::info: return QStringLiteral("info");
    }
    // Reached just for a value outside the four kinds. The switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return QString();
}
}  // namespace

void LoginTest::SetUp() {
    DataRootTest::SetUp();
    Global::appVersion = QStringLiteral("1.0.0");
    clock = std::make_unique<ScopedManualClock>();
    server = startServerForClient();
    // A failure returns from here; the test body is then skipped, but TearDown() still runs and
    // must cope with a null server.
    ASSERT_TRUE(server);
    server->signIn().setCodeSink([this](const QString& phone, const QString& code) { sentCodes << phone + ":" + code; });
    // Swallows the reporting requests, so that they do not mix with the traffic a test counts.
    SendPointManager::setHttpGet([](const QString&) {});
    ToastUtil::setPresenter([this](ToastUtil::Kind kind, const QString& text) { toasts << kindName(kind) + ":" + text; });
    isLoginPage = false;
}

void LoginTest::TearDown() {
    // Objects waiting for deleteLater() go first, while the registry, the server and the clock
    // they may use still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ServiceRegistry::clear();
    SendPointManager::setHttpGet(nullptr);
    ToastUtil::setPresenter({});
    DBManager::instance().close();
    UserInfoManager::forgetCache();
    AppShutdown::resetForTest();
    server.reset();
    // Requests the server never answered end with it, before the clock goes.
    waitUntil([] { return DioManager::getInstance().children().isEmpty(); }, 2000);
    // Environment variables belong to the whole process and would carry this server's addresses
    // and the guest account into the next test.
    for (const char* name : {"PARVOK_HTTP_BASE", "PARVOK_WS_URL", "PARVOK_OSS_HOST", "PARVOK_GUEST_PHONE",
                             "PARVOK_GUEST_CODE"})
        qunsetenv(name);
    isLoginPage = false;
    clock.reset();
    DataRootTest::TearDown();
}

LoginPageController* LoginTest::makeController() {
    return LoginPageController::registerInstance([this](const QString& location) { locations << location; });
}

int LoginTest::requests(const QString& path) const {
    // Counts from the start of the test; the record is not emptied between steps.
    int count = 0;
    for (const auto& r : server->store().received(QStringLiteral("api")))
        if (r.path == path) ++count;
    return count;
}

QString LoginTest::requestCode(LoginPageController& controller) {
    controller.getVerificationCode(&owner);
    EXPECT_TRUE(waitUntil([&] { return !controller.isRequestingCode(); }));
    // After a refused request this can be the code of an earlier one, or empty if the server made
    // none.
    return lastCode();
}

QString LoginTest::lastCode(const QString& phone) const { return server->signIn().lastCode(phone).value_or(QString()); }

void LoginTest::settle() {
    // A manager of its own keeps this request out of the client's HTTP layer, whose requests the
    // tests are watching.
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server->httpBase() + QStringLiteral("/__control/received")));
    request.setRawHeader(DevServer::kControlKeyHeader, server->controlKey().toLatin1());
    QNetworkReply* reply = nam.get(request);
    EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
    reply->deleteLater();
}

bool LoginTest::waitForSignIn(const QPointer<LoginPageController>& controller) {
    // The null check comes first because a finished sign-in may have destroyed the controller. The
    // result is false when the wait times out.
    return waitUntil([&] { return !controller || !controller->isSigningIn(); });
}

}  // namespace test
