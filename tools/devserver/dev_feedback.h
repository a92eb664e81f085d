#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>

class DevServer;

// The feedback and the change log of all versions on the development server.
//
// POST "/v1/feedback" {content, os_version, server_version, source} keeps the
// body as sent (feedback()) and answers success. GET "/v1/sys/version/list"
// (query "os") answers the change log, by default three versions, newest
// first. Requests are journalled under "api" like every other.
//
// Control route: POST /__control/feedback {versions, fail} (each when
// given): `versions` replaces the change log (any JSON, so a malformed one
// can be served), `fail` lists the routes that answer code 500 with no data,
// out of "feedback" and "versions" ([] clears it).
class DevFeedback : public QObject {
    Q_OBJECT
public:
    explicit DevFeedback(DevServer& server, QObject* parent = nullptr);

    static QJsonArray defaultVersions();
    void setVersions(const QJsonValue& versions) { m_versions = versions; }
    // "feedback" or "versions".
    void setFailing(const QSet<QString>& routes) { m_failing = routes; }
    QList<QJsonObject> feedback() const { return m_feedback; }

private:
    void installRoutes();
    void installControlRoute();

    DevServer& m_server;
    QJsonValue m_versions;
    QSet<QString> m_failing;
    QList<QJsonObject> m_feedback;
};
