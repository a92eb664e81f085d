#pragma once

#include "dev_server.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

namespace test {

// The one user every server fixture seeds.
inline constexpr const char* kServerUserId = "user-1";
inline constexpr const char* kServerUserToken = "token-of-user-1";

// Starts a development server on loopback with that user and points the
// client's hosts (the settings' environment variables) at it.
std::unique_ptr<DevServer> startServerForClient();

// A loopback HTTP server that answers one download by hand, a piece at a
// time, so that a test can act while the transfer runs: the client's
// progress reports come between the pieces.
class SlowDownloadPeer {
public:
    explicit SlowDownloadPeer(QByteArray body);
    bool listening() const { return m_listening; }
    quint16 port() const { return m_host.serverPort(); }
    // Waits for the client's request and sends the reply's head; false when
    // no request came.
    bool answerHead();
    // Sends pieces of the body until `reported` holds or half of it went
    // (Qt reports progress at most every 150 ms).
    void sendUntil(const std::function<bool()>& reported);
    // Sends the rest, slowly enough for Qt to report it, and waits until all
    // of it left; then 300 ms more for any late report. False when it did not leave.
    bool sendRest();

private:
    void sendPiece();

    QTcpServer m_host;
    bool m_listening = false;
    QPointer<QTcpSocket> m_peer;
    QByteArray m_body;
    qsizetype m_sent = 0;
};

// A development server on loopback with one signed-in user, the client's
// hosts pointed at it, toasts and bus events collected.
class TransportTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the server does to the next frame of an event, once.
    enum class NextFrame {
        refused,     // answered 500, nothing changed
        unanswered,  // nothing changed and no reply, as when the answer never comes
    };
    void faultNextFrame(const QString& event, NextFrame fault);
    // The request bodies of the event's frames the server received, in order.
    QList<QJsonObject> bodies(const QString& event) const;

    static constexpr const char* kUserId = kServerUserId;
    static constexpr const char* kToken = kServerUserToken;
    static constexpr const char* kDeviceId = "device-0001";

    std::unique_ptr<DevServer> server;
    QStringList toasts;           // "error:<text>" and the like
    int tokenInvalidCount = 0;
    QList<QVariant> versionNotices;
    QObject owner;                // context of callbacks in a test
};

}  // namespace test
