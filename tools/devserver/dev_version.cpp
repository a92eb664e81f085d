/*
 * Plays the update service: it answers version checks on the main server and hands out an
 * installer and its signature from a separate HTTP listener, m_download. The offer, the installer
 * bytes, the signature and the fault mode are shared state, changed through setters or the control
 * routes and read afresh on each request, so a change takes effect at the next one. Until an
 * installer is set, its address answers 404. Download requests are journalled in the server's
 * store.
 */
#include "dev_version.h"

#include "dev_server.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {
// Used both to build the offered address and to match requests, so the two agree. The signature
// sits at the same path with ".sig" added.
const QString kInstallerPath = QStringLiteral("/updata/Parvok.exe");

DevHttpResponse text(int status, const QByteArray& body) { return {status, "text/plain; charset=utf-8", body, {}}; }

DevHttpResponse json(const QJsonObject& o) {
    return {200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}

// A body that is not a JSON object reads as empty: a version offer then changes nothing, and a
// fault request fails on its missing mode.
QJsonObject bodyOf(const DevHttpRequest& req) { return QJsonDocument::fromJson(req.body).object(); }
}  // namespace

DevVersion::DevVersion(DevServer& server, QObject* parent)
    : QObject(parent),
      m_server(server),
      m_download([this](const DevHttpRequest& req, const DevHttpResponder& responder) { responder.reply(serve(req)); }) {
    // The constructor goes on whether or not listening succeeds; isListening() tells by the port,
    // which is 0 when there is no listener.
    m_download.listen();
    m_offer = QJsonObject{{"latest_version", "1.0.0"}, {"valid_version", "1.0.0"}, {"change_blog", ""},
                          {"download_url", installerUrl()}};
    installRoutes();
    installControlRoutes();
}

bool DevVersion::isListening() const { return m_download.port() != 0; }

QString DevVersion::installerUrl() const { return downloadBase() + kInstallerPath; }

// Merges rather than replaces: only these four fields are taken, and those left out keep their
// earlier value.
void DevVersion::setOffer(const QJsonObject& fields) {
    for (const char* key : {"latest_version", "valid_version", "change_blog", "download_url"}) {
        if (fields.contains(key)) m_offer.insert(key, fields.value(key));
    }
}

// Both are replaced together, so an empty signature here clears the previous one. The fault mode
// stays as it was.
void DevVersion::setInstaller(const QByteArray& bytes, const QByteArray& signature) {
    m_installer = bytes;
    m_signature = signature;
}

void DevVersion::installRoutes() {
    m_server.setOpenRoute("GET", QStringLiteral("/v1/sys/version"), [this](const QString&, const DevHttpRequest&) {
        // Works on a copy, so is_valid and date appear in this answer but not in the stored offer
        // that the control route returns.
        QJsonObject data = m_offer;
        data.insert(QStringLiteral("is_valid"), 1);
        data.insert(QStringLiteral("date"), QStringLiteral("2026-01-01"));
        return DevServer::envelope(100, QStringLiteral("success"), data);
    });
    m_server.setRoute("PUT", QStringLiteral("/v1/user/cancel_client_upgrade"),
                      [this](const QString&, const DevHttpRequest& req) {
                          // Repeated cancels are all kept, in order; a request without a version
                          // adds an empty string.
                          m_cancelled << bodyOf(req).value(QStringLiteral("version")).toString();
                          return DevServer::envelope(100, QStringLiteral("success"));
                      });
}

