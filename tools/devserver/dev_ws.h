#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebSocketServer>
#include <functional>
#include <optional>
#include <utility>

class DevStore;
class QWebSocket;

// A scripted misbehaviour of the WebSocket side for frames of one event
// (every event when empty), for `remaining` frames (-1: until cleared).
struct DevWsFault {
    QString event;
    int remaining = -1;
    bool neverReply = false;
    int delayMs = 0;
    std::optional<int> code;   // answer this code instead of the event's own
    QString message;
    QByteArray raw;            // send this text instead of a reply
    // Refused: the frame changes nothing and is answered `code` (500 unless
    // given). Reply lost: the change is made and pushed to the user's other
    // connections, but the sender hears nothing, as when the channel fails
    // between the two.
    bool refuse = false;
    bool dropReply = false;
    // The reply reaches the sender twice, as a retransmitting proxy may send it.
    bool replyTwice = false;
    // The change is made and answered, but its push to the user's other
    // connections is lost (or arrives twice) while their channels stay up.
    bool pushLost = false;
    bool pushTwice = false;
};

// The WebSocket channel of the development server: checks the handshake's
// token, answers pings and "subscribe", replies by request id and pushes
// code-100 frames to a user's connections.
class DevWs : public QObject {
    Q_OBJECT
public:
    // What an event handler answers: "code", "message" and "content"; and,
    // for a change whose push to the user's other connections is not the
    // request itself, "push_event" and "push_content" (kept out of the reply).
    using EventHandler = std::function<QJsonObject(const QString& userId, const QJsonObject& frame)>;

    DevWs(DevStore& store, QObject* parent = nullptr);
    ~DevWs() override;
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    QString url() const;

    void setEventHandler(const QString& event, EventHandler handler);
    void addFault(const DevWsFault& fault) { m_faults.append(fault); }
    void clearFaults() { m_faults.clear(); }

    // Sends a push (code 100) to every connection of the user but `except`.
    void push(const QString& userId, const QString& event, const QString& content, QWebSocket* except = nullptr);
    // A push that answers a request later: its request id and any code.
    void pushResult(const QString& userId, const QString& event, const QString& requestId, int code,
                    const QString& message, const QString& content);
    void sendRaw(const QByteArray& text);
    // Closes every connection abruptly, as a server that went away.
    void dropAll();
    // While set, new connections are accepted and at once aborted.
    void setRefuse(bool refuse) { m_refuse = refuse; }

    // A reply a fault held back (not sent, lost, or delayed on the clock): the
    // sender's device and the frame's request id. A test that drives client
    // programs tells the sender, so that it stops waiting for an answer no
    // real time will bring before the clock moves.
    struct HeldReply {
        QString deviceId;
        QString requestId;
    };
    QList<HeldReply> takeHeldReplies() { return std::exchange(m_held, {}); }

    // A change the server made (answered 200 by an event handler, whatever
    // a fault then answered the sender): who
    // sent it and the request it came from, told as it is made, so that a
    // test can trace every stored value back to the request that wrote it.
    struct Accepted {
        QString userId;
        QString deviceId;
        QString event;
        QString requestId;
        QJsonObject request;
        int pushes = 0;  // pushes sent to the user's other connections (0 or 2 under a fault)
        int answered = 200;  // the code the sender was answered (a fault may answer a made change otherwise)
    };
    void setAcceptedListener(std::function<void(const Accepted&)> listener) { m_onAccepted = std::move(listener); }

    int handshakes() const { return m_handshakes; }
    // Channels opened (signed in) by that device so far.
    int connectionsOpened(const QString& deviceId) const { return m_opened.value(deviceId); }
    int connectionCount() const { return int(m_connections.size()); }

private:
    struct Connection {
        QString userId;
        QString deviceId;
        bool subscribed = false;
    };
    void onNewConnection();
    void onText(QWebSocket* socket, const QString& text);
    std::optional<DevWsFault> takeFault(const QString& event);

    DevStore& m_store;
    QWebSocketServer m_server;
    QHash<QWebSocket*, Connection> m_connections;
    QList<QPointer<QWebSocket>> m_accepted;
    QHash<QString, EventHandler> m_handlers;
    QList<DevWsFault> m_faults;
    QList<HeldReply> m_held;
    std::function<void(const Accepted&)> m_onAccepted;
    bool m_refuse = false;
    int m_handshakes = 0;
    QHash<QString, int> m_opened;  // by device id
};
