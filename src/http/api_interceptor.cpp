/*
 * Decides which requests carry the sign-in token and the other common headers, and decodes text
 * replies ahead of the caller. onRequest matches the URL against the two hosts configured for the
 * current environment and asks TokenTransport before it adds anything. onResponse works on its
 * own, with the event bus as its side channel.
 */
#include "http/api_interceptor.h"

#include "beans/version_models.h"
#include "config/global.h"
#include "http/token_transport.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/device_id.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"

#include <QJsonDocument>
#include <QVariant>

namespace {
// Compares scheme, host and port but not the path. Default ports are filled in, so an https URL
// without a port equals one with 443. An empty base matches nothing.
bool sameOrigin(const QUrl& a, const QString& baseText) {
    if (baseText.isEmpty()) return false;
    const QUrl b(baseText);
    return b.isValid() && a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}
}  // namespace

bool ApiInterceptor::isApiHost(const QUrl& url) {
    return sameOrigin(url, AppSettings::httpBase(Global::runEnv)) || sameOrigin(url, AppSettings::ossTokenHost(Global::runEnv));
}

QList<QPair<QByteArray, QByteArray>> ApiInterceptor::commonHeaders() {
    const QByteArray now = QByteArray::number(Clock::instance().nowMs());
    const QString token = AppStorageUtil::getString(QStringLiteral("authToken"), QString());
    // Done on each build of the headers, so a token from a new sign-in is registered before it is
    // used.
    LogUtils::registerSecret(token);
    const QByteArray version = Global::appVersion.toUtf8();
    return {{"timestamp", now},
            {"Source", "windows"},
            {"AppVersion", version},
            {"token", token.toUtf8()},
            {"X-Orvend-Id", now},
            {"Device-Id", DeviceId::current().toUtf8()},
            {"Version", version},
            {"Download-Channel", "official"}};
}

bool ApiInterceptor::onRequest(QNetworkRequest& request) {
    // True here means "send it as it is": other hosts are let through without the common headers.
    if (!isApiHost(request.url())) return true;
    if (!TokenTransport::allows(request.url())) {
        LogUtils::e(TokenTransport::refusal(QStringLiteral("http request"), request.url()));
        return false;
    }
    // An empty value is still sent (a null one would drop the header).
    for (const auto& [name, value] : commonHeaders()) request.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    return true;
}

std::optional<QJsonObject> ApiInterceptor::onResponse(const QByteArray& text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue data = o.value(QStringLiteral("data"));
    // toInt() gives 0 for a string, so only a numeric 403 counts. The object is still returned,
    // and the caller sees the code as well.
    if (o.value(QStringLiteral("code")).toInt() == 403 && !data.isNull() && !data.isUndefined()) {
        if (data.isObject()) {
            const auto notice = APPVersionSocketModel::fromJson(data.toObject().toVariantMap());
            EventBus::instance().emit(QStringLiteral("httpUpdateVersion"), QVariant(notice.toJson()));
        } else {
            LogUtils::e(QStringLiteral("解析403报错========") + QStringLiteral("the notice is not an object"));
        }
    }
    return o;
}
