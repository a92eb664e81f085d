/*
 * Serves a question tree, keeps the answers posted for each user and counts their declines, all in
 * memory. The constructor builds the default tree and then registers three API routes and one
 * control route on the server. The control route replaces the tree or the set of failing routes;
 * the API handlers read both at each request, so a change counts from the next request on. The
 * file's helpers build the tree's nodes and the control replies.
 */
#include "dev_portrait.h"

#include "dev_server.h"

#include <QJsonDocument>

namespace {
DevHttpResponse text(int status, const QByteArray& body) { return {status, "text/plain; charset=utf-8", body, {}}; }

DevHttpResponse json(const QJsonObject& o) {
    return {200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}

// Without a relation the key is left out altogether, not sent as null.
QJsonObject answer(int id, const QString& name, int type, const QJsonValue& relation = QJsonValue()) {
    QJsonObject a{{"id", id}, {"name", name}, {"type", type}, {"icon", ""}};
    if (relation.isObject()) a.insert(QStringLiteral("relation"), relation);
    return a;
}

// The name comes from the id, so 40 gives "c40". Empty children and an empty input title leave
// their keys out.
QJsonObject category(int id, const QString& title, int parent, int level, const QJsonArray& answers,
                     const QJsonArray& children = {}, const QString& inputTitle = QString()) {
    QJsonObject c{{"id", id}, {"name", QStringLiteral("c%1").arg(id)}, {"title", title}, {"parent_id", parent},
                  {"level", level}, {"sort", 0}, {"portraits", answers}};
    if (!children.isEmpty()) c.insert(QStringLiteral("children"), children);
    if (!inputTitle.isEmpty()) c.insert(QStringLiteral("input_title"), inputTitle);
    return c;
}
}  // namespace

DevPortrait::DevPortrait(DevServer& server, QObject* parent) : QObject(parent), m_server(server), m_tree(defaultTree()) {
    installRoutes();
    installControlRoute();
}

// Built from the innermost question outwards, because a JSON object is inserted by value: a
// question has to be complete before its parent takes it. The parent ids must follow the nesting
// by hand: 40 names answer 12, which carries it, 20 and 30 name the root 1, and 50 names 30.
QJsonObject DevPortrait::defaultTree() {
    // Level 3: the question an answer leads to.
    const QJsonObject tools = category(40, QStringLiteral("您常用哪种方式记笔记？"), 12, 3,
                                       {answer(401, QStringLiteral("打字"), 0), answer(402, QStringLiteral("语音"), 0),
                                        answer(403, QStringLiteral("拍照"), 0)});
    // Level 2: the root's children, shown together on one page.
    const QJsonObject age = category(20, QStringLiteral("您的年龄段"), 1, 2,
                                     {answer(201, QStringLiteral("18岁以下"), 3), answer(202, QStringLiteral("18-25岁"), 3),
                                      answer(203, QStringLiteral("26-35岁"), 3), answer(204, QStringLiteral("36岁以上"), 3)});
    // Level 3: the question after the root's children.
    const QJsonObject often = category(50, QStringLiteral("您希望多久收到一次推荐？"), 30, 3,
                                       {answer(501, QStringLiteral("每天"), 0), answer(502, QStringLiteral("每周"), 0),
                                        answer(503, QStringLiteral("从不"), 0)});
    // Answer 304 of type 1 is the free-text one, and the input title is the prompt that goes with
    // it.
    const QJsonObject interest = category(30, QStringLiteral("您感兴趣的内容"), 1, 2,
                                          {answer(301, QStringLiteral("科技"), 0), answer(302, QStringLiteral("读书"), 0),
                                           answer(303, QStringLiteral("旅行"), 0), answer(304, QStringLiteral("其他"), 1)},
                                          {often}, QStringLiteral("请输入您感兴趣的内容"));
    // Level 1: the root question.
    return category(1, QStringLiteral("您的职业是？"), 0, 1,
                    {answer(11, QStringLiteral("学生"), 0), answer(12, QStringLiteral("上班族"), 0, tools),
                     answer(13, QStringLiteral("自由职业"), 0), answer(14, QStringLiteral("其他"), 1)},
                    {age, interest}, QStringLiteral("请输入您的职业"));
}

void DevPortrait::installRoutes() {
    m_server.setRoute("GET", QStringLiteral("/v1/portrait_category"), [this](const QString&, const DevHttpRequest&) {
        if (m_failing.contains(QStringLiteral("category"))) return DevServer::envelope(500, QStringLiteral("服务繁忙"));
        return DevServer::envelope(100, QStringLiteral("success"), m_tree);
    });
    m_server.setRoute("POST", QStringLiteral("/v1/user/portrait"), [this](const QString& userId, const DevHttpRequest& req) {
        // Checked before the body is read, so a failing save leaves the user's earlier answers as
        // they were.
        if (m_failing.contains(QStringLiteral("save"))) return DevServer::envelope(500, QStringLiteral("服务繁忙"));
        // The key has to be read exactly as the client spells it, or every save would end in the
        // 400 below.
        const QJsonValue answers = QJsonDocument::fromJson(req.body).object().value(QStringLiteral("potraits"));
        if (!answers.isArray()) return DevServer::envelope(400, QStringLiteral("参数错误"));
        // A new post replaces the user's earlier answers as a whole; nothing is merged.
        m_answers.insert(userId, answers.toArray());
        return DevServer::envelope(100, QStringLiteral("success"));
    });
    m_server.setRoute("PUT", QStringLiteral("/v1/user/portrait/ignore"), [this](const QString& userId, const DevHttpRequest&) {
        if (m_failing.contains(QStringLiteral("ignore"))) return DevServer::envelope(500, QStringLiteral("服务繁忙"));
        m_ignores[userId] += 1;
        return DevServer::envelope(100, QStringLiteral("success"));
    });
}

void DevPortrait::installControlRoute() {
    m_server.setControlRoute("POST", QStringLiteral("portrait"), [this](const DevHttpRequest& req) {
        const QJsonObject body = QJsonDocument::fromJson(req.body).object();
        // Tested by presence, so an explicit null is served as a tree too.
        if (body.contains(QStringLiteral("tree"))) setTree(body.value(QStringLiteral("tree")));
        if (body.contains(QStringLiteral("fail"))) {
            static const QSet<QString> known{QStringLiteral("category"), QStringLiteral("save"), QStringLiteral("ignore")};
            QSet<QString> failing;
            // The names are gathered apart and set after the loop, so one unknown name refuses the
            // list and leaves the old set in force.
            for (const QJsonValue& v : body.value(QStringLiteral("fail")).toArray()) {
                if (!known.contains(v.toString())) return text(400, "fail: category, save or ignore");
                failing.insert(v.toString());
            }
            setFailing(failing);
        }
        // The reply tells the set now in force even when the request gave no "fail", so an empty
        // body reads it without a change.
        QJsonArray failing;
        for (const QString& f : m_failing) failing.append(f);
        return json(QJsonObject{{"fail", failing}});
    });
}
