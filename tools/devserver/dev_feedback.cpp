/*
 * Keeps posted feedback in memory and serves a replaceable change log, with a switch that makes
 * either route fail. The HTTP routes and the control route share the same members and read them on
 * each request, so a change made through the control route shows from the next request on.
 */
#include "dev_feedback.h"

#include "dev_server.h"

#include <QJsonDocument>

namespace {
DevHttpResponse text(int status, const QByteArray& body) { return {status, "text/plain; charset=utf-8", body, {}}; }

DevHttpResponse json(const QJsonObject& o) {
    return {200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}

QJsonObject version(const QString& v, const QString& log, const QString& date) {
    return QJsonObject{{"version", v}, {"change_blog", log}, {"date", date}};
}
}  // namespace

DevFeedback::DevFeedback(DevServer& server, QObject* parent)
    : QObject(parent), m_server(server), m_versions(defaultVersions()) {
    installRoutes();
    installControlRoute();
}

QJsonArray DevFeedback::defaultVersions() {
    return {version(QStringLiteral("1.2.0"), QStringLiteral("新增更新日志页面。优化笔记列表的滚动。"), QStringLiteral("2026-03-01")),
            version(QStringLiteral("1.1.0"), QStringLiteral("支持语音笔记转文字。修复若干问题。"), QStringLiteral("2026-02-01")),
            version(QStringLiteral("1.0.0"), QStringLiteral("首个版本。"), QStringLiteral("2026-01-01"))};
}

void DevFeedback::installRoutes() {
    m_server.setRoute("POST", QStringLiteral("/v1/feedback"), [this](const QString&, const DevHttpRequest& req) {
        // Checked before the body is read, so feedback sent while the route is failing is not
        // kept.
        if (m_failing.contains(QStringLiteral("feedback"))) return DevServer::envelope(500, QStringLiteral("服务繁忙"));
        const QJsonObject body = QJsonDocument::fromJson(req.body).object();
        // The only field checked is `content`, which must be a string but may be empty. A body
        // that is not a JSON object parses to an empty one and ends here too.
        if (!body.value(QStringLiteral("content")).isString()) return DevServer::envelope(400, QStringLiteral("参数错误"));
        m_feedback << body;
        return DevServer::envelope(100, QStringLiteral("success"));
    });
    m_server.setRoute("GET", QStringLiteral("/v1/sys/version/list"), [this](const QString&, const DevHttpRequest&) {
        if (m_failing.contains(QStringLiteral("versions"))) return DevServer::envelope(500, QStringLiteral("服务繁忙"));
        return DevServer::envelope(100, QStringLiteral("success"), m_versions);
    });
}

void DevFeedback::installControlRoute() {
    m_server.setControlRoute("POST", QStringLiteral("feedback"), [this](const DevHttpRequest& req) {
        const QJsonObject body = QJsonDocument::fromJson(req.body).object();
        if (body.contains(QStringLiteral("versions"))) setVersions(body.value(QStringLiteral("versions")));
        if (body.contains(QStringLiteral("fail"))) {
            static const QSet<QString> known{QStringLiteral("feedback"), QStringLiteral("versions")};
            // Collected apart and stored only once each name is known: ["feedback", "other"]
            // answers 400 and leaves the earlier failing set in force. A `fail` that is not an
            // array counts as empty and clears the set.
            QSet<QString> failing;
            for (const QJsonValue& v : body.value(QStringLiteral("fail")).toArray()) {
                if (!known.contains(v.toString())) return text(400, "fail: feedback or versions");
                failing.insert(v.toString());
            }
            setFailing(failing);
        }
        // The reply reports the state after the changes, so posting {} just reads it. The names
        // come from a QSet, so their order is not fixed.
        QJsonArray failing;
        for (const QString& f : m_failing) failing.append(f);
        return json(QJsonObject{{"fail", failing}, {"received", int(m_feedback.size())}});
    });
}
