#include "http/api_interceptor.h"

#include "config/app_settings.h"
#include "config/global.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/socket/device_id.h"

#include <QJsonDocument>
#include <QVariant>
#include <stdexcept>

namespace {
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

void ApiInterceptor::onRequest(QNetworkRequest& request) {
    if (!isApiHost(request.url())) return;
    // An empty value is still sent (a null one would drop the header).
    for (const auto& [name, value] : commonHeaders()) request.setRawHeader(name, value.isNull() ? QByteArray("") : value);
}

QJsonObject ApiInterceptor::versionNotice(const QJsonValue& data) {
    if (!data.isObject()) throw std::invalid_argument("version notice is not an object");
    const QJsonObject in = data.toObject();
    QJsonObject out;
    for (const char* key : {"version", "release_content", "download_url"}) {
        const QJsonValue v = in.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        if (!v.isString()) throw std::invalid_argument(std::string(key) + " is not a text");
        out.insert(QLatin1String(key), v);
    }
    const QJsonValue required = in.value(QStringLiteral("is_required"));
    if (!required.isUndefined() && !required.isNull()) {
        bool ok = required.isDouble();
        const qint64 n = ok ? required.toInteger() : required.toString().toLongLong(&ok);
        if (!ok) throw std::invalid_argument("is_required is not a whole number");
        out.insert(QStringLiteral("is_required"), n);
    }
    return out;
}

std::optional<QJsonObject> ApiInterceptor::onResponse(const QByteArray& text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue data = o.value(QStringLiteral("data"));
    if (o.value(QStringLiteral("code")).toInt() == 403 && !data.isNull() && !data.isUndefined()) {
        try {
            EventBus::instance().emit(QStringLiteral("httpUpdateVersion"), QVariant(versionNotice(data)));
        } catch (const std::exception& ex) {
            LogUtils::e(QStringLiteral("解析403报错========") + QString::fromUtf8(ex.what()));
        }
    }
    return o;
}
