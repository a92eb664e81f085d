/*
 * Keeps one WebSocket channel alive, matches replies to requests by id, and passes pushes and
 * state notices to lasting listeners. A repeating timer drives it: each tick reconnects if needed,
 * expires at most one overdue request and pings an open channel. An open socket is not yet
 * connected; a reply with code 200 makes it so, and only then does sendMessage send. Incoming
 * frames enter at onData, which handles codes 401 and 100 itself and leaves the rest to
 * handleCallback. m_replies and m_pending hold the same request ids and must be filled and emptied
 * together.
 */
#include "socket/socket_manager_util.h"

#include "config/global.h"
#include "http/token_transport.h"
#include "socket/request_ids.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/log_utils.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QWebSocket>
#include <stdexcept>

// These texts serve both as the event of a local notice and as the start of a listener key, so
// addIssueSubscribe and handleCallback must both take them from here.
QString SocketIssueStatuses::name(SocketIssueStatus status) {
    switch (status) {
    case SocketIssueStatus::socketConnected: return QStringLiteral("socketConnected");
    case SocketIssueStatus::socketClosed: return QStringLiteral("socketClosed");
    case SocketIssueStatus::userLogout: return QStringLiteral("userLogout");
    case SocketIssueStatus::codeFun: return QStringLiteral("codeFun");
    }
    return QString();
}

bool SocketIssueStatuses::isName(const QString& text) {
    for (auto s : {SocketIssueStatus::socketConnected, SocketIssueStatus::socketClosed, SocketIssueStatus::userLogout,
                   SocketIssueStatus::codeFun}) {
        if (name(s) == text) return true;
    }
    return false;
}

namespace {
const QString kPing = QStringLiteral("ping");

QString statusName(SocketStatus s) {
    switch (s) {
    case SocketStatus::socketStatusConnected: return QStringLiteral("socketStatusConnected");
    case SocketStatus::socketStatusFailed: return QStringLiteral("socketStatusFailed");
    case SocketStatus::socketStatusClosed: return QStringLiteral("socketStatusClosed");
    }
    return QString();
}

QString describe(const SendResponseModel& m) {
    return QStringLiteral("event=%1 id=%2 code=%3")
        .arg(m.event, m.requestId, m.code ? QString::number(*m.code) : QStringLiteral("none"));
}
}  // namespace

// A key already present keeps its place in the order and only gets the new value. The index stores
// positions within m_items, so that container must keep positions valid while other items come and
// go.
template <typename V>
void SocketManagerUtil::Ordered<V>::put(const QString& k, V v) {
    if (auto it = m_index.find(k); it != m_index.end()) {
        (*it)->second = std::move(v);
        return;
    }
    m_items.emplace_back(k, std::move(v));
    m_index.insert(k, std::prev(m_items.end()));
}

// The key may be a reference into the very item being erased, as it is when sweep calls this, so k
// is not read again after the lookup.
template <typename V>
std::optional<V> SocketManagerUtil::Ordered<V>::take(const QString& k) {
    auto it = m_index.find(k);
    if (it == m_index.end()) return std::nullopt;
    V v = std::move((*it)->second);
    m_items.erase(*it);
    m_index.erase(it);
    return v;
}

// The pointer leads into the stored item and is good only until that item is removed or replaced,
// which is why callers copy a callback before running it.
template <typename V>
const V* SocketManagerUtil::Ordered<V>::find(const QString& k) const {
    auto it = m_index.constFind(k);
    return it == m_index.constEnd() ? nullptr : &(*it)->second;
}

SocketManagerUtil& SocketManagerUtil::instance() {
    // Held by a plain pointer and not deleted, so no destructor runs for it during static teardown
    // at exit.
    static SocketManagerUtil* util = new SocketManagerUtil();
    return *util;
}

SocketManagerUtil::SocketManagerUtil(QObject* parent) : QObject(parent) {}

SocketManagerUtil::~SocketManagerUtil() {
    if (m_channel) {
        // Signals are cut first, so that abort() cannot call back into an object that is being
        // destroyed.
        m_channel->disconnect(this);
        m_channel->abort();
        delete m_channel;
    }
}

bool SocketManagerUtil::isChannelOpen() const {
    // Tells the state of the socket itself, which can be open while m_status is not yet connected.
    return m_channel && m_channel->state() == QAbstractSocket::ConnectedState;
}

QString SocketManagerUtil::noTokenText() { return QStringLiteral("error： token not null or empty！"); }

SocketManagerUtil::Callback SocketManagerUtil::guardedCallback(QObject* context, Callback callback) {
    if (!context) return callback;
    return guarded<const SendResponseModel&>(context, std::move(callback));
}

void SocketManagerUtil::init(const QString& deviceId, const QString& socketHost, std::function<QString()> tokenCall) {
    m_deviceId = deviceId;
    m_socketHost = socketHost;
    m_tokenCall = std::move(tokenCall);
    // The host, device id and token source must be set by now, since connect() reads them at once.
    checkTimerOrCreate();
    connect();
}

void SocketManagerUtil::checkTimerOrCreate() {
    // A running timer is kept, so the repeated calls from connect() do not push the next tick
    // back.
    if (m_timer && m_timer->isActive()) return;
    m_timer = Clock::instance().createTimer(this);
    m_timer->setCallback([this] {
        ++m_tickCount;
        heartbeat(true);
    });
    m_timer->start(m_intervals.heartbeatMs);
}

QString SocketManagerUtil::connect(const QString& socketHost, const QString& token) {
    checkTimerOrCreate();
    if (!socketHost.isEmpty()) {
        // Must come before the token is stored: closeSocket clears m_token and would wipe the one
        // just passed in.
        closeSocket();
        m_socketHost = socketHost;
    }
    if (!token.isEmpty()) m_token = token;
    // A stored token wins; without one the token source is asked on each attempt, so a token that
    // appears later is picked up by a tick.
    QString use = m_token.isEmpty() && m_tokenCall ? m_tokenCall() : m_token;
    // A token the server refused is not offered again; a new one is.
    if (!use.isEmpty() && use == m_rejectedToken) use.clear();
    if (use.isEmpty()) {
        setStatus(SocketStatus::socketStatusClosed);
        return noTokenText();
    }
    m_rejectedToken.clear();
    LogUtils::registerSecret(use);
    // The results differ: "success" when connected, an empty text while a channel is opening or
    // waiting for its first reply, and noTokenText() without a usable token.
    if (m_status == SocketStatus::socketStatusConnected) return QStringLiteral("success");
    // One attempt at a time; an open channel waits for its first ping reply
    // unless its pings have gone unanswered.
    if (m_opening) return QString();
    if (m_channel && m_channel->state() == QAbstractSocket::ConnectedState && !m_channelStale) return QString();
    openChannel(use);
    return QString();
}

void SocketManagerUtil::openChannel(const QString& token) {
    // The old channel goes first, with its signals and pings, so nothing from it can be taken for
    // news of the new one.
    dropChannel();
    const QUrl address(m_socketHost);
    if (!TokenTransport::allows(address)) {
        // Told once per address: every tick comes back here.
        if (m_refusedHost != m_socketHost) LogUtils::e(TokenTransport::refusal(QStringLiteral("socket"), address));
        m_refusedHost = m_socketHost;
        setStatus(SocketStatus::socketStatusClosed);
        return;
    }
    // Forgotten once an address is allowed, so a later refusal of the same address is logged
    // again.
    m_refusedHost.clear();
    QNetworkRequest request{address};
    request.setRawHeader("token", token.toUtf8());
    request.setRawHeader("Source", "windows");
    // A null value would make setRawHeader leave the header out; the empty text keeps it in the
    // request.
    request.setRawHeader("Device-Id", m_deviceId.isNull() ? QByteArray("") : m_deviceId.toUtf8());
    request.setRawHeader("Version", Global::appVersion.isNull() ? QByteArray("") : Global::appVersion.toUtf8());
    auto* channel = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // A larger message is refused as its header arrives; the channel then
    // closes with "too much data" (onDone) rather than fill memory.
    channel->setMaxAllowedIncomingFrameSize(quint64(m_maxMessageBytes));
    channel->setMaxAllowedIncomingMessageSize(quint64(m_maxMessageBytes));
    QObject::connect(channel, &QWebSocket::connected, this, &SocketManagerUtil::onOpened);
    QObject::connect(channel, &QWebSocket::textMessageReceived, this, &SocketManagerUtil::onData);
    QObject::connect(channel, &QWebSocket::binaryMessageReceived, this,
                     [this](const QByteArray& bytes) { onData(QString::fromUtf8(bytes)); });
    QObject::connect(channel, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &SocketManagerUtil::onError);
    QObject::connect(channel, &QWebSocket::disconnected, this, &SocketManagerUtil::onDone);
    m_channel = channel;
    // Kept apart from m_token, which is empty when the token came from the token source;
    // resetOn401 needs to know which token this channel used.
    m_channelToken = token;
    m_channelStale = false;
    m_opening = true;
    m_openTimer = Clock::instance().createTimer(this);
    m_openTimer->setSingleShot(true);
    // Without this limit an attempt that never finishes would leave m_opening set, and connect()
    // would start no other.
    m_openTimer->setCallback([this] {
        LogUtils::e(QStringLiteral("socket opening timed out"));
        closeSocket();
    });
    m_openTimer->start(m_intervals.openTimeoutMs);
    // The query is cut from the logged address, as it may carry parameters.
    LogUtils::i(QStringLiteral("socket opening ") + QUrl(m_socketHost).toDisplayString(QUrl::RemoveQuery));
    // Opened last, when the signals and the time limit are in place.
    channel->open(request);
}

void SocketManagerUtil::onOpened() {
    m_opening = false;
    if (m_openTimer) m_openTimer->stop();
    // The state becomes connected with the first successful reply.
    LogUtils::i(QStringLiteral("socket opened"));
}

void SocketManagerUtil::dropChannel() {
    m_opening = false;
    if (m_openTimer) m_openTimer->stop();
    forgetPings();
    if (!m_channel) return;
    QWebSocket* old = m_channel;
    // The member is cleared and the signals cut before close(), so the old channel's end does not
    // come back through onDone. Deletion is deferred because this can run inside one of that
    // socket's own signals.
    m_channel = nullptr;
    old->disconnect(this);
    old->close();
    old->deleteLater();
}

void SocketManagerUtil::forgetPings() {
    // A ping is answered on the channel it went out on; once that channel
    // is gone its answer cannot come, and its time-out is no news of the next one.
    QStringList pings;
    // Ids are gathered first because removing a request inside the loop would erase the item the
    // loop stands on.
    for (const auto& [id, request] : m_pending.items()) {
        if (request.event == kPing) pings << id;
    }
    for (const QString& id : pings) removeRequest(id);
}

void SocketManagerUtil::closeSocket() {
    dropChannel();
    // The next connect() then asks the token source again instead of reusing this token.
    m_token.clear();
    LogUtils::i(QStringLiteral("socket closed"));
    // Comes last, so a listener told of the closing finds the channel already gone and may connect
    // again.
    setStatus(SocketStatus::socketStatusClosed);
}

void SocketManagerUtil::onError() {
    if (!m_channel) return;
    // The error text is read before closeSocket lets go of the channel.
    LogUtils::e(QStringLiteral("socket error: ") + m_channel->errorString());
    closeSocket();
}

void SocketManagerUtil::onDone() {
    // The channel ended: it is gone at once, so a send answers -1 right
    // away and the next tick opens a new one.
    if (m_channel && m_channel->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        // The limit is shown in the larger unit only when it divides evenly: 2097152 reads "2
        // MiB", 1500000 reads "1500000 bytes".
        LogUtils::e(QStringLiteral("socket message over the %1 limit refused; the channel is closed")
                        .arg(m_maxMessageBytes % (1024 * 1024) == 0
                                 ? QStringLiteral("%1 MiB").arg(m_maxMessageBytes / (1024 * 1024))
                                 : QStringLiteral("%1 bytes").arg(m_maxMessageBytes)));
    } else {
        LogUtils::i(QStringLiteral("socket ended by the server"));
    }
    // Unlike closeSocket this keeps m_token, so the next tick can reconnect with the same one.
    dropChannel();
    if (m_status == SocketStatus::socketStatusConnected) setStatus(SocketStatus::socketStatusFailed);
    // Without reconnecting and with the channel gone, this only sweeps for an overdue request; no
    // ping goes out.
    heartbeat(false);
}

void SocketManagerUtil::setStatus(SocketStatus status) {
    if (status == m_status) return;
    const SocketStatus old = m_status;
    // Set before the notices, so a listener that asks for the state or sends from its callback
    // meets the new one.
    m_status = status;
    LogUtils::i(QStringLiteral("socket state ") + statusName(status));
    // Leaving connected, whether for failed or closed, gives one socketClosed notice. A change
    // between failed and closed is only logged.
    if (old == SocketStatus::socketStatusConnected) {
        handleCallback(SendResponseModel::socketConnected(SocketIssueStatuses::name(SocketIssueStatus::socketClosed)));
    } else if (status == SocketStatus::socketStatusConnected) {
        handleCallback(SendResponseModel::socketConnected(SocketIssueStatuses::name(SocketIssueStatus::socketConnected)));
    }
}

