/*
 * Reads a socket frame into a reply model and builds the replies the client makes up itself.
 * Reading stops at the first key of the wrong kind, while missing and null keys are accepted and
 * leave their field unset.
 */
#include "socket/send_response_model.h"

#include "socket/send_request_model.h"

#include <cmath>

namespace {
bool readText(const QJsonObject& o, const char* key, QString& out, QString* error) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Leaves out untouched, so an absent text stays null and can be told from an empty one.
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isString()) {
        if (error) *error = QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}
}  // namespace

std::optional<SendResponseModel> SendResponseModel::fromJson(const QJsonObject& o, QString* error) {
    SendResponseModel m;
    if (!readText(o, "request_id", m.requestId, error) || !readText(o, "event", m.event, error) ||
        !readText(o, "message", m.message, error) || !readText(o, "content", m.content, error)) {
        return std::nullopt;
    }
    const QJsonValue code = o.value(QStringLiteral("code"));
    if (!code.isUndefined() && !code.isNull()) {
        const double d = code.toDouble(std::nan(""));
        // 200 and 200.0 pass, while 200.5, "200" and 3000000000 are refused. The size limit also
        // guarantees that the cast to int below fits.
        if (!code.isDouble() || d != std::floor(d) || std::abs(d) > 2147483647.0) {
            if (error) *error = QStringLiteral("\"code\" is not a whole number");
            return std::nullopt;
        }
        m.code = int(d);
    }
    return m;
}

QJsonObject SendResponseModel::toJson() const {
    // A null text is written as JSON null and an empty one as "".
    auto text = [](const QString& s) { return s.isNull() ? QJsonValue() : QJsonValue(s); };
    return {{"requestId", text(requestId)}, {"event", text(event)},
            {"code", code ? QJsonValue(*code) : QJsonValue()}, {"message", text(message)}, {"content", text(content)}};
}

SendResponseModel SendResponseModel::socketNotConnect(const SendRequestModel& r) {
    return {r.requestId, r.event, -1, QString(), QString()};
}

SendResponseModel SendResponseModel::socketTimeoutCall(const SendRequestModel& r) {
    return {r.requestId, r.event, -2, QString(), QString()};
}

SendResponseModel SendResponseModel::socketFailure(int code, const QString& message) {
    return {QString(), QString(), code, message, QString()};
}

SendResponseModel SendResponseModel::socketConnected(const QString& stateName) {
    // The state name travels as the event, which is how handleCallback finds the listeners for it;
    // there is no request id or code.
    return {QString(), stateName, std::nullopt, QString(), QString()};
}
