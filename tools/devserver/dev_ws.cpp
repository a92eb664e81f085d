/*
 * Runs a loopback WebSocket endpoint around a table of signed-in sockets. A new connection, unless
 * refused outright, is journalled, checked for its headers and token, and only then entered in the
 * table and wired to onText. There a frame meets at most one scripted fault, then its event
 * handler, the pushes to the user's other connections, the accepted listener and finally the
 * reply, so a fault can spoil a later stage while the earlier ones stand. Pushes find their
 * recipients in the table by user id.
 */
#include "dev_ws.h"

#include "dev_store.h"
#include "push_fanout.h"
#include "utils/clock.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QWebSocket>

namespace {
QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
}  // namespace

DevWs::DevWs(DevStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_server(QStringLiteral("parvok-devserver"), QWebSocketServer::NonSecureMode) {
    connect(&m_server, &QWebSocketServer::newConnection, this, &DevWs::onNewConnection);
}

DevWs::~DevWs() {
    // The sockets die with the server listener, after this object's state.
    for (const QPointer<QWebSocket>& s : m_accepted) {
        if (!s) continue;
        // Disconnected first, because deleting an open socket can emit disconnected, and the
        // lambda would then work on a socket that is already being destroyed.
        s->disconnect(this);
        delete s.data();
    }
}

// Port 0 lets the system pick a free port, so url() is meaningful only after this has succeeded.
bool DevWs::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

QString DevWs::url() const { return QStringLiteral("ws://127.0.0.1:%1/ws").arg(port()); }

void DevWs::setEventHandler(const QString& event, EventHandler handler) { m_handlers.insert(event, std::move(handler)); }

void DevWs::onNewConnection() {
    while (QWebSocket* socket = m_server.nextPendingConnection()) {
        ++m_handshakes;
        // An entry turns null once its socket is deleted; pruning here keeps the list from growing
        // with every reconnect.
        m_accepted.removeAll(nullptr);
        m_accepted.append(socket);
        if (m_refuse) {
            socket->abort();
            // Freed by hand, since the disconnected handler that frees the other sockets is not
            // connected yet.
            socket->deleteLater();
            continue;
        }
        const QNetworkRequest req = socket->request();
        QJsonObject headers;
        for (const QByteArray& name : req.rawHeaderList()) {
            headers.insert(QString::fromLatin1(name), QString::fromUtf8(req.rawHeader(name)));
        }
        m_store.record({QStringLiteral("ws"), QStringLiteral("HANDSHAKE"), req.url().path(), headers, {}});
        // Connected before the checks so that sockets turned away below are freed too; removing
        // one that never entered the table does nothing.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        // The handshake carries the client's headers; without them the
        // channel is refused as a policy violation, not as a sign-in failure.
        if (!req.hasRawHeader("token") || !req.hasRawHeader("Source") || !req.hasRawHeader("Device-Id") ||
            !req.hasRawHeader("Version")) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("missing headers"));
            continue;
        }
        QString userId;
        const QString token = QString::fromUtf8(req.rawHeader("token"));
        if (m_store.tokenState(token, &userId) != DevStore::TokenState::valid) {
            socket->sendTextMessage(QString::fromUtf8(
                compact({{"code", 401}, {"message", QStringLiteral("登录已失效")}, {"event", QJsonValue::Null},
                         {"request_id", QJsonValue::Null}, {"content", QJsonValue::Null}})));
            socket->close();
            continue;
        }
        // From here the socket counts as signed in and can receive pushes. Its text handler is
        // connected only now, so frames from a socket that was turned away are not processed.
        m_connections.insert(socket, {userId, QString::fromUtf8(req.rawHeader("Device-Id")), false});
        ++m_opened[QString::fromUtf8(req.rawHeader("Device-Id"))];
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onText(socket, text); });
    }
}

// The first matching fault in the order added wins. With remaining = 2 it serves two frames and is
// removed on the second, which is why a copy is returned; -1 is not counted down and stays until
// cleared.
std::optional<DevWsFault> DevWs::takeFault(const QString& event) {
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        DevWsFault& f = m_faults[i];
        if (!f.event.isEmpty() && f.event != event) continue;
        DevWsFault copy = f;
        if (f.remaining > 0 && --f.remaining == 0) m_faults.removeAt(i);
        return copy;
    }
    return std::nullopt;
}

