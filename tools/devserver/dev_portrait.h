#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

class DevServer;

// The profile questionnaire on the development server.
//
// GET "/v1/portrait_category" answers the question tree (by default three
// levels: the root, with a free-text answer and an answer leading to a
// question of its own; its two children, one of wide chips and one with a
// free-text answer; and that one's child); POST "/v1/user/portrait" {"potraits": [...]} keeps the answers
// per user; PUT "/v1/user/portrait/ignore" notes the decline. Requests are
// journalled under "api" like every other.
//
// Control route: POST /__control/portrait {tree, fail} (each when given):
// `tree` replaces the question tree (any JSON, so a malformed one can be
// served), `fail` lists the routes that answer code 500 with no data, out of
// "category", "save" and "ignore" ([] clears it).
class DevPortrait : public QObject {
    Q_OBJECT
public:
    explicit DevPortrait(DevServer& server, QObject* parent = nullptr);

    static QJsonObject defaultTree();
    void setTree(const QJsonValue& tree) { m_tree = tree; }
    // "category", "save" or "ignore".
    void setFailing(const QSet<QString>& routes) { m_failing = routes; }
    // The last answers of a user, as posted.
    QJsonArray answers(const QString& userId) const { return m_answers.value(userId); }
    int ignores(const QString& userId) const { return m_ignores.value(userId); }

private:
    void installRoutes();
    void installControlRoute();

    DevServer& m_server;
    QJsonValue m_tree;
    QSet<QString> m_failing;
    QHash<QString, QJsonArray> m_answers;
    QHash<QString, int> m_ignores;
};