void SocketManagerUtil::sendMessage(SendRequestModel model, QObject* context, Callback callback) {
    callback = guardedCallback(context, std::move(callback));
    // Nothing is queued: the callback gets code -1 before this call returns, so callers must be
    // ready for an answer that comes at once.
    if (!m_channel || m_status != SocketStatus::socketStatusConnected) {
        callback(SendResponseModel::socketNotConnect(model));
        return;
    }
    // Registered before the write, so the reply finds its callback waiting.
    addSingleSubscribe(model, std::move(callback));
    write(model);
}

// A frame that cannot be written is not reported to the caller here; its request stays pending
// until sweep answers it with -2.
void SocketManagerUtil::write(const SendRequestModel& model) {
    if (!m_channel || m_channel->state() != QAbstractSocket::ConnectedState) return;
    const QByteArray frame = model.toJson();
    if (m_channel->sendTextMessage(QString::fromUtf8(frame)) <= 0) {
        LogUtils::e(QStringLiteral("socket write failed: event=%1 id=%2").arg(model.event, model.requestId));
    }
}

void SocketManagerUtil::addSingleSubscribe(SendRequestModel model, Callback callback) {
    // handleCallback does not match empty ids, so a request without one could never get its reply.
    if (model.requestId.isEmpty()) throw std::invalid_argument("requestId cannot be empty or null");
    // Stamped again here, so the time-out counts from registration and not from when the model was
    // built.
    model.createTime();
    // The id is copied out because the model is moved away two lines further down.
    const QString id = model.requestId;
    m_replies.put(id, std::move(callback));
    m_pending.put(id, std::move(model));
}

void SocketManagerUtil::addPermanentSubscribe(const QString& key, QObject* context, Callback callback) {
    // One listener per key: registering the same key again replaces the callback but keeps its
    // place in the order.
    m_listeners.put(key, guardedCallback(context, std::move(callback)));
}

void SocketManagerUtil::addIssueSubscribe(SocketIssueStatus status, const QString& key, QObject* context,
                                          Callback callback) {
    // socketClosed with key "home" is stored as "socketClosedhome", and handleCallback finds it by
    // that beginning. Removing it takes the joined text. Only codeFun with an empty key gives the
    // listener that sees every message reaching handleCallback.
    m_listeners.put(SocketIssueStatuses::name(status) + key, guardedCallback(context, std::move(callback)));
}

void SocketManagerUtil::removeSubscribe(const QString& key) {
    m_listeners.take(key);
    // A pending request whose id equals the key is dropped too, without its callback being called.
    removeRequest(key);
}

void SocketManagerUtil::removeRequest(const QString& id) {
    m_replies.take(id);
    m_pending.take(id);
}

void SocketManagerUtil::onData(const QString& text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    // Holds the reason for a parse failure or a non-object; fromJson overwrites it when a field is
    // of the wrong kind.
    QString why = err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("not an object");
    std::optional<SendResponseModel> model;
    if (doc.isObject()) model = SendResponseModel::fromJson(doc.object(), &why);
    if (!model) {
        LogUtils::e(QStringLiteral("socket phone receive error ===>>> ") + why);
        return;
    }
    if (lcApp().isInfoEnabled()) LogUtils::i(QStringLiteral("socket receive ") + describe(*model));
    // Tested before anything else, so a 401 ends the session for all waiting callers even when it
    // carries the id of a single request.
    if (model->code == 401) return resetOn401(*model);
    // A push goes by event alone: a request id in it completes no pending request, the codeFun
    // listener is not told, and without a listener it is dropped.
    if (model->code == 100) {
        if (const Callback* cb = m_listeners.find(model->event)) {
            // Runs a copy, since the callback may remove or replace its own listener while it is
            // running.
            const Callback copy = *cb;
            copy(*model);
        }
        return;
    }
    handleCallback(*model);
}

void SocketManagerUtil::resetOn401(const SendResponseModel& model) {
    // Snapshot first, so that a callback that registers again or sends
    // cannot be answered twice or lost; the refused token is not retried.
    std::vector<Callback> everyone;
    for (const auto& [key, cb] : m_replies.items()) everyone.push_back(cb);
    for (const auto& [key, cb] : m_listeners.items()) everyone.push_back(cb);
    m_replies.clear();
    m_listeners.clear();
    m_pending.clear();
    // connect() refuses this token until a different one is offered, which stops the ticks from
    // repeating a login that was turned down.
    m_rejectedToken = m_channelToken;
    // The listeners are already cleared, so the socketClosed notice reaches nobody and each
    // callback hears only the 401 below.
    closeSocket();
    const SendResponseModel failure = SendResponseModel::socketFailure(401, model.message);
    for (const Callback& cb : everyone) cb(failure);
}

