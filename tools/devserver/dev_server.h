#pragma once

#include "dev_http.h"
#include "dev_sign_in.h"
#include "dev_store.h"
#include "dev_ws.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <optional>

// A scripted misbehaviour of the HTTP side for paths starting with
// `pathPrefix` (every path when empty), for `remaining` requests (-1: until
// cleared). The first flag that is set wins: refuse, neverReply; then the
// reply is replaced by status/body/contentType (each when set) and sent after
// delayMs of the installed clock.
struct DevHttpFault {
    QString pathPrefix;
    int remaining = -1;
    bool refuse = false;
    bool neverReply = false;
    int delayMs = 0;
    int status = 0;
    std::optional<QByteArray> body;
    QByteArray contentType;
    int after = 0;  // lets this many matching requests through first (a pull's later page)
};

// The local stand-in of the service: an API listener (the JSON API, pulls,
// object-storage credentials and the control routes under "/__control/"), an
// object-store listener (form uploads and downloads) and the WebSocket
// channel, all on 127.0.0.1 with ports of the system's choice.
//
// The control routes change any user's state, so a request to them must
// carry the server's random control key (header X-Control-Key) and a
// loopback Host header; a web page the developer visits can reach loopback
// ports, but it knows no key and, through DNS rebinding, sends its own host
// name. Anything else gets 403.
class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(QObject* parent = nullptr);

    // dataFile empty: memory. Ports 0: chosen by the system.
    bool start(const QString& dataFile = QString(), quint16 apiPort = 0, quint16 wsPort = 0, quint16 storePort = 0);

    QString httpBase() const { return m_api.baseUrl(); }
    QString wsUrl() const { return m_ws.url(); }
    QString ossHost() const { return m_api.baseUrl(); }
    QString storeBase() const { return m_objectStore.baseUrl(); }
    // The three address assignments, as the program prints them.
    QByteArray addressesText() const;
    // The addresses and PARVOK_DEVSERVER_CONTROL_KEY, as shell assignments
    // that ./run.sh sources.
    QByteArray portsFileText() const;
    // Written readable by the owner alone (0600), since it holds the key.
    bool writePortsFile(const QString& path) const;

    static constexpr const char* kControlKeyHeader = "X-Control-Key";
    QString controlKey() const { return QString::fromLatin1(m_controlKey); }
    // "127.0.0.1", "localhost" or "[::1]", each with or without a port.
    static bool isLoopbackHost(const QByteArray& host);

    DevStore& store() { return m_store; }
    DevWs& ws() { return m_ws; }

    // A user with a valid token; a non-empty smsCode is a code handed out
    // ahead of time, accepted once by "/v1/user/login" (kept in memory only).
    bool seedUser(const DevStore::User& user, const QString& token, const QString& smsCode = QString());
    DevSignIn& signIn() { return m_signIn; }
    // Requests whose AppVersion is below minVersion get code 403 with this
    // notice ("version", "release_content", "is_required", "download_url").
    void setVersionNotice(const QString& minVersion, const QJsonObject& notice);
    void addHttpFault(const DevHttpFault& fault) { m_faults.append(fault); }
    // The next `remaining` requests of the path are answered with its
    // envelope carrying `code` and no data: for the pulls their protobuf
    // reply, elsewhere the JSON text envelope. A fault like any other.
    void addCodeFault(const QString& path, int code, int remaining = 1);
    // That envelope.
    static DevHttpResponse codeEnvelope(const QString& path, int code);
    void clearHttpFaults() { m_faults.clear(); }
    // A file served by the object store at /files/<name>.
    void putBlob(const QString& name, const QByteArray& bytes) { m_blobs.insert(name, bytes); }

    static constexpr int kPullPageSize = 299;
    // The common headers every API request must carry.
    static const QList<QByteArray>& commonHeaders();
    // Registers a route of the API listener: it receives the signed-in user.
    using Route = std::function<DevHttpResponse(const QString& userId, const DevHttpRequest&)>;
    void setRoute(const QByteArray& method, const QString& path, Route route);
    // A route that needs no token (the sign-in); its user id is empty.
    void setOpenRoute(const QByteArray& method, const QString& path, Route route);
    static DevHttpResponse envelope(int code, const QString& msg, const QJsonValue& data = QJsonValue::Null);
    // The same envelope declared as JSON, which the client decodes before it
    // looks at the code, so that a refusal's "msg" reaches the user.
    static DevHttpResponse jsonEnvelope(int code, const QString& msg, const QJsonValue& data = QJsonValue::Null);
    // A control route of an add-on ("/__control/<name>"), behind the same
    // key and Host checks as the built-in ones.
    using ControlRoute = std::function<DevHttpResponse(const DevHttpRequest&)>;
    void setControlRoute(const QByteArray& method, const QString& name, ControlRoute route);

private:
    void onApi(const DevHttpRequest& req, const DevHttpResponder& responder);
    void onObjectStore(const DevHttpRequest& req, const DevHttpResponder& responder);
    DevHttpResponse api(const DevHttpRequest& req);
    DevHttpResponse control(const DevHttpRequest& req);
    bool controlAllowed(const DevHttpRequest& req) const;
    DevHttpResponse download(const DevHttpRequest& req) const;
    void deliver(const QString& path, DevHttpResponse response, const DevHttpResponder& responder);
    void record(const QString& channel, const DevHttpRequest& req);
    void installRoutes();
    void installSignInRoutes();

    const QByteArray m_controlKey;
    DevStore m_store;
    DevSignIn m_signIn;
    DevHttpListener m_api;
    DevHttpListener m_objectStore;
    DevWs m_ws;
    QList<DevHttpFault> m_faults;
    QHash<QString, Route> m_routes;
    QHash<QString, ControlRoute> m_controlRoutes;
    QSet<QString> m_openRoutes;
    QHash<QString, QByteArray> m_blobs;
    QString m_minVersion;
    QJsonObject m_notice;
};
