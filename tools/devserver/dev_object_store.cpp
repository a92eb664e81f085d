/*
 * Issues signed upload policies and sealed download credentials on the server's API, and on a
 * listener of its own plays the object store that honours them. uploadToken() signs a policy with
 * this object's random secret; formUpload() signs the returned policy text again, compares, and
 * then applies the expiry, key and size written in it. credentials() hands out m_signKey, with
 * which cdnDownload() recomputes a link's hash. The secrets are drawn per object, so tokens and
 * links from another instance do not match. The bytes live in the server's store, and processed()
 * serves them for both download paths.
 */
#include "dev_object_store.h"

#include "dev_oss_cipher.h"
#include "dev_server.h"
#include "utils/clock.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QPainter>
#include <QRandomGenerator>
#include <QUrl>

namespace {
DevHttpResponse status(int code, const QByteArray& text) { return {code, "text/plain; charset=utf-8", text, {}}; }

// Gives twice as many hex digits as bytes asked for: 8 bytes become 16 digits. The buffer is
// filled in whole 32-bit words, so bytes must be a multiple of 4; with 10, the last two would stay
// uninitialized.
QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex();
}

// One part of a form: both names decoded as UTF-8 from its Content-Disposition header, the body as
// raw bytes. A parameter the header lacks leaves its name empty.
struct FormPart {
    QString name;
    QString fileName;
    QByteArray body;
};

// The parameters after the first ';' of a header value, such as
// `form-data; name="file"; filename="a.txt"` or `multipart/form-data;
// boundary=x`; keys lower-cased. A quoted value ends at the quote followed
// by ';' or the end, so a file name with quotes or semicolons of its own
// passes; an unclosed quote makes the header malformed.
std::optional<QHash<QByteArray, QByteArray>> headerParams(const QByteArray& value) {
    // A key given twice keeps its last value.
    QHash<QByteArray, QByteArray> out;
    qsizetype pos = value.indexOf(';');
    while (pos >= 0) {
        ++pos;
        const qsizetype eq = value.indexOf('=', pos);
        const qsizetype semi = value.indexOf(';', pos);
        // Without this test, "x; flag; name=a" would yield the key "flag; name". When no ';' is
        // left, pos becomes -1 and the loop ends.
        if (eq < 0 || (semi >= 0 && semi < eq)) {  // a parameter without a value
            pos = semi;
            continue;
        }
        const QByteArray key = value.mid(pos, eq - pos).trimmed().toLower();
        qsizetype start = eq + 1;
        while (start < value.size() && value.at(start) == ' ') ++start;
        if (start >= value.size() || value.at(start) != '"') {
            const qsizetype end = semi < 0 ? value.size() : semi;
            out.insert(key, value.mid(start, end - start).trimmed());
            pos = semi;
            continue;
        }
        // In filename="a"b;c.txt" the quote after a is followed by b and does not close the value;
        // the last one does, which gives a"b;c.txt.
        qsizetype close = -1;
        for (qsizetype q = value.indexOf('"', start + 1); q >= 0 && close < 0; q = value.indexOf('"', q + 1)) {
            qsizetype after = q + 1;
            while (after < value.size() && (value.at(after) == ' ' || value.at(after) == '\t')) ++after;
            if (after == value.size() || value.at(after) == ';') close = q;
        }
        if (close < 0) return std::nullopt;
        out.insert(key, value.mid(start + 1, close - start - 1));
        // Searched anew from the closing quote, because semi may lie inside the quoted value.
        pos = value.indexOf(';', close);
    }
    return out;
}

