// What a sign-in leaves in the log, read back line by line: neither the
// code the user typed nor the token the server handed out, whether the user
// record arrives as an object or as JSON text inside the reply.
#include "login_fixture.h"

#include "utils/app_storage_util.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace test;

namespace {

TEST_F(LoginTest, ASignInLogsNeitherTheTokenNorTheCode) {
    const struct {
        const char* what;
        const char* contentType;
        bool recordAsText;
        const char* token;
    } forms[] = {
        {"record as JSON text, declared JSON", "application/json", true, "tok-AsTextJson-5150"},
        {"record as JSON text, sent as text", "text/plain; charset=utf-8", true, "tok-AsTextPlain-7262"},
        {"record as an object", "application/json", false, "tok-AsObject-8373"},
    };
    for (const auto& form : forms) {
        const QString token = QString::fromLatin1(form.token);
        const QJsonObject user{{"user_id", kServerUserId}, {"token", token}, {"namespace", "ns1"}, {"user_name", "测试用户"}};
        const QJsonValue data = form.recordAsText
                                    ? QJsonValue(QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)))
                                    : QJsonValue(user);
        const QJsonObject reply{{"code", 100}, {"msg", "success"}, {"data", data}};
        server->addHttpFault({"/v1/user/login", 1, false, false, 0, 0,
                              QJsonDocument(reply).toJson(QJsonDocument::Compact), form.contentType});

        LogCapture capture(true);
        QPointer<LoginPageController> controller = makeController();
        controller->phoneText.set(QString::fromLatin1(kPhone));
        const QString code = requestCode(*controller);
        ASSERT_FALSE(code.isEmpty());
        controller->codeText.set(code);
        controller->verificationCodeChange();
        controller->login(&owner);
        ASSERT_TRUE(waitForSignIn(controller)) << form.what;
        // The sign-in went through with the token of the reply.
        EXPECT_EQ(AppStorageUtil::getString(QStringLiteral("authToken"), QString()), token) << form.what;

        const QStringList lines = LogCapture::lines();
        const bool bodyLogged =
            std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("http body:"); });
#ifdef QT_NO_DEBUG
        // A release build leaves reply bodies out of the log altogether.
        EXPECT_FALSE(bodyLogged) << form.what << ": a release build logged a reply body";
#else
        // A debug build logs the body through the masking step, which is what
        // the checks below are about.
        EXPECT_TRUE(bodyLogged) << form.what << ": the reply body was not logged at all";
#endif
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(token)) << form.what << ": " << line.toStdString();
            EXPECT_FALSE(line.contains(code)) << form.what << ": " << line.toStdString();
        }
        AppStorageUtil::remove(QStringLiteral("authToken"));
    }
}

}  // namespace
