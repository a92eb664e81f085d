/*
 * Answers "polish" frames of the server's WebSocket channel by a fixed change to the text they
 * carry, and lets a control route steer the outcome. The constructor registers both handlers; the
 * control handler sets two switches and onPolish reads them on every frame, so a setting holds
 * until it is changed again.
 */
#include "dev_polish.h"

#include "dev_server.h"

#include <QJsonDocument>

namespace {
QJsonObject answer(int code, const QString& message, const QJsonValue& content = QJsonValue::Null) {
    return {{"code", code}, {"message", message}, {"content", content}};
}
}  // namespace

DevPolish::DevPolish(DevServer& server, QObject* parent) : QObject(parent) {
    server.ws().setEventHandler(QStringLiteral("polish"),
                                [this](const QString&, const QJsonObject& frame) { return onPolish(frame); });
    server.setControlRoute("POST", QStringLiteral("polish"), [this](const DevHttpRequest& req) {
        const QJsonObject o = QJsonDocument::fromJson(req.body).object();
        if (o.contains(QStringLiteral("fail_code"))) setFailCode(o.value(QStringLiteral("fail_code")).toInt());
        if (o.contains(QStringLiteral("empty"))) setEmpty(o.value(QStringLiteral("empty")).toBool());
        return DevHttpResponse{200, "application/json", QByteArrayLiteral("{\"ok\":true}"), {}};
    });
}

QString DevPolish::polished(const QString& text) { return text.trimmed() + kMark; }

QJsonObject DevPolish::onPolish(const QJsonObject& frame) const {
    // Counted before any check, so refused requests are in requests() too.
    ++m_requests;
    // The request is JSON text inside the frame; text that is no JSON object gives an empty object
    // and so the 400 below.
    const QJsonObject request =
        QJsonDocument::fromJson(frame.value(QStringLiteral("request")).toString().toUtf8()).object();
    if (request.value(QStringLiteral("unique_id")).toString().isEmpty()) return answer(400, QStringLiteral("缺少文件"));
    if (m_failCode != 0) return answer(m_failCode, QStringLiteral("润色失败"));
    if (m_empty) return answer(200, QStringLiteral("success"), QString());
    return answer(200, QStringLiteral("success"), polished(request.value(QStringLiteral("result")).toString()));
}