// multipart/form-data as a browser or Qt sends it: CRLF line ends, parts
// separated by "--boundary", the last one followed by "--". Anything else,
// a malformed header included, is no form.
std::optional<QList<FormPart>> parseForm(const DevHttpRequest& req) {
    const QByteArray contentType = req.header("content-type");
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) return std::nullopt;
    const auto typeParams = headerParams(contentType);
    if (!typeParams) return std::nullopt;
    const QByteArray boundary = typeParams->value("boundary");
    // RFC 2046: 1 to 70 characters.
    if (boundary.isEmpty() || boundary.size() > 70) return std::nullopt;
    const QByteArray delimiter = "--" + boundary;

    QList<FormPart> parts;
    // Whatever precedes the first delimiter is skipped.
    qsizetype pos = req.body.indexOf(delimiter);
    if (pos < 0) return std::nullopt;
    while (true) {
        // pos stands on a delimiter at the top of each round. What follows it decides: "--" ends
        // the form, CRLF opens a part, and other bytes, such as those of a longer boundary that
        // merely starts with this one, refuse the whole body.
        pos += delimiter.size();
        if (req.body.mid(pos, 2) == "--") return parts;
        if (req.body.mid(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = req.body.indexOf("\r\n\r\n", pos);
        const qsizetype next = req.body.indexOf("\r\n" + delimiter, pos);
        // A blank line found only beyond the next delimiter belongs to a later part, so this
        // part's headers have no end. A body cut off before its last delimiter is refused here as
        // well, with next at -1.
        if (headersEnd < 0 || next < 0 || headersEnd > next) return std::nullopt;
        FormPart part;
        for (const QByteArray& line : req.body.mid(pos, headersEnd - pos).split('\n')) {
            // The split leaves a CR on each line, which trimmed() removes. Other headers, such as
            // Content-Type, are passed over.
            const QByteArray l = line.trimmed();
            if (!l.toLower().startsWith("content-disposition:")) continue;
            const auto params = headerParams(l);
            if (!params) return std::nullopt;
            part.name = QString::fromUtf8(params->value("name"));
            part.fileName = QString::fromUtf8(params->value("filename"));
        }
        // The 4 skips the blank line, and the CRLF before the delimiter is not part of the body:
        // with headersEnd 50 and next 57, the body is the 3 bytes 54 to 56.
        part.body = req.body.mid(headersEnd + 4, next - headersEnd - 4);
        parts.append(part);
        // Past the CRLF and onto the delimiter itself, as the top of the loop expects.
        pos = next + 2;
    }
}

// formUpload() demands exactly these names in this order and then reads the parts by index, from 0
// for the access key id to 5 for the file. A change here must be made there too.
const QStringList& formOrder() {
    static const QStringList order{QStringLiteral("OSSAccessKeyId"), QStringLiteral("callback"), QStringLiteral("key"),
                                   QStringLiteral("policy"), QStringLiteral("signature"), QStringLiteral("file")};
    return order;
}

// An object key from outside names: no separators, no leading dots.
QString keySegment(const QString& name) {
    // Replacing separators keeps one name one segment: "../a/b" becomes ".._a_b" and then "_a_b".
    // An empty name, or one of dots alone, ends up as "file".
    QString s = name;
    s.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    while (s.startsWith(QLatin1Char('.'))) s.remove(0, 1);
    return s.isEmpty() ? QStringLiteral("file") : s;
}
}  // namespace

// The routes and the listener call back through this object's address, so it must stay alive as
// long as they can be called. The secrets are kept as hex text, and that text, not the raw bytes
// behind it, is the key material for sign() and the link hash.
DevObjectStore::DevObjectStore(DevServer& server, QObject* parent)
    : QObject(parent),
      m_server(server),
      m_listener([this](const DevHttpRequest& r, const DevHttpResponder& d) { onRequest(r, d); }, this),
      m_accessKeyId(QStringLiteral("dev-") + QString::fromLatin1(randomHex(8))),
      m_accessSecret(randomHex(16)),
      m_signKey(QString::fromLatin1(randomHex(16))) {
    server.setRoute("POST", QStringLiteral("/v1/getUploadToken"),
                    [this](const QString& userId, const DevHttpRequest& req) { return uploadToken(userId, req); });
    server.setRoute("GET", QStringLiteral("/v1/file/get-sts-token"),
                    [this](const QString& userId, const DevHttpRequest&) { return credentials(userId); });
}

bool DevObjectStore::listen(quint16 port) { return m_listener.listen(port); }

// A file that cannot be opened leaves the previous key in place; an empty one replaces it with
// nothing, and credentials() then refuses. The PEM is not parsed here, so a malformed key shows up
// only when credentials() tries to seal with it.
bool DevObjectStore::loadClientPublicKey(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    m_publicKey = f.readAll();
    return !m_publicKey.isEmpty();
}

// HMAC-SHA1 over the policy's Base64 text, not over the JSON inside it, so both callers must pass
// that text byte for byte.
QByteArray DevObjectStore::sign(const QByteArray& policy) const {
    return QMessageAuthenticationCode::hash(policy, m_accessSecret, QCryptographicHash::Sha1).toBase64();
}

DevHttpResponse DevObjectStore::uploadToken(const QString& userId, const DevHttpRequest& req) {
    // Refused requests count too. After 3 requests, failTokenRequest(1) sets the mark to 4, so the
    // next request fails and the one after it passes. The initial mark of 0 matches nothing, as
    // the count is already 1 at the first request.
    if (++m_tokenRequests == m_failTokenAt) return DevServer::envelope(500, QStringLiteral("token service unavailable"));
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    const QString fileName = body.value(QStringLiteral("file_name")).toString();
    const QJsonValue size = body.value(QStringLiteral("file_size"));
    // A size of 0 is allowed; a missing one, or one sent as text, is not.
    if (fileName.isEmpty() || !size.isDouble() || size.toDouble() < 0) {
        return DevServer::envelope(500, QStringLiteral("file_name and file_size are required"));
    }
    const QString fileId = body.value(QStringLiteral("file_id")).toString();
    // User "7" without a file id and the name "a/b.png" give "7/nofile/a_b.png". The same three
    // values give the same key again.
    const QString key = keySegment(userId) + QLatin1Char('/') + keySegment(fileId.isEmpty() ? QStringLiteral("nofile") : fileId) +
                        QLatin1Char('/') + keySegment(fileName);
    const qint64 expireMs = Clock::instance().nowMs() + m_policyLifetimeMs;
    // These three fields are all that formUpload() later knows of this request; nothing is
    // remembered per token. JSON numbers are doubles, which hold a millisecond time exactly.
    const QJsonObject policy{{"expire_ms", double(expireMs)}, {"key", key}, {"max_size", size.toDouble()}};
    const QByteArray policyText = QJsonDocument(policy).toJson(QJsonDocument::Compact).toBase64();
    const QJsonObject callback{{"callbackBody", QStringLiteral("path=${object}")}, {"user_id", userId}};
    ++m_tokensIssued;
    // "expire" is in whole seconds, rounded down, while the policy's own limit is in milliseconds.
    // "dir" is the key up to its last slash, such as "7/nofile/".
    return DevServer::envelope(
        100, QStringLiteral("success"),
        QJsonObject{{"expire", double(expireMs / 1000)},
                    {"policy", QString::fromLatin1(policyText)},
                    {"host", baseUrl() + QStringLiteral("/upload")},
                    {"path", key},
                    {"mime", body.value(QStringLiteral("mime"))},
                    {"dir", key.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/')},
                    {"access_key", m_accessKeyId},
                    {"signature", QString::fromLatin1(sign(policyText))},
                    {"callback", QString::fromLatin1(QJsonDocument(callback).toJson(QJsonDocument::Compact).toBase64())}});
}

DevHttpResponse DevObjectStore::credentials(const QString& userId) {
    ++m_credentialsRequests;
    if (m_publicKey.isEmpty()) return DevServer::envelope(500, QStringLiteral("no client key configured"));
    // In UTC, so that the ISO text ends in "Z" and reads the same in whatever zone the client
    // runs.
    const QDateTime expiration =
        QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs() + m_credentialsLifetimeMs, Qt::UTC);
    // The access key, secret and token are drawn for this reply and not kept. Only "sign_key" has
    // a counterpart here, and it stays the same between replies, so links signed with earlier
    // credentials still match in cdnDownload().
    const QJsonObject plain{{"bucket", QStringLiteral("dev-bucket")},
                            {"region", QStringLiteral("local")},
                            {"access_key", QStringLiteral("STS.") + QString::fromLatin1(randomHex(8))},
                            {"access_secret", QString::fromLatin1(randomHex(16))},
                            {"sts_token", QString::fromLatin1(randomHex(24))},
                            {"expiration", expiration.toString(Qt::ISODate)},
                            {"sign_key", m_signKey},
                            {"cdn", cdnBase()}};
    const auto sealed = DevOssCipher::seal(plain, m_publicKey);
    if (!sealed) return DevServer::envelope(500, QStringLiteral("client key unusable"));
    Q_UNUSED(userId);
    return DevServer::envelope(100, QStringLiteral("success"), *sealed);
}

