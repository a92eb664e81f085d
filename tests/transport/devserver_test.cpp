#include "http/dio_manager.h"
#include "transport_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

using test::waitUntil;

// The control surface as a script uses it: plain HTTP on the API port.
class DevServerControlTest : public test::TransportTest {
protected:
    QJsonDocument control(const QByteArray& verb, const QString& route, const QJsonObject& body = {}) {
        QNetworkRequest req(QUrl(server->httpBase() + "/__control/" + route));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = nam.sendCustomRequest(req, verb, QJsonDocument(body).toJson());
        EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
        const QJsonDocument out = QJsonDocument::fromJson(reply->readAll());
        reply->deleteLater();
        return out;
    }
    QNetworkAccessManager nam;
};

TEST_F(DevServerControlTest, ScriptsSeedUsersInjectFaultsAndReadBackWhatArrived) {
    EXPECT_TRUE(control("POST", "user", {{"user_id", "u2"}, {"phone", "13900000000"}, {"token", "tok-u2"}})
                    .object().value("ok").toBool());
    EXPECT_TRUE(control("POST", "http-fault", {{"path", "/v1/user/info"}, {"remaining", 1},
                                               {"body", R"({"code":401,"msg":"unauthorized"})"}})
                    .object().value("ok").toBool());
    std::optional<int> code;
    bool done = false;
    DioManager::getInstance().executeGet("/v1/user/info", {}, &owner, [&](const QJsonValue&) { done = true; },
                                         HttpOptions{[&](std::optional<int> c, const QString&) { code = c; }, false});
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(code, 401);

    const QJsonArray received = control("GET", "received?channel=api").array();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].toObject().value("path").toString(), "/v1/user/info");
    EXPECT_EQ(received[0].toObject().value("headers").toObject().value("token").toString(), kToken);
    control("DELETE", "received");
    EXPECT_TRUE(control("GET", "received").array().isEmpty());
    EXPECT_TRUE(control("GET", "no-such-route").isNull());  // a plain-text 404
}

TEST_F(DevServerControlTest, RequestsWithoutTheCommonHeadersOrWithAnExpiredTokenAreRefused) {
    QNetworkReply* bare = nam.get(QNetworkRequest(QUrl(server->httpBase() + "/v1/user/info")));
    ASSERT_TRUE(waitUntil([bare] { return bare->isFinished(); }));
    EXPECT_EQ(bare->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    bare->deleteLater();

    server->store().putToken(kToken, kUserId, true);
    bool done = false;
    DioManager::getInstance().executeGet("/v1/user/info", {}, &owner, [&](const QJsonValue&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(tokenInvalidCount, 1);
}

}  // namespace