void DevVersion::installControlRoutes() {
    m_server.setControlRoute("POST", QStringLiteral("version-offer"), [this](const DevHttpRequest& req) {
        setOffer(bodyOf(req));
        return json(m_offer);
    });
    // Both parts arrive as base64 text, and the size returned counts decoded bytes: "AAEC" gives
    // 3.
    m_server.setControlRoute("POST", QStringLiteral("installer"), [this](const DevHttpRequest& req) {
        const QJsonObject o = bodyOf(req);
        setInstaller(QByteArray::fromBase64(o.value(QStringLiteral("data")).toString().toLatin1()),
                     QByteArray::fromBase64(o.value(QStringLiteral("signature")).toString().toLatin1()));
        return json(QJsonObject{{"size", m_installer.size()}, {"url", installerUrl()}});
    });
    m_server.setControlRoute("POST", QStringLiteral("installer-fault"), [this](const DevHttpRequest& req) {
        static const QHash<QString, Fault> modes{{"none", Fault::none},
                                                 {"truncate", Fault::truncate},
                                                 {"tamper", Fault::tamper},
                                                 {"unsigned", Fault::unsignedFile},
                                                 {"missing", Fault::missing}};
        const QString mode = bodyOf(req).value(QStringLiteral("mode")).toString();
        // An unknown mode is refused before setFault(), so the current fault stays in force.
        if (!modes.contains(mode)) return text(400, "mode: none, truncate, tamper, unsigned or missing");
        setFault(modes.value(mode));
        return json(QJsonObject{{"mode", mode}});
    });
}

DevHttpResponse DevVersion::serve(const DevHttpRequest& req) const {
    QJsonObject headers;
    for (auto it = req.headers.begin(); it != req.headers.end(); ++it)
        headers.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
    // Recorded before any check, so refused methods and unknown paths show up in the journal too.
    // The body is left empty.
    m_server.store().record({QStringLiteral("download"), QString::fromLatin1(req.method), req.pathAndQuery, headers, {}});
    if (req.method != "GET") return text(405, "method not allowed");
    if (req.path == kInstallerPath) return installerReply(req);
    if (req.path == kInstallerPath + QStringLiteral(".sig")) {
        // The "unsigned" fault hides only the signature; the installer itself is still served
        // whole.
        if (m_fault == Fault::unsignedFile || m_signature.isEmpty()) return text(404, "not found");
        return {200, "application/octet-stream", m_signature, {}};
    }
    return text(404, "not found");
}

DevHttpResponse DevVersion::installerReply(const DevHttpRequest& req) const {
    if (m_fault == Fault::missing || m_installer.isEmpty()) return text(404, "not found");
    // Faults are applied to a copy, so switching back to "none" serves the original bytes again.
    QByteArray bytes = m_installer;
    // Flips bits in the middle byte and leaves the size alone, so only a check of the content can
    // notice. XOR with a non-zero value always changes the byte: 0x00 becomes 0x5A. The emptiness
    // test above keeps the index valid.
    if (m_fault == Fault::tamper) bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5A);
    const qint64 size = bytes.size();
    // Applies whatever range was asked for. For a 1000-byte installer the header says "bytes
    // 0-999/1000" while the body holds 500 bytes.
    if (m_fault == Fault::truncate) {
        // The range names the whole file; the body stops halfway.
        DevHttpResponse r{206, "application/octet-stream", bytes.left(size / 2), {}};
        r.extraHeaders.append({"Content-Range", QStringLiteral("bytes 0-%1/%2").arg(size - 1).arg(size).toLatin1()});
        return r;
    }
    // Recognises only a single open-ended range. "bytes=0-" gets a 206 with the full body;
    // "bytes=500-", "bytes=0-99" or no header gets a plain 200 with the full file, so a download
    // starts over instead of resuming.
    static const QRegularExpression rx(QStringLiteral("^bytes=(\\d+)-$"));
    const auto m = rx.match(QString::fromLatin1(req.header("Range")));
    if (!m.hasMatch() || m.captured(1).toLongLong() != 0) return {200, "application/octet-stream", bytes, {}};
    DevHttpResponse r{206, "application/octet-stream", bytes, {}};
    r.extraHeaders.append({"Content-Range", QStringLiteral("bytes 0-%1/%2").arg(size - 1).arg(size).toLatin1()});
    return r;
}
