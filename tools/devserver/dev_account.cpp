/*
 * Gives the development server its account calls: signing out, removing the account and changing
 * the name or avatar. The first two are HTTP routes that end the caller's token, and the third is
 * an event on the socket. Each first looks up its kind in a shared table of failure codes and, if
 * one is set, answers with it before changing anything. The control route fills that table while
 * the server runs.
 */
#include "dev_account.h"

#include "dev_server.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// These names are both the keys of the failure table and the fields the control route accepts.
const QStringList kKinds{QStringLiteral("logout"), QStringLiteral("unregister"), QStringLiteral("update_user_info")};

QJsonObject requestOf(const QJsonObject& frame) {
    return QJsonDocument::fromJson(frame.value(QStringLiteral("request")).toString().toUtf8()).object();
}

}  // namespace

DevAccount::DevAccount(DevServer& server, QObject* parent) : QObject(parent), m_server(server) {
    // Both end the token the request came with; the next request with it is
    // told the sign-in expired.
    const auto endToken = [this](const DevHttpRequest& req, const QString& userId) {
        // Runs only after the failure check, so a sign-out made to fail leaves the token working.
        m_server.store().putToken(QString::fromUtf8(req.header("token")), userId, true);
    };
    server.setRoute("POST", QStringLiteral("/v1/user/logout"), [this, endToken](const QString& userId, const DevHttpRequest& req) {
        // A kind without an entry gives 0, which counts as no failure.
        if (const int code = m_failures.value(QStringLiteral("logout"))) return DevServer::envelope(code, QStringLiteral("退出失败"));
        endToken(req, userId);
        ++m_logouts;
        return DevServer::envelope(100, QStringLiteral("success"));
    });
    server.setRoute("POST", QStringLiteral("/v1/user/unregister"), [this, endToken](const QString& userId, const DevHttpRequest& req) {
        if (const int code = m_failures.value(QStringLiteral("unregister"))) return DevServer::envelope(code, QStringLiteral("注销失败"));
        endToken(req, userId);
        m_removed.insert(userId);
        return DevServer::envelope(100, QStringLiteral("success"));
    });
    // Replaces the plain store of the change with one that can be made to fail.
    server.ws().setEventHandler(QStringLiteral("update_user_info"), [this](const QString& userId, const QJsonObject& frame) {
        if (const int code = m_failures.value(QStringLiteral("update_user_info")))
            return QJsonObject{{"code", code}, {"message", QStringLiteral("修改失败")}};
        auto user = m_server.store().user(userId);
        if (!user) return QJsonObject{{"code", 404}, {"message", QStringLiteral("用户不存在")}};
        const QJsonObject req = requestOf(frame);
        // Only fields present in the request change. A name sent as an empty string is present, so
        // it replaces the old one.
        if (req.contains(QStringLiteral("name"))) user->userName = req.value(QStringLiteral("name")).toString();
        if (req.contains(QStringLiteral("avatar"))) user->avatar = req.value(QStringLiteral("avatar")).toString();
        m_server.store().putUser(*user);
        return QJsonObject{};
    });
    server.setControlRoute("POST", QStringLiteral("account"), [this](const DevHttpRequest& req) {
        const QJsonObject o = QJsonDocument::fromJson(req.body).object();
        // A body of {"logout":500} makes sign-outs fail until {"logout":0} arrives. Kinds not
        // named keep their setting, other fields are ignored, and a value that is not a number
        // reads as 0 and so clears the failure.
        for (const QString& kind : kKinds)
            if (o.contains(kind)) setFailure(kind, o.value(kind).toInt());
        return DevHttpResponse{200, "application/json", R"({"ok":true})", {}};
    });
}

void DevAccount::setFailure(const QString& kind, int code) {
    if (code == 0)
        m_failures.remove(kind);
    else
        m_failures.insert(kind, code);
}
