/*
 * Sends HTTP requests and turns each outcome into a completion call. The public calls build a
 * RawRequest and pass it to send(), which runs the interceptor, starts the reply and gives it to
 * an HttpCall. That object collects the body, watches the time-outs, classifies the outcome and
 * then deletes itself. JSON calls and uploads go on to parseData or formatError, which choose
 * between callbacks, toasts and the tokenInvalid event; the two downloads judge the raw reply
 * themselves.
 */
#include "http/dio_manager.h"

#include "config/global.h"
#include "http/api_interceptor.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>

QString DioError::typeName(DioErrorType type) {
    switch (type) {
    case DioErrorType::connectionTimeout: return QStringLiteral("connectionTimeout");
    case DioErrorType::sendTimeout: return QStringLiteral("sendTimeout");
    case DioErrorType::receiveTimeout: return QStringLiteral("receiveTimeout");
    case DioErrorType::badResponse: return QStringLiteral("badResponse");
    case DioErrorType::cancel: return QStringLiteral("cancel");
    case DioErrorType::badCertificate: return QStringLiteral("badCertificate");
    case DioErrorType::connectionError: return QStringLiteral("connectionError");
    case DioErrorType::unknown: return QStringLiteral("unknown");
    }
    // Reached only with a value outside the enum. With no default case above, the compiler can
    // warn when a new kind is not handled.
    return QStringLiteral("unknown");
}

namespace {
const QString kNetworkToast = QStringLiteral("网络不稳定，请检查你的网络");

// Whole multiples are shortened and the rest stays exact: 2097152 becomes "2 MiB", 1500000 becomes
// "1500000 bytes".
QString sizeText(qint64 bytes) {
    constexpr qint64 kMiB = 1024 * 1024;
    return bytes % kMiB == 0 ? QStringLiteral("%1 MiB").arg(bytes / kMiB) : QStringLiteral("%1 bytes").arg(bytes);
}

// One request in flight: its reply, its two time-outs and its completion.
// A body kept in memory may not grow past maxBody (0: no limit): the
// request is then aborted, before a hostile or broken server fills memory.
class HttpCall : public QObject {
public:
    // Wires up all signals before control returns to the event loop, so none of the reply's
    // signals is missed. The reply and this object are both released in finish().
    HttpCall(QNetworkReply* reply, const DioManager::RawRequest& raw, qint64 maxBody,
             Completion<DioManager::RawReply> done, QObject* parent)
        : QObject(parent), m_reply(reply), m_request(raw), m_maxBody(maxBody), m_done(std::move(done)) {
        m_connectTimer = Clock::instance().createTimer(this);
        m_receiveTimer = Clock::instance().createTimer(this);
        for (auto* t : {m_connectTimer.get(), m_receiveTimer.get()}) t->setSingleShot(true);
        m_connectTimer->setCallback([this] { timeOut(DioErrorType::connectionTimeout); });
        m_receiveTimer->setCallback([this] { timeOut(DioErrorType::receiveTimeout); });
        // The receive timer is not started here: connected() or activity() does that, so the wait
        // for a connection counts against connectMs alone. A limit of 0 or less switches that
        // timer off.
        if (raw.connectMs > 0) m_connectTimer->start(raw.connectMs);

        connect(reply, &QNetworkReply::requestSent, this, &HttpCall::connected);
        // Qt 6.4 reports requestSent only for requests with a body; a
        // body-less request goes out as soon as its socket connects, and a
        // refused or unreachable host is reported by the network layer.
        if (!raw.multipart && raw.body.isEmpty()) {
            connect(reply, &QNetworkReply::socketStartedConnecting, this, &HttpCall::connected);
        }
        connect(reply, &QNetworkReply::metaDataChanged, this, &HttpCall::activity);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            // A declared length over the limit aborts the call before the body is read.
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid()) checkSize(length.toLongLong());
        });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            // Bytes that went out prove the connection stands, even if requestSent has not been
            // seen yet.
            if (sent > 0) m_connectTimer->stop();
            // Qt reports a total of -1 when the size is unknown and may report 0, so the check
            // also keeps the division valid.
            if (m_request.uploadProgress && total > 0) m_request.uploadProgress(double(sent) / double(total));
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64 total) {
            // Comes before the early returns: arriving bytes must restart the receive timer even
            // when nobody listens for progress.
            activity();
            if (!m_request.downloadProgress) return;
            // An error page's bytes are none of the file.
            const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status > 299) return;
            const auto share = DioManager::receivedFraction(got, total, m_reply->rawHeader("Content-Range"));
            if (share) m_request.downloadProgress(*share);
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            // Once the call is given up, late bytes are dropped; they must neither grow the body
            // nor restart the receive timer.
            if (m_timedOut || m_tooLarge) return;
            activity();
            // With a sink the bytes go straight through and m_body stays empty, which is why no
            // size check is needed on this branch.
            if (m_request.sink) {
                m_request.sink->write(m_reply->readAll());
            } else {
                m_body += m_reply->readAll();
                checkSize(m_body.size());
            }
        });
        connect(reply, &QNetworkReply::finished, this, &HttpCall::finish);
    }

