#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrlQuery>
#include <functional>

class QTcpSocket;

struct DevHttpRequest {
    QByteArray method;
    QString path;          // without the query
    QString pathAndQuery;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
    QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
};

struct DevHttpResponse {
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
};

// Answers one request: reply() once, or drop() to close without a reply, or
// neither to leave the client waiting. Safe to call after the client left.
class DevHttpResponder {
public:
    explicit DevHttpResponder(QTcpSocket* socket = nullptr) : m_socket(socket) {}
    void reply(const DevHttpResponse& response) const;
    void drop() const;

private:
    QPointer<QTcpSocket> m_socket;
};

// A small HTTP/1.1 listener on loopback: one request per connection
// (the reply closes it), bodies by Content-Length.
class DevHttpListener : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const DevHttpRequest&, const DevHttpResponder&)>;
    explicit DevHttpListener(Handler handler, QObject* parent = nullptr);

    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const;

    static constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
};
