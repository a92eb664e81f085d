/*
 * Accepts loopback connections, gathers each request until its head and body are complete, and
 * passes it to the handler with a responder that may be used at once or later. Progress is kept in
 * dynamic properties of the socket: "buffer" for the bytes so far, "handled" once the handler has
 * the request, and "answered" once a reply or a drop has been made.
 */
#include "dev_http.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

namespace {
QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Parses the head of a request; false while it is incomplete or when it is
// malformed (then `bad` is set).
bool parseHead(const QByteArray& buffer, DevHttpRequest& req, qsizetype& headEnd, qsizetype& length, bool& bad) {
    headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 3) {
        bad = true;
        return false;
    }
    req.method = first[0];
    req.pathAndQuery = QString::fromUtf8(first[1]);
    // The host is a filler that makes the target a full URL for QUrl to split. `path` comes out
    // percent-decoded, while `pathAndQuery` stays as sent.
    const QUrl url(QStringLiteral("http://host") + req.pathAndQuery);
    req.path = url.path();
    req.query = QUrlQuery(url);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    bool ok = true;
    length = req.headers.value("content-length", "0").toLongLong(&ok);
    if (!ok || length < 0 || length > DevHttpListener::kMaxRequestBytes) bad = true;
    return !bad;
}
}  // namespace

void DevHttpResponder::reply(const DevHttpResponse& r) const {
    // The mark sits on the socket because responders are copied freely: a reply through one copy
    // silences the others.
    if (!m_socket || m_socket->property("answered").toBool()) return;
    m_socket->setProperty("answered", true);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
    out += "Content-Type: " + r.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    for (const auto& [name, value] : r.extraHeaders) out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += r.body;
    m_socket->write(out);
    // Closes only after the bytes written above have been sent, unlike abort() in drop(), which
    // discards them.
    m_socket->disconnectFromHost();
}

void DevHttpResponder::drop() const {
    if (!m_socket) return;
    m_socket->setProperty("answered", true);
    m_socket->abort();
}

DevHttpListener::DevHttpListener(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler)) {
    connect(&m_server, &QTcpServer::newConnection, this, &DevHttpListener::onNewConnection);
}

bool DevHttpListener::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

QString DevHttpListener::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void DevHttpListener::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void DevHttpListener::onReadyRead(QTcpSocket* socket) {
    if (socket->property("handled").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    DevHttpRequest req;
    qsizetype headEnd = 0, length = 0;
    bool bad = false;
    if (!parseHead(buffer, req, headEnd, length, bad)) {
        if (bad || buffer.size() > kMaxRequestBytes) {
            DevHttpResponder(socket).reply({400, "text/plain", "bad request", {}});
            return;
        }
        socket->setProperty("buffer", buffer);
        return;
    }
    // The 4 is the blank line's "\r\n\r\n": a head ending at 100 with a length of 20 needs 124
    // bytes. Until they are there, the buffer is kept and the head is parsed again on the next
    // read.
    if (buffer.size() < headEnd + 4 + length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    req.body = buffer.mid(headEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    // Set before the handler runs, because it may answer much later and bytes arriving meanwhile
    // must not call it again.
    socket->setProperty("handled", true);
    m_handler(req, DevHttpResponder(socket));
}
