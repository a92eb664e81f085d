#include "transport_fixture.h"

#include "config/global.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "utils/toast_util.h"

#include <QCoreApplication>

namespace test {

std::unique_ptr<DevServer> startServerForClient() {
    auto server = std::make_unique<DevServer>();
    if (!server->start()) return nullptr;
    if (!server->seedUser({kServerUserId, "13800000000", "ns1", "测试用户", "", 1700000000},
                          kServerUserToken))
        return nullptr;
    qputenv("PARVOK_HTTP_BASE", server->httpBase().toUtf8());
    qputenv("PARVOK_WS_URL", server->wsUrl().toUtf8());
    qputenv("PARVOK_OSS_HOST", server->ossHost().toUtf8());
    return server;
}

void TransportTest::SetUp() {
    DataRootTest::SetUp();
    Global::appVersion = QStringLiteral("1.0.0");
    server = startServerForClient();
    ASSERT_TRUE(server);
    AppStorageUtil::put(QStringLiteral("authToken"), QString::fromLatin1(kToken));
    AppStorageUtil::put(QStringLiteral("WEBSCOKET_ID"), QString::fromLatin1(kDeviceId));
    ToastUtil::setPresenter([this](ToastUtil::Kind kind, const QString& text) {
        toasts << (kind == ToastUtil::Kind::error ? QStringLiteral("error:") : QStringLiteral("other:")) + text;
    });
    EventBus::instance().on(QStringLiteral("tokenInvalid"), &owner, [this](const QVariant&) { ++tokenInvalidCount; });
    EventBus::instance().on(QStringLiteral("httpUpdateVersion"), &owner,
                            [this](const QVariant& v) { versionNotices << v; });
}

void TransportTest::faultNextFrame(const QString& event, NextFrame fault) {
    DevWsFault once;
    once.event = event;
    once.remaining = 1;
    once.refuse = fault == NextFrame::refused;
    once.neverReply = fault == NextFrame::unanswered;
    server->ws().addFault(once);
}

void TransportTest::TearDown() {
    ToastUtil::setPresenter({});
    server.reset();
    for (const char* name : {"PARVOK_HTTP_BASE", "PARVOK_WS_URL", "PARVOK_OSS_HOST"}) qunsetenv(name);
    DataRootTest::TearDown();
}

}  // namespace test
