#include "dev_server.h"

#include "dev_pull.h"
#include "dev_sync.h"

#include "utils/clock.h"
#include "utils/log_utils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QVersionNumber>

namespace {
// A body that is no JSON object gives an empty one, so routes see missing values instead of a
// parse error.
QJsonObject bodyObject(const DevHttpRequest& req) { return QJsonDocument::fromJson(req.body).object(); }

DevHttpResponse jsonReply(const QJsonValue& v, int status = 200) {
    const QByteArray body = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                        : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    return {status, "application/json", body, {}};
}

DevHttpResponse textReply(int status, const QByteArray& text) { return {status, "text/plain; charset=utf-8", text, {}}; }

// The form is "GET /v1/user/info" for API routes and "POST relates" for control routes, which are
// stored without their prefix.
QString routeKey(const QByteArray& method, const QString& path) { return QString::fromLatin1(method) + QLatin1Char(' ') + path; }

// Keeps a missing key apart from an empty text: a fault without "body" leaves the answer's body
// alone, one with "" empties it.
std::optional<QByteArray> optionalBytes(const QJsonObject& o, const char* key) {
    if (!o.contains(QLatin1String(key))) return std::nullopt;
    return o.value(QLatin1String(key)).toString().toUtf8();
}

// Eight 32-bit words are 32 random bytes, or 64 hex digits.
QByteArray randomKey() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// Compares in time independent of where the texts differ.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // All differences are gathered before the result is read; leaving at the first one would make
    // the time depend on its place.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
}  // namespace

DevServer::DevServer(QObject* parent)
    : QObject(parent),
      m_controlKey(randomKey()),
      m_signIn(m_store),
      m_api([this](const DevHttpRequest& r, const DevHttpResponder& d) { onApi(r, d); }, this),
      m_objectStore([this](const DevHttpRequest& r, const DevHttpResponder& d) { onObjectStore(r, d); }, this),
      m_ws(m_store, this) {
    // Done here and not in start(), so the routes are in place before the first connection can
    // arrive.
    installRoutes();
    installSignInRoutes();
    DevSync::install(*this);
}

// Stops at the first step that fails: a port that cannot be opened gives false, and the ones after
// it are not tried.
bool DevServer::start(const QString& dataFile, quint16 apiPort, quint16 wsPort, quint16 storePort) {
    if (!m_store.open(dataFile.isEmpty() ? QStringLiteral(":memory:") : dataFile)) return false;
    return m_api.listen(apiPort) && m_ws.listen(wsPort) && m_objectStore.listen(storePort);
}

// Leaves out the control key, which only portsFileText adds.
QByteArray DevServer::addressesText() const {
    return "PARVOK_HTTP_BASE=" + httpBase().toUtf8() + "\nPARVOK_WS_URL=" + wsUrl().toUtf8() +
           "\nPARVOK_OSS_HOST=" + ossHost().toUtf8() + "\n";
}

QByteArray DevServer::portsFileText() const {
    return addressesText() + "PARVOK_DEVSERVER_CONTROL_KEY=" + m_controlKey + "\n";
}

bool DevServer::writePortsFile(const QString& path) const {
    // A temporary file is owner-only from its creation, so the key is never
    // readable by others, not even for a moment; it then takes the name.
    QTemporaryFile f(path + QStringLiteral(".XXXXXX"));
    if (!f.open()) return false;
    const QByteArray text = portsFileText();
    // The permissions are set before the key is written. A short write or failed flush counts as
    // failure, so a truncated file never takes the final name.
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || f.write(text) != text.size() || !f.flush())
        return false;
    // The old file goes first, because Qt's rename does not take a name already in use.
    QFile::remove(path);
    if (!f.rename(path)) return false;
    // Switched off only after the rename, so every earlier return still deletes the temporary file
    // with the key in it.
    f.setAutoRemove(false);
    return true;
}

