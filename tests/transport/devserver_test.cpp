#include "http/dio_manager.h"
#include "transport_fixture.h"

#include "utils/app_storage_util.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sqlite3.h>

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

namespace {

// The sign-in routes as the client calls them; codes are collected instead
// of being written to the server's log.
class DevServerSignInTest : public DevServerControlTest {
protected:
    void SetUp() override {
        DevServerControlTest::SetUp();
        server->signIn().setCodeSink([this](const QString& phone, const QString& code) { sent << phone + ":" + code; });
        // These requests go out signed out.
        AppStorageUtil::remove(QStringLiteral("authToken"));
    }
    struct Reply {
        QJsonValue data;
        std::optional<int> code;
        QString msg;
    };
    Reply post(const QString& path, const QJsonObject& body) {
        Reply reply;
        bool done = false;
        DioManager::getInstance().postFormThen(
            path, body, &owner, [&](const QJsonValue& v) { reply.data = v; done = true; },
            HttpOptions{[&](std::optional<int> c, const QString& m) { reply.code = c; reply.msg = m; }, false});
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return reply;
    }
    QString requestCode(const QString& phone) {
        const Reply r = post("/v1/user/sms/code", {{"phone", phone}});
        EXPECT_FALSE(r.data.isNull()) << phone.toStdString();
        return server->signIn().lastCode(phone).value_or(QString());
    }
    Reply signIn(const QString& phone, const QString& code) {
        return post("/v1/user/login", {{"phone", phone}, {"sms_code", code}, {"Source", ""}, {"os_version", "Linux"},
                                       {"dpi", "1920-1080*100%"}});
    }
    QStringList sent;
};

TEST_F(DevServerSignInTest, ACodeIsMadePerRequestForMobileNumbersOnlyAndReadableFromTheControlSurface) {
    for (const char* bad : {"12800000000", "1380000000", "138000000001", "1380000000a", ""}) {
        const Reply r = post("/v1/user/sms/code", {{"phone", bad}});
        EXPECT_TRUE(r.data.isNull()) << bad;
        EXPECT_NE(r.code, 100) << bad;
        EXPECT_FALSE(r.msg.isEmpty()) << bad;
    }
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(control("GET", "sms-code?phone=13900000000").object().value("ok"), QJsonValue(false));

    const QString code = requestCode("13900000000");
    EXPECT_TRUE(QRegularExpression("^\\d{4}$").match(code).hasMatch()) << code.toStdString();
    EXPECT_EQ(sent, QStringList{"13900000000:" + code});
    EXPECT_EQ(control("GET", "sms-code?phone=13900000000").object().value("code").toString(), code);
}

TEST_F(DevServerSignInTest, ACodeSignsInOnceWithAFreshTokenTheOtherRoutesAccept) {
    // A phone never seen before gets an account of its own.
    const QString code = requestCode("13900000000");
    const Reply first = signIn("13900000000", code);
    ASSERT_TRUE(first.data.isObject());
    const QJsonObject user = first.data.toObject();
    for (const char* key : {"user_id", "token", "register_time", "user_name", "avatar", "namespace", "lastUpdataTime",
                            "tagLastUpdataTime", "is_fill_portrait", "is_show_portrait"})
        EXPECT_TRUE(user.contains(key)) << key;
    const QString userId = user.value("user_id").toString();
    const QString token = user.value("token").toString();
    EXPECT_FALSE(userId.isEmpty());
    EXPECT_NE(userId, kUserId);
    QString tokenUser;
    EXPECT_EQ(server->store().tokenState(token, &tokenUser), DevStore::TokenState::valid);
    EXPECT_EQ(tokenUser, userId);

    // The same code again, a wrong one and none at all are refused in Chinese.
    for (const QString& again : {code, QStringLiteral("0000") == code ? QStringLiteral("1111") : QStringLiteral("0000"),
                                 QString()}) {
        const Reply refused = signIn("13900000000", again);
        EXPECT_TRUE(refused.data.isNull());
        ASSERT_TRUE(refused.code.has_value());
        EXPECT_NE(*refused.code, 100);
        EXPECT_TRUE(refused.msg.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << refused.msg.toStdString();
    }

    // The token works on the other routes.
    AppStorageUtil::put(QStringLiteral("authToken"), token);
    bool done = false;
    QJsonValue info;
    DioManager::getInstance().executeGet("/v1/user/info", {}, &owner, [&](const QJsonValue& v) { info = v; done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(info.toObject().value("user_id").toString(), userId);

    // The next sign-in of that phone reaches the same account, with a new token.
    const Reply second = signIn("13900000000", requestCode("13900000000"));
    EXPECT_EQ(second.data.toObject().value("user_id").toString(), userId);
    EXPECT_NE(second.data.toObject().value("token").toString(), token);
}

TEST_F(DevServerSignInTest, ASeededPhoneSignsInToItsUserAndASeededCodeWorksOnce) {
    const Reply seeded = signIn("13800000000", requestCode("13800000000"));
    EXPECT_EQ(seeded.data.toObject().value("user_id").toString(), kUserId);

    ASSERT_TRUE(server->seedUser({"u-preset", "13700000000", "ns", "预置", "", 0}, "tok-preset", "2468"));
    EXPECT_EQ(signIn("13700000000", "2468").data.toObject().value("user_id").toString(), "u-preset");
    EXPECT_TRUE(signIn("13700000000", "2468").data.isNull());
}

TEST_F(DevServerSignInTest, CodesStayOutOfTheJournalAndTheStoreFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("state.db");
    DevServer onDisk;
    ASSERT_TRUE(onDisk.start(file));
    onDisk.signIn().setCodeSink({});
    ASSERT_TRUE(onDisk.seedUser({"u-disk", "13600000000", "ns", "磁盘", "", 0}, "tok-disk", "9753"));
    qputenv("PARVOK_HTTP_BASE", onDisk.httpBase().toUtf8());
    EXPECT_TRUE(signIn("13600000000", "9753").data.isObject());

    const auto journal = onDisk.store().received(QStringLiteral("api"));
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(journal[0].body).object().value("sms_code").toString(), "***");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("9753\""));
}

TEST(DevStoreFile, CodesKeptByEarlierVersionsAreDroppedOnOpen) {
    QTemporaryDir dir;
    const QByteArray file = dir.filePath("old.db").toUtf8();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE users(user_id TEXT PRIMARY KEY, phone TEXT, sms_code TEXT, namespace TEXT,"
                 " user_name TEXT, avatar TEXT, register_time INTEGER);"
                 "INSERT INTO users VALUES('u1','13800000000','654321','ns','n','',0);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);

    {
        DevStore store;
        ASSERT_TRUE(store.open(QString::fromUtf8(file)));
        EXPECT_EQ(store.userIdByPhone("13800000000"), QStringLiteral("u1"));
    }
    ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM users WHERE sms_code IS NOT NULL", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace
