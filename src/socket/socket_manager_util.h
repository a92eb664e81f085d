#pragma once

#include "socket/send_request_model.h"
#include "socket/send_response_model.h"
#include "socket/socket_status.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <list>
#include <memory>

class AppTimer;
class QWebSocket;

// The one WebSocket channel of the process: it connects with the stored
// token, keeps the channel alive with a heartbeat tick (reconnect when
// needed, expire at most one overdue request, ping), sends requests whose
// reply callback runs exactly once, and hands pushes to listeners by event.
class SocketManagerUtil : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const SendResponseModel&)>;

    static SocketManagerUtil& instance();
    // Tests make their own instances; the process uses instance().
    explicit SocketManagerUtil(QObject* parent = nullptr);
    ~SocketManagerUtil() override;

    struct Intervals {
        int heartbeatMs = 3000;
        int replyTimeoutMs = 30'000;
        int pingTimeoutMs = 1000;
        int openTimeoutMs = 30'000;  // an opening that takes longer is abandoned
    };
    void setIntervals(const Intervals& intervals) { m_intervals = intervals; }
    // An incoming message larger than this closes the channel unread; a
    // change applies to the channels opened after it.
    static constexpr qint64 kMaxMessageBytes = 64LL * 1024 * 1024;
    void setMaxMessageBytes(qint64 bytes) { m_maxMessageBytes = bytes; }

    void init(const QString& deviceId, const QString& socketHost, std::function<QString()> tokenCall);
    // Opens the channel when needed. "success" when already connected, the
    // no-token text when there is no usable token, a null text otherwise.
    QString connect(const QString& socketHost = QString(), const QString& token = QString());
    static QString noTokenText();

    // Sends one request; the callback runs exactly once: with the reply, with
    // 401 when the client resets, with -1 (not connected) or -2 (no reply in time).
    void sendMessage(SendRequestModel model, QObject* context, Callback callback);
    // Registers a request for its reply. Throws std::invalid_argument
    // "requestId cannot be empty or null" for an empty id.
    void addSingleSubscribe(SendRequestModel model, Callback callback);
    // Pushes (code 100) of the event, until removed; replaces an earlier one.
    // Listeners (these and the state notices) are kept apart from the
    // requests waiting for replies, so no reply can remove one.
    void addPermanentSubscribe(const QString& key, QObject* context, Callback callback);
    void addIssueSubscribe(SocketIssueStatus status, const QString& key, QObject* context, Callback callback);
    // Removes the listener and the request of that key.
    void removeSubscribe(const QString& key);
    // Whether a listener of that key is registered: a 401 drops them all,
    // so a holder of a lasting subscription asks before it relies on one.
    bool hasListener(const QString& key) const { return m_listeners.contains(key); }
    void closeSocket();

    SocketStatus status() const { return m_status; }
    int pendingCount() const { return int(m_pending.size()); }
    // The ids of the requests waiting for replies.
    QStringList pendingIds() const {
        QStringList ids;
        for (const auto& [id, request] : m_pending.items()) ids << id;
        return ids;
    }
    int callbackCount() const { return int(m_replies.size() + m_listeners.size()); }
    int listenerCount() const { return int(m_listeners.size()); }
    bool isChannelOpen() const;
    // The heartbeat, as each tick runs it.
    void heartbeat(bool reconnect);
    // One text frame as it arrived on the channel: a reply, a push or a
    // notice; an unreadable frame is logged and dropped.
    void onData(const QString& text);

private:
    // Insertion-ordered map, as the sweep and the notices walk it.
    template <typename V>
    class Ordered {
    public:
        bool contains(const QString& k) const { return m_index.contains(k); }
        void put(const QString& k, V v);
        std::optional<V> take(const QString& k);
        void clear() { m_items.clear(), m_index.clear(); }
        qsizetype size() const { return m_index.size(); }
        const std::list<std::pair<QString, V>>& items() const { return m_items; }
        const V* find(const QString& k) const;

    private:
        std::list<std::pair<QString, V>> m_items;
        QHash<QString, typename std::list<std::pair<QString, V>>::iterator> m_index;
    };

    void checkTimerOrCreate();
    void openChannel(const QString& token);
    void onOpened();
    void onError();
    void onDone();
    void handleCallback(const SendResponseModel& model);
    void resetOn401(const SendResponseModel& model);
    void setStatus(SocketStatus status);
    void heartCallback(const SendResponseModel& reply);
    void sweep(qint64 nowMs);
    void write(const SendRequestModel& model);
    void dropChannel();
    void forgetPings();
    void removeRequest(const QString& id);
    static Callback guardedCallback(QObject* context, Callback callback);

    QPointer<QWebSocket> m_channel;
    bool m_opening = false;
    bool m_channelStale = false;
    std::unique_ptr<AppTimer> m_timer;
    std::unique_ptr<AppTimer> m_openTimer;
    int m_tickCount = 0;
    Intervals m_intervals;
    SocketStatus m_status = SocketStatus::socketStatusClosed;
    Ordered<SendRequestModel> m_pending;
    Ordered<Callback> m_replies;    // by request id, until the reply, the time-out or a 401
    Ordered<Callback> m_listeners;  // by event name or state-notice key, until removed or a 401
    qint64 m_maxMessageBytes = kMaxMessageBytes;
    QString m_refusedHost;    // the plain address last refused, logged once
    std::function<QString()> m_tokenCall;
    QString m_deviceId;
    QString m_socketHost;
    QString m_token;          // the token in use
    QString m_channelToken;   // the token the current channel was opened with
    QString m_rejectedToken;  // refused with 401: never used again
};