private:
    void connected() {
        m_connectTimer->stop();
        if (m_request.receiveMs > 0) m_receiveTimer->start(m_request.receiveMs);
    }
    // Each sign of life restarts the timer, so receiveMs limits the silence between two events and
    // not the whole transfer. With 10000 a reply may take a minute, as long as no gap reaches ten
    // seconds.
    void activity() {
        m_connectTimer->stop();
        if (m_request.receiveMs > 0) m_receiveTimer->start(m_request.receiveMs);
    }
    void timeOut(DioErrorType type) {
        // Set before abort(): aborting leads to finished(), and classify() needs the flag to tell
        // a time-out from a cancel.
        m_timedOut = type;
        m_reply->abort();
    }
    void checkSize(qint64 bytes) {
        // A body of exactly m_maxBody bytes passes. The last two checks keep a call that was
        // already given up from being logged and aborted again.
        if (m_maxBody <= 0 || bytes <= m_maxBody || m_tooLarge || m_timedOut) return;
        m_tooLarge = true;
        LogUtils::e(QStringLiteral("http reply of %1 is over the %2 limit: refused")
                        .arg(m_reply->url().path(), sizeText(m_maxBody)));
        m_reply->abort();
    }

    // Runs on finished(), which also follows an abort, so success, failure, time-out and refusal
    // all end here. The body has to be settled before classify() is called, because the size check
    // can still turn a good reply into a refused one.
    void finish() {
        m_connectTimer->stop();
        m_receiveTimer->stop();
        DioManager::RawReply out;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without an HTTP answer the attribute is invalid and the status keeps its default;
        // classify() reads a negative status as "none".
        if (status.isValid()) out.status = status.toInt();
        out.statusMessage = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        out.contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        out.contentRange = m_reply->rawHeader("Content-Range");
        const QByteArray rest = m_timedOut || m_tooLarge ? QByteArray() : m_reply->readAll();
        if (m_request.sink) {
            // The sink receives whatever came, an error page included. Its owner must look at the
            // outcome before keeping the data, as downloadFile does.
            m_request.sink->write(rest);
        } else if (!m_tooLarge) {
            out.body = m_body + rest;
            // The last bytes may be what crosses the limit.
            if (m_maxBody > 0 && out.body.size() > m_maxBody) {
                // Sets m_tooLarge, which classify() turns into an error below; the body is emptied
                // so that a refused reply hands over no bytes.
                checkSize(out.body.size());
                out.body.clear();
            }
        }
        out.error = classify(out.status);
        m_reply->deleteLater();
        // The completion is taken out of the member and called last. Both deletions are only
        // queued at that point and take effect back in the event loop, so this object is still
        // valid while the completion runs.
        auto done = std::move(m_done);
        deleteLater();
        done(out);
    }

    // Gives nullopt for success. The order of the checks matters: this class's own aborts come
    // first, then the HTTP status, then Qt's error code, because the later sources also report
    // something for the earlier cases.
    std::optional<DioError> classify(int status) const {
        DioError e;
        // A signed link carries its signature in the query: keep it out of the log.
        const QUrl url = m_reply->url();
        e.cause = m_reply->errorString().replace(url.toString(), url.toString(QUrl::RemoveQuery));
        // Qt sees a refused or timed-out reply as a cancelled operation, so both flags must be
        // tested before the switch below.
        if (m_tooLarge) {
            e.type = DioErrorType::unknown;
            e.message = QStringLiteral("reply over %1 refused").arg(sizeText(m_maxBody));
            return e;
        }
        if (m_timedOut) {
            e.type = *m_timedOut;
            e.message = e.type == DioErrorType::connectionTimeout ? QStringLiteral("connection timed out")
                                                                  : QStringLiteral("receive timed out");
            return e;
        }
        // Qt has its own error codes for statuses such as 404; testing the status first keeps the
        // number, which downloadFailureText needs. A 200 whose connection broke midway passes this
        // test and is sorted by the switch.
        if (status >= 0 && (status < 200 || status > 299)) {
            e.type = DioErrorType::badResponse;
            e.status = status;
            e.message = QStringLiteral("bad response status %1").arg(status);
            return e;
        }
        switch (m_reply->error()) {
        case QNetworkReply::NoError: return std::nullopt;
        case QNetworkReply::SslHandshakeFailedError:
            e.type = DioErrorType::badCertificate;
            break;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            e.type = DioErrorType::connectionError;
            // downloadFailureText reads this flag to show its "connection failed" text instead of
            // the raw message.
            e.socketCause = true;
            break;
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::UnknownNetworkError:
            // The type stays unknown although the socket broke, so only socketCause tells this
            // case from an unclassified one.
            e.type = DioErrorType::unknown;
            e.socketCause = true;
            break;
        // Aborts made by timeOut() and checkSize() have returned above, so this one came from
        // somewhere else.
        case QNetworkReply::OperationCanceledError:
            e.type = DioErrorType::cancel;
            break;
        default:
            e.type = DioErrorType::unknown;
            break;
        }
        e.message = e.cause;
        return e;
    }

    QNetworkReply* m_reply;
    // Holds the sink as a plain pointer, so the sink must outlive the call. downloadFile ensures
    // that by capturing its file in the completion.
    DioManager::RawRequest m_request;
    qint64 m_maxBody = 0;
    QByteArray m_body;
    bool m_tooLarge = false;
    Completion<DioManager::RawReply> m_done;
    std::unique_ptr<AppTimer> m_connectTimer;
    std::unique_ptr<AppTimer> m_receiveTimer;
    // Empty until a timer fires, then the kind of time-out that ended the call.
    std::optional<DioErrorType> m_timedOut;
};