// Splits a Host header into name and port and accepts three loopback names. "LOCALHOST:8080" gives
// "localhost" and ":8080", "[::1]:8080" gives "[::1]" and ":8080"; both pass.
bool DevServer::isLoopbackHost(const QByteArray& host) {
    QByteArray name = host.trimmed().toLower();
    QByteArray port;
    // Brackets are handled before the colon search, since an IPv6 address has colons of its own.
    if (name.startsWith('[')) {
        const qsizetype close = name.indexOf(']');
        if (close < 0) return false;
        port = name.mid(close + 1);
        name = name.left(close + 1);
    } else if (const qsizetype colon = name.indexOf(':'); colon >= 0) {
        port = name.mid(colon);
        name = name.left(colon);
    }
    // A port is optional, but when there it needs a colon and one to five digits, so "localhost:"
    // and "localhost:80x" are refused.
    if (!port.isEmpty()) {
        const QByteArray digits = port.mid(1);
        if (!port.startsWith(':') || digits.isEmpty() || digits.size() > 5) return false;
        for (const char c : digits)
            if (c < '0' || c > '9') return false;
    }
    // The whole name is compared, so a longer name that merely begins with "localhost" does not
    // pass.
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

bool DevServer::controlAllowed(const DevHttpRequest& req) const {
    return isLoopbackHost(req.header("Host")) && sameSecret(req.header(kControlKeyHeader), m_controlKey);
}

// The token is stored only once its user is. The preset code is set first and stays even when
// storing fails.
bool DevServer::seedUser(const DevStore::User& user, const QString& token, const QString& smsCode) {
    if (!smsCode.isEmpty()) m_signIn.presetCode(user.phone, smsCode);
    return m_store.putUser(user) && m_store.putToken(token, user.userId);
}

void DevServer::setVersionNotice(const QString& minVersion, const QJsonObject& notice) {
    // An empty minimum version switches the version check off.
    m_minVersion = minVersion;
    m_notice = notice;
}

const QList<QByteArray>& DevServer::commonHeaders() {
    static const QList<QByteArray> names{"timestamp", "Source",  "AppVersion", "token",
                                         "X-Orvend-Id", "Device-Id", "Version", "Download-Channel"};
    return names;
}

// A second registration for the same method and path replaces the first.
void DevServer::setRoute(const QByteArray& method, const QString& path, Route route) {
    m_routes.insert(routeKey(method, path), std::move(route));
}

void DevServer::setOpenRoute(const QByteArray& method, const QString& path, Route route) {
    // The mark only lifts the token check; the handler is kept with the others and is called with
    // an empty user id.
    m_openRoutes.insert(routeKey(method, path));
    setRoute(method, path, std::move(route));
}

// The HTTP status is 200 whatever the code is; the outcome is in the body alone.
DevHttpResponse DevServer::envelope(int code, const QString& msg, const QJsonValue& data) {
    // The service answers its JSON API as text, which is where the client
    // looks for the expired-token codes.
    QJsonObject o{{"code", code}, {"msg", msg}, {"data", data}};
    return textReply(200, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

DevHttpResponse DevServer::jsonEnvelope(int code, const QString& msg, const QJsonValue& data) {
    return jsonReply(QJsonObject{{"code", code}, {"msg", msg}, {"data", data}});
}

void DevServer::record(const QString& channel, const DevHttpRequest& req) {
    QJsonObject headers;
    for (auto it = req.headers.begin(); it != req.headers.end(); ++it) {
        headers.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
    }
    QByteArray body = req.body;
    // The journal may be a file: an SMS code never goes there.
    QJsonObject form = QJsonDocument::fromJson(body).object();
    if (form.contains(QStringLiteral("sms_code"))) {
        form.insert(QStringLiteral("sms_code"), QStringLiteral("***"));
        // A masked body is written anew from the parsed form, so its spacing and key order may
        // differ from what was sent. Other bodies are kept byte for byte.
        body = QJsonDocument(form).toJson(QJsonDocument::Compact);
    }
    m_store.record({channel, QString::fromLatin1(req.method), req.pathAndQuery, headers, body});
}

// Walks the faults in the order they were added and applies the first one that matches the path's
// beginning and is due; later ones then have no effect on this request. Without such a fault the
// response goes out as it came.
void DevServer::deliver(const QString& path, DevHttpResponse response, const DevHttpResponder& responder) {
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        DevHttpFault& f = m_faults[i];
        if (!path.startsWith(f.pathPrefix)) continue;
        // With after 2, two matching requests pass and the third is hit. A request let through
        // here can still meet a later fault in the list.
        if (f.after > 0) {
            --f.after;
            continue;
        }
        // Copied first, because removeAt below destroys the element that f refers to.
        const DevHttpFault fault = f;
        // Only a positive count runs down: 1 makes this the fault's last use, while -1 keeps it
        // until it is cleared.
        if (f.remaining > 0 && --f.remaining == 0) m_faults.removeAt(i);
        if (fault.refuse) return responder.drop();
        if (fault.neverReply) return;
        // Status 0 and a missing body or content type keep what the route answered.
        if (fault.status) response.status = fault.status;
        if (fault.body) response.body = *fault.body;
        if (!fault.contentType.isEmpty()) response.contentType = fault.contentType;
        if (fault.delayMs > 0) {
            // The lambda holds copies, since it runs after this call has returned.
            AppTimer::singleShot(fault.delayMs, this, [responder, response] { responder.reply(response); });
            return;
        }
        break;
    }
    responder.reply(response);
}

// Pull replies are protobuf, so their error has to be protobuf as well for the client to decode
// it; other paths get the JSON text envelope.
DevHttpResponse DevServer::codeEnvelope(const QString& path, int code) {
    if (const auto pull = DevPull::emptyReply(path, code)) return {200, "application/octet-stream", *pull, {}};
    return envelope(code, QStringLiteral("error"));
}

// Installs a fault whose status, body and type are fixed now. The path acts as a prefix in
// deliver, so longer paths that begin with it are hit too.
void DevServer::addCodeFault(const QString& path, int code, int remaining) {
    const DevHttpResponse reply = codeEnvelope(path, code);
    addHttpFault({path, remaining, false, false, 0, reply.status, reply.body, reply.contentType});
}

void DevServer::onApi(const DevHttpRequest& req, const DevHttpResponder& responder) {
    // Control requests are answered before the journal and the faults, so they leave no entry, and
    // a fault on every path can still be cleared.
    if (req.path.startsWith(QLatin1String("/__control/"))) {
        if (!controlAllowed(req))
            return responder.reply(textReply(403, "control routes need the control key and a loopback Host"));
        return responder.reply(control(req));
    }
    record(QStringLiteral("api"), req);
    // The route runs before the faults are looked at, so a request whose reply is dropped or
    // replaced has still done its work, such as storing data.
    deliver(req.path, api(req), responder);
}

// The order of the checks decides which error a client sees: a missing header comes before a bad
// token, a bad token before an old version, and an old version before an unknown route.
DevHttpResponse DevServer::api(const DevHttpRequest& req) {
    for (const QByteArray& name : commonHeaders()) {
        // Header names are looked up in lower case. The header only has to be there; an empty
        // value passes this check.
        if (!req.headers.contains(name.toLower())) return textReply(400, "missing header " + name);
    }
    QString userId;
    const bool open = m_openRoutes.contains(routeKey(req.method, req.path));
    // An open route counts as valid without a look at the token, which leaves userId empty.
    switch (open ? DevStore::TokenState::valid : m_store.tokenState(QString::fromUtf8(req.header("token")), &userId)) {
    case DevStore::TokenState::unknown: return envelope(-151, QStringLiteral("请先登录"));
    case DevStore::TokenState::expired: return envelope(-154, QStringLiteral("登录已过期"));
    case DevStore::TokenState::valid: break;
    }
    const QVersionNumber sent = QVersionNumber::fromString(QString::fromUtf8(req.header("AppVersion")));
    // Compared number by number, so 1.10 is newer than 1.9. Text that is no version gives an empty
    // one, which is older than any minimum. Open routes are checked too, so an old client cannot
    // sign in either.
    if (!m_minVersion.isEmpty() && sent < QVersionNumber::fromString(m_minVersion)) {
        return envelope(403, QStringLiteral("请升级到最新版本"), m_notice);
    }
    auto route = m_routes.constFind(routeKey(req.method, req.path));
    if (route == m_routes.constEnd()) {
        // Routes with a trailing parameter are registered with a final "/*".
        const QString parent = req.path.left(req.path.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/*");
        route = m_routes.constFind(routeKey(req.method, parent));
    }
    if (route == m_routes.constEnd()) return textReply(404, "no such route");
    return (*route)(userId, req);
}

void DevServer::installRoutes() {
    setRoute("GET", QStringLiteral("/v1/user/info"), [this](const QString& userId, const DevHttpRequest&) {
        const auto u = m_store.user(userId);
        if (!u) return envelope(500, QStringLiteral("用户不存在"));
        // The user record's wire form: the register time as text, the fill
        // flag as 0/1 and the show flag as a bool, as the client reads them.
        return envelope(100, QStringLiteral("success"),
                        QJsonObject{{"user_id", u->userId}, {"user_name", u->userName}, {"avatar", u->avatar},
                                    {"namespace", u->nameSpace},
                                    {"register_time", QString::number(u->registerTime)},
                                    {"is_fill_portrait", 1}, {"is_show_portrait", false}});
    });
    // The pulls: items updated at or after "pull_align_time", oldest first,
    // in pages of at most 299 ("page" counts from 1).
    using Page = QJsonArray (DevStore::*)(const QString&, qint64, int, int) const;
    // Both pulls share the paging; they differ only in the store method that reads the page and
    // the function that encodes it.
    const auto pullRoute = [this](Page read, QByteArray (*encode)(const QJsonArray&, int, int)) {
        return [this, read, encode](const QString& userId, const DevHttpRequest& req) {
            // A missing or unreadable size is 0 and becomes 1; 1000 becomes 299.
            const int size = std::clamp(req.query.queryItemValue(QStringLiteral("page_size")).toInt(), 1, kPullPageSize);
            // Page 3 at size 299 starts at item 598. A missing page counts as page 1, so the
            // offset is never below 0.
            const int offset = (std::max(1, req.query.queryItemValue(QStringLiteral("page")).toInt()) - 1) * size;
            const qint64 since = req.query.queryItemValue(QStringLiteral("pull_align_time")).toLongLong();
            const QJsonArray items = (m_store.*read)(userId, since, offset, size);
            // The total is the number of items on this page, not of all that match.
            return DevHttpResponse{200, "application/octet-stream", encode(items, int(items.size()), 100), {}};
        };
    };
    setRoute("GET", QStringLiteral("/v1/pull/block"), pullRoute(&DevStore::notes, &DevPull::blockList));
    setRoute("GET", QStringLiteral("/v1/pull/tag"), pullRoute(&DevStore::tags, &DevPull::userTag));
    // Usage events: "/v1/system/visitor/<code>", optionally "?visit_time=<s>".
    setRoute("GET", QStringLiteral("/v1/system/visitor/*"), [](const QString&, const DevHttpRequest& req) {
        bool ok = false;
        // Only a whole number is accepted as the last part of the path; its value is not used.
        req.path.section(QLatin1Char('/'), -1).toInt(&ok);
        return ok ? envelope(100, QStringLiteral("success")) : envelope(500, QStringLiteral("bad event code"));
    });
}

void DevServer::installSignInRoutes() {
    // Both answer as decoded JSON: a refusal's message is shown to the user.
    setOpenRoute("POST", QStringLiteral("/v1/user/sms/code"), [this](const QString&, const DevHttpRequest& req) {
        const QString phone = bodyObject(req).value(QStringLiteral("phone")).toString();
        // Asked before a code is issued, so a locked phone gets no new one and sees the lockout
        // message.
        if (m_signIn.isLockedOut(phone)) return jsonEnvelope(1003, QStringLiteral("验证码错误次数过多，请稍后重新获取"));
        if (!m_signIn.issueCode(phone)) return jsonEnvelope(1001, QStringLiteral("手机号格式不正确"));
        return jsonEnvelope(100, QStringLiteral("success"), true);
    });
    setOpenRoute("POST", QStringLiteral("/v1/user/login"), [this](const QString&, const DevHttpRequest& req) {
        const QJsonObject form = bodyObject(req);
        const auto result = m_signIn.signIn(form.value(QStringLiteral("phone")).toString(),
                                            form.value(QStringLiteral("sms_code")).toString());
        // A result without a user is a refusal, and its own text goes to the client.
        if (!result.user) return jsonEnvelope(1002, result.error);
        return jsonEnvelope(100, QStringLiteral("success"), *result.user);
    });
}

void DevServer::onObjectStore(const DevHttpRequest& req, const DevHttpResponder& responder) {
    record(QStringLiteral("store"), req);
    DevHttpResponse response = textReply(404, "not found");
    // Anything but a file download or a POST keeps the 404 set above.
    if (req.method == "GET" && req.path.startsWith(QLatin1String("/files/"))) {
        response = download(req);
    } else if (req.method == "POST") {
        // A form upload: the object key comes back with a link to it.
        const QString key = QStringLiteral("upload/") + QString::number(m_store.received(QStringLiteral("store")).size());
        response = jsonReply(QJsonObject{{"path", key}, {"url", storeBase() + QStringLiteral("/files/") + key}});
    }
    deliver(req.path, response, responder);
}

DevHttpResponse DevServer::download(const DevHttpRequest& req) const {
    // The name is all that follows "/files/", slashes included, so a key like "upload/1" stays
    // whole.
    const QString name = req.path.mid(int(qstrlen("/files/")));
    const auto blob = m_blobs.constFind(name);
    if (blob == m_blobs.constEnd()) return textReply(404, "not found");
    const QByteArray range = req.header("Range");
    static const QRegularExpression rx(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const auto m = rx.match(QString::fromLatin1(range));
    // A missing header, or a form the pattern does not take, such as "bytes=-5" or several ranges,
    // gets the whole file with 200.
    if (range.isEmpty() || !m.hasMatch()) return {200, "application/octet-stream", *blob, {}};
    const qint64 size = blob->size();
    const qint64 from = m.captured(1).toLongLong();
    // The end is inclusive and cut to the file: with 100 bytes, "bytes=90-" and "bytes=90-200"
    // both give 90 to 99, which is 10 bytes.
    const qint64 to = m.captured(2).isEmpty() ? size - 1 : std::min(size - 1, m.captured(2).toLongLong());
    // A start past the end is refused: 100 in a file of 100 bytes is above the last index 99. An
    // empty file has last index -1, so every range of it is refused.
    if (from > to) return textReply(416, "bad range");
    DevHttpResponse r{206, "application/octet-stream", blob->mid(from, to - from + 1), {}};
    r.extraHeaders.append({"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(from).arg(to).arg(size).toLatin1()});
    return r;
}

// The names handled here are tried before the registered ones, so a route registered under the
// same method and name would not be reached.
DevHttpResponse DevServer::control(const DevHttpRequest& req) {
    const QString what = req.path.mid(int(qstrlen("/__control/")));
    const QJsonObject o = bodyObject(req);
    const auto s = [&o](const char* key) { return o.value(QLatin1String(key)).toString(); };
    // A false result becomes a 400, so a caller can go by the status alone.
    const auto done = [](bool ok) { return jsonReply(QJsonObject{{"ok", ok}}, ok ? 200 : 400); };
    if (req.method == "POST" && what == QLatin1String("user")) {
        return done(seedUser({s("user_id"), s("phone"), s("namespace"), s("user_name"), s("avatar"),
                              o.value(QStringLiteral("register_time")).toInteger()},
                             s("token"), s("sms_code")));
    }
    if (req.method == "GET" && what == QLatin1String("sms-code")) {
        const QString phone = req.query.queryItemValue(QStringLiteral("phone"));
        const auto code = m_signIn.lastCode(phone);
        // 404 tells that the phone has no code to show.
        if (!code) return jsonReply(QJsonObject{{"ok", false}}, 404);
        return jsonReply(QJsonObject{{"phone", phone}, {"code", *code}});
    }
    if (req.method == "POST" && what == QLatin1String("token")) {
        return done(m_store.putToken(s("token"), s("user_id"), o.value(QStringLiteral("expired")).toBool()));
    }
    if (req.method == "POST" && (what == QLatin1String("notes") || what == QLatin1String("tags"))) {
        bool ok = true;
        for (const QJsonValue& v : o.value(QStringLiteral("items")).toArray()) {
            // The store call stands before "&& ok" so that every item is tried even after one has
            // failed; the other way round, the first failure would skip the rest.
            ok = (what == QLatin1String("notes") ? m_store.putNote(s("user_id"), v.toObject())
                                                 : m_store.putTag(s("user_id"), v.toObject())) && ok;
        }
        return done(ok);
    }
    if (what == QLatin1String("received")) {
        if (req.method == "DELETE") {
            m_store.clearReceived();
            return done(true);
        }
        QJsonArray out;
        for (const auto& r : m_store.received(req.query.queryItemValue(QStringLiteral("channel")))) {
            out.append(QJsonObject{{"channel", r.channel}, {"method", r.method}, {"path", r.path},
                                   {"headers", r.headers}, {"body", QString::fromUtf8(r.body)}});
        }
        return jsonReply(out);
    }
    if (what == QLatin1String("http-fault")) {
        if (req.method == "DELETE") {
            clearHttpFaults();
            return done(true);
        }
        // Without values the fault has no limit on its uses, no delay and keeps the route's
        // status.
        DevHttpFault fault{s("path"), o.value(QStringLiteral("remaining")).toInt(-1), o.value(QStringLiteral("refuse")).toBool(),
                           o.value(QStringLiteral("never_reply")).toBool(), o.value(QStringLiteral("delay_ms")).toInt(),
                           o.value(QStringLiteral("status")).toInt(), optionalBytes(o, "body"), s("content_type").toUtf8()};
        // "code": the path's envelope with that code, where no body is given.
        if (o.value(QStringLiteral("code")).isDouble() && !fault.body) {
            // The given path is compared whole here, so only a full pull path gets a protobuf
            // body; a shorter prefix gets the JSON envelope.
            const DevHttpResponse reply = codeEnvelope(fault.pathPrefix, o.value(QStringLiteral("code")).toInt());
            fault.body = reply.body;
            if (fault.contentType.isEmpty()) fault.contentType = reply.contentType;
        }
        addHttpFault(fault);
        return done(true);
    }
    if (what == QLatin1String("ws-fault")) {
        if (req.method == "DELETE") {
            m_ws.clearFaults();
            return done(true);
        }
        DevWsFault f{s("event"), o.value(QStringLiteral("remaining")).toInt(-1), o.value(QStringLiteral("never_reply")).toBool(),
                     o.value(QStringLiteral("delay_ms")).toInt(), std::nullopt, s("message"), s("raw").toUtf8()};
        // Set only when given, so that a code of 0 differs from no code at all.
        if (o.contains(QStringLiteral("code"))) f.code = o.value(QStringLiteral("code")).toInt();
        f.refuse = o.value(QStringLiteral("refuse")).toBool();
        f.dropReply = o.value(QStringLiteral("drop_reply")).toBool();
        m_ws.addFault(f);
        return done(true);
    }
    if (req.method == "POST" && what == QLatin1String("ws-push")) {
        m_ws.push(s("user_id"), s("event"), s("content"));
        return done(true);
    }
    if (req.method == "POST" && what == QLatin1String("ws-raw")) {
        m_ws.sendRaw(s("text").toUtf8());
        return done(true);
    }
    if (req.method == "POST" && what == QLatin1String("ws-drop")) {
        m_ws.dropAll();
        return done(true);
    }
    if (req.method == "POST" && what == QLatin1String("ws-refuse")) {
        m_ws.setRefuse(o.value(QStringLiteral("refuse")).toBool());
        return done(true);
    }
    if (req.method == "POST" && what == QLatin1String("version")) {
        setVersionNotice(s("min_version"), o.value(QStringLiteral("notice")).toObject());
        return done(true);
    }
    // Reached when no name above matched; here the routes that other classes registered get their
    // turn.
    if (const auto route = m_controlRoutes.constFind(routeKey(req.method, what)); route != m_controlRoutes.constEnd())
        return (*route)(req);
    return textReply(404, "no such control route");
}

// The name comes without "/__control/", as control() cuts that off before the lookup.
void DevServer::setControlRoute(const QByteArray& method, const QString& name, ControlRoute route) {
    m_controlRoutes.insert(routeKey(method, name), std::move(route));
}
