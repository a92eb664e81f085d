/*
 * Starts the development server, points the client at it and collects the toasts and bus events
 * that tests look at. SlowDownloadPeer plays a server by hand: answerHead comes first, since it
 * waits for the connection that the pieces are written to, and m_sent then carries the position in
 * the body from sendUntil over to sendRest.
 */
#include "transport_fixture.h"

#include "config/global.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "utils/toast_util.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace test {

// Null when the server did not start or the user was not seeded; the environment is set after
// both, so a failure leaves it untouched.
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
    // The presenter captures this fixture, so TearDown replaces it before the fixture goes away.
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

SlowDownloadPeer::SlowDownloadPeer(QByteArray body) : m_body(std::move(body)) {
    QObject::connect(&m_host, &QTcpServer::newConnection, &m_host, [this] { m_peer = m_host.nextPendingConnection(); });
    m_listening = m_host.listen(QHostAddress::LocalHost, 0);
}

bool SlowDownloadPeer::answerHead() {
    if (!waitUntil([this] { return m_peer && m_peer->bytesAvailable() > 0; })) return false;
    // The length of the whole body is announced at once, so the client can relate each piece to
    // the total.
    m_peer->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n");
    return true;
}

void SlowDownloadPeer::sendPiece() {
    constexpr qsizetype kPiece = 16 * 1024;
    // mid() clips at the end while m_sent grows by a full piece: a body of 40000 bytes goes as
    // 16384, 16384 and 7232, and m_sent ends at 49152. The loops therefore compare with less-than,
    // not equality.
    m_peer->write(m_body.mid(m_sent, kPiece));
    m_sent += kPiece;
}

void SlowDownloadPeer::sendUntil(const std::function<bool()>& reported) {
    // The half is checked before a piece goes, so the last one may pass it: with 100000 bytes
    // sending stops at 65536.
    while (!reported() && m_sent < m_body.size() / 2) {
        sendPiece();
        waitUntil(reported, 20);
    }
}

bool SlowDownloadPeer::sendRest() {
    while (m_sent < m_body.size()) {
        sendPiece();
        // The condition cannot hold, so this is a plain pause of 5 ms.
        waitUntil([] { return false; }, 5);
    }
    if (!waitUntil([this] { return m_peer->bytesToWrite() == 0; })) return false;
    waitUntil([] { return false; }, 300);
    return true;
}

QList<QJsonObject> TransportTest::bodies(const QString& event) const {
    QList<QJsonObject> out;
    for (const auto& r : server->store().received("ws")) {
        if (r.method != "FRAME" || r.path != event) continue;
        const QJsonObject frame = QJsonDocument::fromJson(r.body).object();
        // The frame carries its request as a string of JSON, hence the second parse. One that does
        // not parse still adds an empty object, so positions match the frames.
        out << QJsonDocument::fromJson(frame.value("request").toString().toUtf8()).object();
    }
    return out;
}

}  // namespace test