// Writes a JSON value as query text: strings unquoted, null as an empty value, arrays and objects
// as compact JSON.
QString queryValue(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // JSON numbers are doubles, so whole ones are printed as integers: 20.0 becomes "20",
        // while 1.5 stays "1.5".
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QString();
    default:
        return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
}

}  // namespace

// Adds the parameters to the URL's query in key order, each value encoded
// fully (a "+" stays a plus).
QUrl DioManager::withQuery(QUrl url, const QJsonObject& params) {
    if (params.isEmpty()) return url;
    // Starts from the encoded query so that existing parameters survive. With "x=1" present, a =
    // "1+1" and b = 2 give "x=1&a=1%2B1&b=2".
    QString query = url.query(QUrl::FullyEncoded);
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!query.isEmpty()) query += QLatin1Char('&');
        query += QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(queryValue(it.value())));
    }
    // The text is encoded already, and strict mode takes it as such without trying to repair it.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

namespace {

// Accepts the code as a number or as numeric text, so 100 and "100" are equal. A missing or
// non-numeric code gives nullopt, which matches no known code.
std::optional<int> codeOf(const QJsonObject& o) {
    const QJsonValue v = o.value(QStringLiteral("code"));
    if (v.isDouble()) return v.toInt();
    bool ok = false;
    const int n = v.toString().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString msgOf(const QJsonObject& o) {
    const QJsonValue v = o.value(QStringLiteral("msg"));
    if (v.isNull() || v.isUndefined()) return QString();
    // A JSON document needs an array or object at its root, so another value is wrapped and the
    // brackets are cut off again: 42 becomes "[42]", then "42".
    return v.isString() ? v.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// "bytes 0-(n-1)/n" for the n bytes that arrived.
bool coversWholeFile(const QByteArray& contentRange, qint64 received) {
    static const QRegularExpression rx(QStringLiteral("^bytes 0-(\\d+)/(\\d+)$"));
    const auto m = rx.match(QString::fromLatin1(contentRange).trimmed());
    // A total given as "*" does not match, so a file of unknown size is not taken for complete.
    if (!m.hasMatch()) return false;
    const qint64 last = m.captured(1).toLongLong();
    const qint64 total = m.captured(2).toLongLong();
    // "bytes 0-999/1000" with 1000 bytes received passes, since 999 + 1 == 1000. With 800
    // received, or a range that ends at 499, it fails.
    return last + 1 == total && total == received;
}

// Finds "json" anywhere in the type, so a charset suffix does no harm. A reply without a content
// type counts as text, which decides how its body is checked and whether token codes apply.
bool isJsonType(const QByteArray& contentType) { return contentType.toLower().contains("json"); }

// Compares the token the request went out with to the one stored now. They differ after a new
// sign-in, and an empty stored token matches nothing.
bool carriesCurrentToken(const DioManager::RawReply& reply) {
    const QString current = AppStorageUtil::getString(QStringLiteral("authToken"), QString());
    return !current.isEmpty() && reply.sentToken == current.toUtf8();
}

#ifndef QT_NO_DEBUG
// Text bodies (JSON, messages) hold no control characters but line breaks and tabs.
bool looksBinary(const QByteArray& body) {
    for (char c : body) {
        // Plain char may be signed, and then the bytes of UTF-8 Chinese text would be negative and
        // pass for control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t') return true;
    }
    return false;
}
#endif

// Logs the path without the query, which may hold parameters or a signature. The body is logged in
// debug builds only.
void logExchange(const QByteArray& verb, const QUrl& url, const DioManager::RawReply& r) {
    LogUtils::i(QStringLiteral("http %1 %2 -> %3%4")
                    .arg(QString::fromLatin1(verb), url.path(), QString::number(r.status),
                         r.error ? QStringLiteral(" ") + DioError::typeName(r.error->type) : QString()));
#ifndef QT_NO_DEBUG
    // The sign-in hands out a token and uploads carry signatures: the body
    // is logged only through the masking step.
    // A protobuf pull is binary and holds the user's notes: its size says enough.
    if (r.contentType.contains("protobuf") || looksBinary(r.body))
        LogUtils::d(QStringLiteral("http body: %1 bytes, not text").arg(r.body.size()));
    else if (!r.body.isEmpty())
        LogUtils::d(QStringLiteral("http body: ") + LogUtils::maskBody(r.body));
#endif
}
}  // namespace

DioManager& DioManager::getInstance() {
    // Created on first use and not deleted, so it still exists while static objects are being
    // destroyed at exit.
    static DioManager* instance = new DioManager();
    return *instance;
}

DioManager::DioManager(QObject* parent) : QObject(parent) {
    // The general rule allows a redirect to another host but not from https to http; send()
    // narrows it for requests with a token.
    m_nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// Joins as text, which keeps the path of the base: "/api/" and "/note" give "/api/note". No slash
// is added, so one of the two must bring it. Absolute URLs are returned as given.
QUrl DioManager::resolve(const QString& url) {
    const QUrl given(url);
    if (!given.isRelative()) return given;
    QString base = AppSettings::httpBase(Global::runEnv);
    if (base.endsWith(QLatin1Char('/')) && url.startsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + url);
}

DioManager::RawRequest DioManager::apiRequest(const QString& url) const {
    RawRequest raw;
    raw.request = QNetworkRequest(resolve(url));
    // Suits the JSON calls; postFileThen removes it again.
    raw.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    raw.connectMs = m_timeouts.connectMs;
    raw.receiveMs = m_timeouts.receiveMs;
    return raw;
}

void DioManager::send(RawRequest raw, QObject* context, Completion<RawReply> done) {
    // Must come first: it may stop the request before anything is sent, and it adds the token
    // header that the redirect rule below looks for.
    if (raw.withInterceptor && !ApiInterceptor::onRequest(raw.request)) return refuse(std::move(raw), context, std::move(done));
    // A request that carries the token never follows a redirect elsewhere.
    if (raw.request.hasRawHeader("token")) {
        raw.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }
    QNetworkReply* reply = nullptr;
    if (raw.multipart) {
        reply = m_nam.sendCustomRequest(raw.request, raw.verb, raw.multipart);
        // The parts must live as long as the transfer, so the reply owns them and frees them with
        // itself.
        raw.multipart->setParent(reply);
    } else {
        reply = m_nam.sendCustomRequest(raw.request, raw.verb, raw.body);
    }
    const QByteArray verb = raw.verb;
    const QUrl url = raw.request.url();
    // Read back after the interceptor ran. The stored token may change before the reply comes, and
    // parseData needs the one that was really sent.
    const QByteArray sentToken = raw.request.rawHeader("token");
    // Without a context the completion is not tied to an owner. With one,
    // progress is tied to it too: a view closed mid-transfer (its card gone)
    // hears nothing more.
    auto guardedDone = context ? guarded<RawReply>(context, std::move(done)) : std::move(done);
    if (context) {
        if (raw.uploadProgress) raw.uploadProgress = guarded<double>(context, std::move(raw.uploadProgress));
        if (raw.downloadProgress) raw.downloadProgress = guarded<double>(context, std::move(raw.downloadProgress));
    }
    // A body written to a file may be of any size; one held in memory may not.
    const qint64 maxBody = raw.sink ? 0 : m_maxReplyBytes;
    // No pointer is kept: the call is a child of this manager and deletes itself when it ends. The
    // exchange is logged outside the guard, so it appears even when the context is gone.
    new HttpCall(reply, raw, maxBody, [verb, url, sentToken, guardedDone](RawReply r) {
        logExchange(verb, url, r);
        r.sentToken = sentToken;
        guardedDone(std::move(r));
    }, this);
}

void DioManager::refuse(RawRequest raw, QObject* context, Completion<RawReply> done) {
    // No reply took ownership of the parts, so they are freed here; deleting null does nothing.
    delete raw.multipart;
    RawReply out;
    out.error = DioError{DioErrorType::connectionError, QStringLiteral("refused: plain http to a host that is not this machine"),
                         raw.request.url().toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery), false, -1};
    auto guardedDone = context ? guarded<RawReply>(context, std::move(done)) : std::move(done);
    // Posted, not called directly, so that a refused request also completes after send() has
    // returned, as one that was sent does.
    postToLoop(this, [guardedDone, out] { guardedDone(out); });
}

void DioManager::tokenInvalid() { EventBus::instance().emit(QStringLiteral("tokenInvalid")); }

// A null result stands for failure of some kind. fail or a toast may already have told of it, so
// callers should not report it twice.
QJsonValue DioManager::parseData(const RawReply& reply, const HttpOptions& options, bool* decodingError) {
    // classify() lets 200 to 299 through, but only 200 counts here: a 201 goes to fail with 201 as
    // its code.
    if (reply.status != 200) {
        const QString message = reply.statusMessage.isEmpty() ? QStringLiteral("error") : reply.statusMessage;
        if (options.fail) {
            options.fail(reply.status, message);
        } else if (options.withLoading) {
            ToastUtil::showError(message);
        }
        return QJsonValue();
    }
    const bool asText = !isJsonType(reply.contentType);
    // A body that does not parse gives an empty object and therefore no code, which ends in the
    // failure branch below.
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    const std::optional<int> code = codeOf(o);
    // The expired-token codes count only in a body that arrived as text.
    if (asText && !reply.body.isEmpty() && code && (*code == -151 || *code == -154)) {
        // Only the sign-in the request was made for has expired: an answer to
        // one sent signed out or by an earlier account must not end the next.
        if (carriesCurrentToken(reply)) {
            LogUtils::i(QStringLiteral("http token expired, code %1").arg(*code));
            tokenInvalid();
        } else {
            LogUtils::i(QStringLiteral("http token refused, code %1, for a request of no current sign-in").arg(*code));
        }
        // fail is not called and no toast is shown; for a current token the tokenInvalid event
        // does the telling.
        return QJsonValue();
    }
    if (code == 100) {
        const QJsonValue data = o.value(QStringLiteral("data"));
        // Success without data must differ from the null that means failure, hence this text.
        if (data.isNull() || data.isUndefined()) return QStringLiteral("success");
        if (!data.isString()) return data;
        // Data that is a string is taken as JSON inside JSON: the text {"id":1} comes back as an
        // object. Plain words such as "done" set decodingError and give null.
        QJsonParseError err{};
        const QJsonDocument inner = QJsonDocument::fromJson(data.toString().toUtf8(), &err);
        if (err.error != QJsonParseError::NoError) {
            if (decodingError) *decodingError = true;
            return QJsonValue();
        }
        if (inner.isArray()) return inner.array();
        return inner.object();
    }
    LogUtils::i(QStringLiteral("http failure code %1").arg(code ? QString::number(*code) : QStringLiteral("none")));
    if (options.fail) {
        // The code may be nullopt here when the reply had none. A caller with a fail callback gets
        // no toast, and a text reply without one leaves only the log line.
        options.fail(code, msgOf(o));
    } else if (!asText && options.withLoading) {
        ToastUtil::showError(msgOf(o));
    }
    return QJsonValue();
}

void DioManager::formatError(const DioError& error, const HttpOptions& options) {
    LogUtils::e(QStringLiteral("http failure: %1 (%2) %3").arg(error.message, DioError::typeName(error.type), error.cause));
    switch (error.type) {
    case DioErrorType::unknown:
    case DioErrorType::receiveTimeout:
    case DioErrorType::connectionError:
        // The other kinds are logged and handed to fail without a toast.
        if (options.withLoading) ToastUtil::showError(kNetworkToast);
        break;
    default: break;
    }
    // Not an else branch: unlike in parseData, a failure that showed a toast is passed to fail
    // too, with -1 in place of a server code.
    if (options.fail) options.fail(-1, error.message);
}

// The common path of the JSON verbs. done is called once on each way through the reply handler,
// with null for failure, and after any fail callback.
void DioManager::jsonCall(const QByteArray& verb, const QString& url, const QJsonObject& params, QObject* context,
                          Completion<QJsonValue> done, HttpOptions options, bool decodingIsNetworkFailure) {
    RawRequest raw = apiRequest(url);
    raw.verb = verb;
    if (verb == "GET") {
        raw.request.setUrl(withQuery(raw.request.url(), params));
    } else {
        raw.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    }
    // Taken before raw is moved away; it stands in for the full URL in the error texts.
    const QString path = raw.request.url().path();
    send(std::move(raw), context, [this, done, options, decodingIsNetworkFailure, path](const RawReply& r) {
        if (r.error) {
            formatError(*r.error, options);
            return done(QJsonValue());
        }
        // A text reply must hold a JSON object, a decoded one must be one.
        if (r.body.isEmpty() || !(isJsonType(r.contentType) ? QJsonDocument::fromJson(r.body).isObject()
                                                           : ApiInterceptor::onResponse(r.body).has_value())) {
            // Treated like a transport failure of unknown kind, so withLoading shows the network
            // toast and fail receives -1, even if the status was 200.
            formatError({DioErrorType::unknown, QStringLiteral("reply is not a JSON object"), path, false, r.status},
                        options);
            return done(QJsonValue());
        }
        bool decodingError = false;
        const QJsonValue result = parseData(r, options, &decodingError);
        if (decodingError) {
            // postFormThen wants a callback and toast for data that is not JSON; the other verbs
            // only log it. The result is null either way.
            if (decodingIsNetworkFailure) {
                formatError({DioErrorType::unknown, QString(), path, false, r.status}, options);
            } else {
                LogUtils::e(QStringLiteral("http data of %1 is not JSON").arg(path));
            }
        }
        done(result);
    });
}

void DioManager::executeGet(const QString& url, const QJsonObject& params, QObject* context, Completion<QJsonValue> done,
                            HttpOptions options) {
    jsonCall("GET", url, params, context, std::move(done), std::move(options), false);
}

void DioManager::execute(const QString& url, const QJsonObject& params, QObject* context, Completion<QJsonValue> done,
                         HttpOptions options) {
    jsonCall("POST", url, params, context, std::move(done), std::move(options), false);
}

void DioManager::executePut(const QString& url, const QJsonObject& params, QObject* context, Completion<QJsonValue> done,
                            HttpOptions options) {
    jsonCall("PUT", url, params, context, std::move(done), std::move(options), false);
}

// Sends the same JSON body as execute(). The difference is the last argument, which reports
// undecodable data through formatError.
void DioManager::postFormThen(const QString& url, const QJsonObject& params, QObject* context,
                              Completion<QJsonValue> done, HttpOptions options) {
    jsonCall("POST", url, params, context, std::move(done), std::move(options), true);
}

// Builds one part per field: a text part when filePath is empty, otherwise a part read from the
// file. All files are opened before anything is sent, so an unreadable one cancels the whole
// upload.
void DioManager::postFileThen(const QString& url, ProgressCallback flieUploadProgress, const QList<FormField>& fields,
                              QObject* context, Completion<QJsonValue> done) {
    RawRequest raw = apiRequest(url);
    // An invalid value removes the JSON type set by apiRequest, so that Qt can write the multipart
    // type with its boundary.
    raw.request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    raw.verb = "POST";
    raw.uploadProgress = std::move(flieUploadProgress);
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const FormField& f : fields) {
        QHttpPart part;
        QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(f.name);
        if (f.filePath.isEmpty()) {
            part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            part.setBody(f.value.toUtf8());
        } else {
            // Child of the multipart, which becomes a child of the reply in send(): the file stays
            // open until the reply is deleted.
            auto* file = new QFile(f.filePath, multipart);
            if (!file->open(QIODevice::ReadOnly)) {
                LogUtils::e(QStringLiteral("http upload: cannot read the file part ") + f.name);
                // Also closes the files opened for earlier parts. The completion is posted so that
                // it does not run inside this call.
                delete multipart;
                postToLoop(context, [done] { done(QJsonValue()); });
                return;
            }
            const QString name = f.fileName.isEmpty() ? QFileInfo(f.filePath).fileName() : f.fileName;
            disposition += QStringLiteral("; filename=\"%1\"").arg(name);
            part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            if (!f.mimeType.isEmpty()) part.setHeader(QNetworkRequest::ContentTypeHeader, f.mimeType);
            // The part does not own the device, which is why the file has a parent of its own.
            part.setBodyDevice(file);
        }
        multipart->append(part);
    }
    raw.multipart = multipart;
    send(std::move(raw), context, [this, done](const RawReply& r) {
        // No callback and no toast: a null value is all the caller learns of a failure. An expired
        // token is still announced by parseData.
        const HttpOptions quiet{{}, false};
        if (r.error) {
            formatError(*r.error, quiet);
            return done(QJsonValue());
        }
        const bool isObject = isJsonType(r.contentType) ? QJsonDocument::fromJson(r.body).isObject()
                                                        : ApiInterceptor::onResponse(r.body).has_value();
        done(isObject ? parseData(r, quiet, nullptr) : QJsonValue());
    });
}

void DioManager::download(const QString& url, QObject* context, Completion<std::optional<QByteArray>> done,
                          ProgressCallback flieDownloadProgress) {
    RawRequest raw;
    // Not passed through resolve(), so the address has to be absolute.
    raw.request = QNetworkRequest(QUrl(url));
    raw.connectMs = m_timeouts.connectMs;
    raw.receiveMs = m_timeouts.receiveMs;
    raw.downloadProgress = std::move(flieDownloadProgress);
    // A download is a bare fetch: no common headers, whatever the host.
    raw.withInterceptor = false;
    auto handle = [done](const RawReply& r) {
        // The body is held in memory, so the reply limit applies. A 2xx status other than 200
        // gives nullopt without a toast.
        if (!r.error) return done(r.status == 200 ? std::optional<QByteArray>(r.body) : std::nullopt);
        ToastUtil::showError(downloadFailureText(*r.error));
        done(std::nullopt);
    };
    send(std::move(raw), context, std::move(handle));
}

std::optional<double> DioManager::receivedFraction(qint64 received, qint64 total, const QByteArray& contentRange) {
    static const QRegularExpression rx(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+)$"));
    const auto m = rx.match(QString::fromLatin1(contentRange).trimmed());
    qint64 whole = total;
    if (m.hasMatch()) {
        // The part starts at its first byte: what came before it is not here.
        received += m.captured(1).toLongLong();
        // "bytes 500-999/1000" with 250 bytes received gives (500 + 250) / 1000 = 0.75. Without
        // the header, 250 of 500 gives 0.5.
        whole = m.captured(3).toLongLong();
    }
    // Qt passes -1 for an unknown total; no share can be given then, and the callback is skipped.
    if (whole <= 0 || received < 0) return std::nullopt;
    return qBound(0.0, double(received) / double(whole), 1.0);
}

// Picks the text shown to the user, from the specific to the general: time-outs, 404, other
// statuses from 400 up, broken connections. What is left, such as a cancel, keeps its own message.
QString DioManager::downloadFailureText(const DioError& e) {
    if (e.type == DioErrorType::connectionTimeout || e.type == DioErrorType::sendTimeout ||
        e.type == DioErrorType::receiveTimeout) {
        return QStringLiteral("连接服务器超时，请检查您的网络！");
    }
    if (e.type == DioErrorType::badResponse && e.status == 404) return QStringLiteral("文件不存在，请稍后再试！");
    if (e.type == DioErrorType::badResponse && e.status >= 400) {
        return QStringLiteral("服务器异常(%1)，请稍后再试！").arg(e.status);
    }
    if (e.socketCause) return QStringLiteral("连接服务器失败，请检查您的网络！");
    return e.message;
}

// done receives true when the file is saved, false when only part of it came as a 206, and nullopt
// for any other failure.
void DioManager::downloadFile(const QString& url, const QString& savePath, ProgressCallback progress, QObject* context,
                              Completion<std::optional<bool>> done, DownloadFailedCallback failed) {
    // Told first, then done: the completion alone keeps its three results.
    auto end = [done, failed](std::optional<bool> result, const DownloadFailure& why) {
        // Holds for false as well as nullopt, so a partial reply also calls failed.
        if (failed && result != true) failed(why);
        done(result);
    };
    // The file is written beside its target and renamed over it only once
    // the whole body arrived; a failed download leaves the old file alone.
    auto file = std::make_shared<QSaveFile>(savePath);
    if (!file->open(QIODevice::WriteOnly)) {
        LogUtils::e(QStringLiteral("http download: cannot write ") + QFileInfo(savePath).fileName());
        // The first field is true when the local disk is the cause, here and after a failed
        // commit.
        postToLoop(context, [end] { end(std::nullopt, DownloadFailure{true, QString()}); });
        return;
    }
    RawRequest raw;
    raw.request = QNetworkRequest(resolve(url));
    // Asks for the whole file as a range. A server that supports ranges answers 206 with a
    // Content-Range, others answer 200, so both are accepted below.
    raw.request.setRawHeader("Range", "bytes=0-");
    raw.connectMs = m_timeouts.connectMs;
    raw.receiveMs = m_timeouts.downloadFileReceiveMs;
    raw.downloadProgress = std::move(progress);
    // A plain pointer; the completion below captures the shared file and so keeps it alive during
    // the transfer.
    raw.sink = file.get();
    send(std::move(raw), context, [file, end](const RawReply& r) {
        // pos() is the number of bytes written, since HttpCall::finish writes the last ones before
        // it calls this. A 206 counts as whole only if its range and that number agree.
        const bool whole = !r.error && (r.status == 200 || (r.status == 206 && coversWholeFile(r.contentRange, file->pos())));
        if (whole) {
            // Renames the temporary file over the target; it fails if an earlier write did.
            if (file->commit()) return end(true, {});
            // Every byte arrived; the disk did not take them.
            LogUtils::e(QStringLiteral("http download: cannot write ") + QFileInfo(file->fileName()).fileName() +
                        QStringLiteral(": ") + file->errorString());
            return end(std::nullopt, DownloadFailure{true, QString()});
        }
        // After cancelWriting(), commit() discards the temporary file instead of renaming it, so
        // the target is not touched.
        file->cancelWriting();
        file->commit();
        if (!r.error && r.status == 206) return end(false, {});
        // Without a transport error, for example on a 204, the reason is an empty text.
        end(std::nullopt, DownloadFailure{false, r.error ? downloadFailureText(*r.error) : QString()});
    });
}