// Counts and journals before choosing a handler, so requests that end in a refusal or a 404 are
// recorded as well.
void DevObjectStore::onRequest(const DevHttpRequest& req, const DevHttpResponder& responder) {
    ++m_requests;
    const bool carriedToken = req.headers.contains("token");
    if (carriedToken) ++m_requestsWithToken;
    QJsonObject headers;
    for (auto it = req.headers.begin(); it != req.headers.end(); ++it) {
        headers.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
    }
    // Inserted after the copied headers, so a request header of the same name cannot replace it.
    headers.insert(QStringLiteral("x-dev-carried-token"), carriedToken);
    m_server.store().record({QStringLiteral("oss"), QString::fromLatin1(req.method), req.pathAndQuery, headers, {}});

    if (req.method == "POST" && req.path == QLatin1String("/upload")) return responder.reply(formUpload(req));
    if (req.method == "GET" && req.path.startsWith(QLatin1String("/cdn/"))) return responder.reply(cdnDownload(req));
    if (req.method == "GET" && req.path.startsWith(QLatin1String("/objects/"))) return responder.reply(objectDownload(req));
    responder.reply(status(404, "not found"));
}

// Writes straight to the shared store, without the policy checks formUpload() makes before it
// calls this.
void DevObjectStore::putObject(const QString& key, const QByteArray& bytes) { m_server.store().putObject(key, bytes); }
bool DevObjectStore::hasObject(const QString& key) const { return m_server.store().object(key).has_value(); }
// A missing object and an empty one both give an empty array; hasObject() tells them apart.
QByteArray DevObjectStore::object(const QString& key) const { return m_server.store().object(key).value_or(QByteArray()); }
int DevObjectStore::objectCount() const { return m_server.store().objectCount(); }

DevHttpResponse DevObjectStore::formUpload(const DevHttpRequest& req) {
    // Counted down before the form is read, so a malformed upload uses up one of the planned
    // failures too.
    if (m_failUploads > 0) {
        --m_failUploads;
        return status(500, "store unavailable");
    }
    const auto parts = parseForm(req);
    if (!parts) return status(400, "not a multipart form");
    QStringList names;
    for (const FormPart& p : *parts) names.append(p.name);
    // A missing, extra, repeated or misplaced field is refused here, which is what makes the fixed
    // indexes below valid.
    if (names != formOrder()) return status(400, "form fields missing or out of order: " + names.join(',').toUtf8());
    auto field = [&parts](int i) { return parts->at(i).body; };

    if (QString::fromUtf8(field(0)) != m_accessKeyId) return status(403, "unknown access key");
    const QByteArray policyText = field(3);
    // Must come before the policy is decoded: the expiry, key and size limit below are believed
    // only because the signature covers them.
    if (field(4) != sign(policyText)) return status(403, "signature mismatch");
    const QJsonObject policy = QJsonDocument::fromJson(QByteArray::fromBase64(policyText)).object();
    // The millisecond of expiry itself still passes.
    if (Clock::instance().nowMs() > qint64(policy.value(QStringLiteral("expire_ms")).toDouble())) {
        return status(403, "policy expired");
    }
    const QString key = QString::fromUtf8(field(2));
    if (key != policy.value(QStringLiteral("key")).toString()) return status(403, "key not covered by the policy");
    const QByteArray& file = parts->at(5).body;
    // A file of exactly the announced size passes; with a limit of 10, 11 bytes are refused.
    if (file.size() > qint64(policy.value(QStringLiteral("max_size")).toDouble())) return status(400, "file too large");

    putObject(key, file);
    // The store's callback makes the service answer with the object's address.
    return DevServer::envelope(100, QStringLiteral("success"),
                               QJsonObject{{"url", baseUrl() + QStringLiteral("/objects/") + key}, {"path", key}});
}