void DevWs::onText(QWebSocket* socket, const QString& text) {
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = frame.value(QStringLiteral("event")).toString();
    m_store.record({QStringLiteral("ws"), QStringLiteral("FRAME"), event, {}, text.toUtf8()});
    // Text that is not a JSON object, or is an empty one, is journalled but gets no reply and uses
    // up no fault.
    if (frame.isEmpty()) return;

    const std::optional<DevWsFault> fault = takeFault(event);
    // Refusal takes precedence over a lost or delayed reply: it is answered at once below, so
    // nothing is held back for it.
    if (fault && (fault->neverReply || (!fault->refuse && (fault->dropReply || fault->delayMs > 0))))
        m_held.append({m_connections.value(socket).deviceId, frame.value(QStringLiteral("request_id")).toString()});
    // Leaves before the handler runs, so nothing changes in this case, unlike dropReply, which
    // returns only after the change and its pushes.
    if (fault && fault->neverReply) return;
    QJsonObject reply{{"request_id", frame.value(QStringLiteral("request_id"))}, {"event", event},
                      {"code", 200}, {"message", QStringLiteral("success")}, {"content", QJsonValue::Null}};
    if (fault && fault->refuse) {
        reply.insert(QStringLiteral("code"), fault->code.value_or(500));
        reply.insert(QStringLiteral("message"), fault->message);
        socket->sendTextMessage(QString::fromUtf8(compact(reply)));
        return;
    }
    const auto handler = m_handlers.constFind(event);
    std::optional<QString> pushEvent = PushFanout::pushEventFor(event);
    QString pushContent = frame.value(QStringLiteral("request")).toString();
    if (event == QLatin1String("subscribe")) {
        m_connections[socket].subscribed = true;
    } else if (handler != m_handlers.constEnd()) {
        // The handler's fields overwrite the default reply. Its push fields are taken out first,
        // so the sender does not see them.
        QJsonObject result = (*handler)(m_connections.value(socket).userId, frame);
        if (result.contains(QStringLiteral("push_event"))) {
            pushEvent = result.take(QStringLiteral("push_event")).toString();
            pushContent = result.take(QStringLiteral("push_content")).toString();
        }
        for (auto it = result.begin(); it != result.end(); ++it) reply.insert(it.key(), it.value());
    }
    // Settled before a fault can replace the code: a change answered 500 by a fault still counts
    // as made. Events without a handler, such as a plain ping, are answered 200 but count as no
    // change.
    const bool made = handler != m_handlers.constEnd() && reply.value(QStringLiteral("code")).toInt() == 200;
    if (fault && fault->code) {
        reply.insert(QStringLiteral("code"), *fault->code);
        reply.insert(QStringLiteral("message"), fault->message);
    }
    const int answered = reply.value(QStringLiteral("code")).toInt();
    if (made) {
        const Connection& from = m_connections.value(socket);
        // A change the server accepted reaches the user's other connections;
        // one made but answered otherwise is pushed to nobody.
        const int pushes = answered != 200 || !pushEvent || (fault && fault->pushLost) ? 0
                           : fault && fault->pushTwice                                ? 2
                                                                                       : 1;
        // Each round goes to all the user's other connections: with two of them and pushTwice set,
        // four frames are sent. If pushLost is set as well, it wins and none go out.
        for (int i = 0; i < pushes; ++i) push(from.userId, *pushEvent, pushContent, socket);
        // Told also when the sender hears a failure: the change is in the
        // store, and a listener tracing values back to requests must not
        // credit it to the next request it is told of.
        if (m_onAccepted) {
            // The request may arrive as a JSON object or as a string holding JSON text; the
            // listener gets an object either way.
            const QJsonValue r = frame.value(QStringLiteral("request"));
            m_onAccepted({from.userId, from.deviceId, event, frame.value(QStringLiteral("request_id")).toString(),
                          r.isObject() ? r.toObject() : QJsonDocument::fromJson(r.toString().toUtf8()).object(),
                          pushes, answered});
        }
    }
    if (fault && fault->dropReply) return;
    // Raw text replaces only what the sender reads; the pushes and the listener have already had
    // the real outcome.
    const QByteArray out = fault && !fault->raw.isEmpty() ? fault->raw : compact(reply);
    const int replies = fault && fault->replyTwice ? 2 : 1;
    if (fault && fault->delayMs > 0) {
        // The socket may be gone when the delay ends, or go between two replies, so the guard is
        // tested before each send.
        QPointer<QWebSocket> guard(socket);
        AppTimer::singleShot(fault->delayMs, socket, [guard, out, replies] {
            for (int i = 0; guard && i < replies; ++i) guard->sendTextMessage(QString::fromUtf8(out));
        });
        return;
    }
    for (int i = 0; i < replies; ++i) socket->sendTextMessage(QString::fromUtf8(out));
}

// Only the given socket is skipped, not its device: a second connection from the same device still
// gets the push.
void DevWs::push(const QString& userId, const QString& event, const QString& content, QWebSocket* except) {
    const QByteArray out = compact({{"request_id", QString()}, {"event", event}, {"code", 100},
                                    {"message", QString::number(Clock::instance().nowSeconds())}, {"content", content}});
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it.key() != except && it.value().userId == userId) it.key()->sendTextMessage(QString::fromUtf8(out));
    }
}

// Unlike push, this skips no connection, so the one that made the request receives the result as
// well.
void DevWs::pushResult(const QString& userId, const QString& event, const QString& requestId, int code,
                       const QString& message, const QString& content) {
    const QByteArray out = compact({{"request_id", requestId}, {"event", event}, {"code", code}, {"message", message},
                                    {"content", content}});
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it.value().userId == userId) it.key()->sendTextMessage(QString::fromUtf8(out));
    }
}

void DevWs::sendRaw(const QByteArray& text) {
    for (QWebSocket* s : m_connections.keys()) s->sendTextMessage(QString::fromUtf8(text));
}

void DevWs::dropAll() {
    // The table is copied and emptied first, because abort can emit disconnected, whose handler
    // removes entries from the same table while the loop runs. That handler still frees each
    // socket.
    const QList<QWebSocket*> sockets = m_connections.keys();
    m_connections.clear();
    for (QWebSocket* s : sockets) s->abort();
}