void SocketManagerUtil::handleCallback(const SendResponseModel& model) {
    const QString codeFun = SocketIssueStatuses::name(SocketIssueStatus::codeFun);
    // This listener comes first and does not use the message up; the normal delivery still
    // follows.
    if (const Callback* cb = m_listeners.find(codeFun)) {
        const Callback copy = *cb;
        copy(model);
    }
    // A reply is looked up among the requests only: a request id that equals
    // an event name never takes that event's listener away.
    if (!model.requestId.isEmpty() && m_replies.contains(model.requestId)) {
        // Taken out before the call, so a second frame with the same id is not answered twice and
        // the callback may register that id anew.
        const Callback cb = *m_replies.take(model.requestId);
        m_pending.take(model.requestId);
        cb(model);
        return;
    }
    if (!model.event.isEmpty() && m_listeners.contains(model.event)) {
        const Callback copy = *m_listeners.find(model.event);
        copy(model);
        return;
    }
    if (SocketIssueStatuses::isName(model.event)) {
        // Gathered first because a callback may add or remove listeners, which would disturb a
        // loop over them.
        std::vector<Callback> listeners;
        for (const auto& [key, cb] : m_listeners.items()) {
            // Matches by beginning, so the event "socketClosed" reaches both "socketClosedhome"
            // and "socketClosedlist".
            if (key.startsWith(model.event)) listeners.push_back(cb);
        }
        for (const Callback& cb : listeners) cb(model);
        return;
    }
    // Reached by a success frame that no request or listener claimed; it also proves that the
    // channel answers. Waiting pings are dropped, so that a late time-out cannot mark this channel
    // as failed.
    if (model.code == 200 && m_status != SocketStatus::socketStatusConnected) {
        forgetPings();
        setStatus(SocketStatus::socketStatusConnected);
    }
}

void SocketManagerUtil::heartbeat(bool reconnect) {
    if (reconnect) connect();
    sweep(Clock::instance().nowMs());
    // A ping asks whether this channel answers: with none open (down, or
    // still opening) there is nobody to ask, and an unsent ping running out
    // would fail the channel the next tick opens.
    if (!isChannelOpen()) return;
    // Stamp 1700000000000 on tick 3 gives the id "17000000000003".
    const QString id = QString::number(RequestIds::nextMillis()) + QString::number(m_timer ? m_tickCount : 0);
    SendRequestModel ping(id, kPing, QString());
    // Pings use the same reply and time-out path as other requests; the 200 that answers one is
    // what first makes the state connected.
    addSingleSubscribe(ping, [this](const SendResponseModel& r) { heartCallback(r); });
    write(ping);
}

void SocketManagerUtil::heartCallback(const SendResponseModel& reply) {
    if (reply.code == 200 && m_status != SocketStatus::socketStatusConnected) {
        setStatus(SocketStatus::socketStatusConnected);
    } else if (reply.code == -2) {
        // Lets connect() replace a channel that is still open but silent. The state must leave
        // connected as well, because connect() returns "success" before it looks at this mark.
        m_channelStale = true;
        if (m_status == SocketStatus::socketStatusConnected) setStatus(SocketStatus::socketStatusFailed);
    }
}

void SocketManagerUtil::sweep(qint64 nowMs) {
    for (const auto& [id, request] : m_pending.items()) {
        if (request.sendTime == 0) continue;
        const qint64 age = nowMs - request.sendTime;
        // Pings have a limit of their own besides the general one. An age equal to a limit is not
        // yet overdue.
        const bool overdue = (request.event == kPing && age > m_intervals.pingTimeoutMs) || age > m_intervals.replyTimeoutMs;
        if (!overdue) continue;
        // Moves the request out of the map, which ends the life of id and request, so only expired
        // may be used from here and the loop must not go on.
        const SendRequestModel expired = *m_pending.take(id);
        if (std::optional<Callback> cb = m_replies.take(expired.requestId)) {
            LogUtils::i(QStringLiteral("socket request timed out: event=%1 id=%2").arg(expired.event, expired.requestId));
            (*cb)(SendResponseModel::socketTimeoutCall(expired));
        }
        return;  // at most one per sweep
    }
}