DevHttpResponse DevObjectStore::cdnDownload(const DevHttpRequest& req) const {
    // The signature covers the object URI as sent, percent-encoding included.
    const QString raw = req.pathAndQuery.section(QLatin1Char('?'), 0, 0);
    const QStringList segments = raw.split(QLatin1Char('/'));  // "", "cdn", stamp, hash, object...
    // "/cdn/s/h/a.png" splits into the five segments needed at least; "/cdn/s/h" has four and
    // names no object.
    if (segments.size() < 5) return status(404, "not found");
    const QString stamp = segments.at(2);
    const QString hash = segments.at(3);
    const QString uri = QLatin1Char('/') + segments.mid(4).join(QLatin1Char('/'));
    // The hex text is lower case, so a link with the same hash in capitals is refused. The stamp
    // is part of the hashed text, and changing it breaks the link.
    const QByteArray expected =
        QCryptographicHash::hash((m_signKey + stamp + uri).toUtf8(), QCryptographicHash::Md5).toHex();
    if (hash.toLatin1() != expected) return status(403, "signature mismatch");
    // The stamp carries no zone and is read as local time, so the signer must write it in this
    // machine's zone. It stays good through its whole minute: a stamp of 12:30 works until just
    // before 12:31:00.
    const QDateTime until = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmm"));
    if (!until.isValid() || Clock::instance().nowMs() >= until.toMSecsSinceEpoch() + 60 * 1000) {
        return status(403, "link expired");
    }
    // Decoded only after the hash check, and without the leading slash, which store keys do not
    // have: "/7/f/a%20b.png" is looked up as "7/f/a b.png".
    return processed(req, QUrl::fromPercentEncoding(uri.mid(1).toUtf8()));
}

// The address an upload answers with: the object as the store keeps it.
DevHttpResponse DevObjectStore::objectDownload(const DevHttpRequest& req) const {
    const QString raw = req.pathAndQuery.section(QLatin1Char('?'), 0, 0);
    return processed(req, QUrl::fromPercentEncoding(raw.mid(int(qstrlen("/objects/"))).toUtf8()));
}

// An object, or what its processing parameter makes of it: a picture is
// served whole (the client scales it), a video's "video/snapshot" is a
// frame. This store cannot decode video, so the frame is a picture drawn
// for the object, the same for the same key.
DevHttpResponse DevObjectStore::processed(const DevHttpRequest& req, const QString& key) const {
    // The object must exist even when only a frame is asked for, although the frame is drawn from
    // the key and not from these bytes.
    const std::optional<QByteArray> object = m_server.store().object(key);
    if (!object) return status(404, "no such object");
    // Fully decoded, so a slash sent as "%2F" is recognised too.
    const QString process = req.query.queryItemValue(QStringLiteral("x-oss-process"), QUrl::FullyDecoded);
    if (!process.startsWith(QLatin1String("video/snapshot"))) return {200, "application/octet-stream", *object, {}};
    return {200, "image/png", videoFrame(key), {}};
}

QByteArray DevObjectStore::videoFrame(const QString& key) {
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5);
    // The cast matters where char is signed: a byte of 255 would be -1 and give an invalid hue. As
    // unsigned, 0 to 255 map to hues 0 to 358, within the range of 0 to 359 that fromHsv() takes.
    const QColor ground = QColor::fromHsv(quint8(hash.at(0)) * 360 / 256, 120, 150);
    QImage frame(320, 180, QImage::Format_RGB32);
    frame.fill(ground.darker(160));
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawEllipse(QPointF(110, 80), 46, 46);
    p.setBrush(ground.lighter(140));
    p.drawRect(QRectF(0, 130, 320, 50));
    // Ends the drawing before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "PNG");
    return bytes;
}
