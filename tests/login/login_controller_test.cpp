// The sign-in controller against the development server: the field rules,
// the code request and its countdown, refusals, what a sign-in stores, and
// the guest account of the settings.
#include "login_fixture.h"

#include "config/global.h"
#include "config/user_info_manager.h"
#include "routes/get_routers.h"
#include "utils/app_storage_util.h"
#include "utils/atomic_file.h"
#include "utils/service_registry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace test;

namespace {

TEST_F(LoginTest, ReadyNeedsAMobileNumberAndFourCodeDigits) {
    // Each row gives the two field texts and the two expected verdicts. The phone verdict stands
    // alone, while ready needs both: "13800000000" with "123" passes checkPhone() but is not
    // ready.
    const struct {
        const char* phone;
        const char* code;
        bool phoneOk;
        bool ready;
    } cases[] = {
        {"13800000000", "1234", true, true},
        {"19912345678", "0000", true, true},
        {"12800000000", "1234", false, false},   // second digit 2
        {"10800000000", "1234", false, false},
        {"1380000000", "1234", false, false},    // ten digits
        {"138000000000", "1234", false, false},  // twelve digits
        {"1380000000a", "1234", false, false},
        {"13800000000", "123", true, false},
        {"13800000000", "12345", true, false},
        {"13800000000", "", true, false},
        {"", "1234", false, false},
    };
    // One controller goes through the whole table. Every row sets both fields, so nothing typed
    // for the row before can decide the next result.
    LoginPageController* controller = makeController();
    for (const auto& c : cases) {
        controller->phoneText.set(QString::fromLatin1(c.phone));
        controller->codeText.set(QString::fromLatin1(c.code));
        controller->verificationCodeChange();
        EXPECT_EQ(controller->checkPhone(), c.phoneOk) << c.phone;
        EXPECT_EQ(controller->ready.value(), c.ready) << c.phone << " / " << c.code;
    }
}

TEST_F(LoginTest, CountdownRunsSixtySecondsOnTheClockAndIgnoresClicksMeanwhile) {
    LoginPageController* controller = makeController();
    EXPECT_EQ(controller->codeButtonText(), QStringLiteral("获取验证码"));
    controller->phoneText.set(QString::fromLatin1(kPhone));
    const QString code = requestCode(*controller);
    // The sink gets "<phone>:<code>" from the server, so this shows that exactly one code was
    // made, and for the number in the field.
    EXPECT_EQ(sentCodes, QStringList{QString::fromLatin1(kPhone) + ":" + code});
    EXPECT_TRUE(controller->counting.value());
    EXPECT_EQ(controller->codeButtonText(), QStringLiteral("60 s"));

    // The label follows the manual clock, with no real waiting: 60 s less 1000 ms gives "59 s", a
    // further 58000 ms gives "1 s", and the last 1000 ms ends the countdown.
    clock->clock.advance(1000);
    EXPECT_EQ(controller->codeButtonText(), QStringLiteral("59 s"));
    controller->getVerificationCode(&owner);  // during the countdown: nothing is sent
    clock->clock.advance(58'000);
    EXPECT_EQ(controller->codeButtonText(), QStringLiteral("1 s"));
    EXPECT_EQ(requests("/v1/user/sms/code"), 1);

    // The final tick does not leave the counter at 0. It goes back to 60 for the next round, and
    // firstSend turns false, which changes the label from the first wording to "重新发送".
    clock->clock.advance(1000);
    EXPECT_FALSE(controller->counting.value());
    EXPECT_FALSE(controller->firstSend.value());
    EXPECT_EQ(controller->seconds.value(), 60);
    EXPECT_EQ(controller->codeButtonText(), QStringLiteral("重新发送"));
    EXPECT_FALSE(controller->hasTimer());
    // The clock itself must have no timer left, so the countdown has really let go of it and does
    // not just hide it behind hasTimer().
    EXPECT_EQ(clock->clock.activeTimers(), 0);

    // Once it has ended, a new code can be asked for.
    requestCode(*controller);
    // The click made during the countdown is covered again here: had it sent a request, the count
    // would be 3.
    EXPECT_EQ(requests("/v1/user/sms/code"), 2);
    EXPECT_EQ(controller->codeButtonText(), QStringLiteral("60 s"));
}

TEST_F(LoginTest, ABadNumberOrAFailedCodeRequestWarnsAndStartsNoCountdown) {
    LoginPageController* controller = makeController();
    controller->phoneText.set(QStringLiteral("12800000000"));
    controller->getVerificationCode(&owner);
    EXPECT_EQ(toasts, QStringList{"warning:请填写正确手机号"});
    EXPECT_EQ(requests("/v1/user/sms/code"), 0);

    toasts.clear();
    controller->phoneText.set(QString::fromLatin1(kPhone));
    // The refusal is in the JSON body, as code 500 with a message. requestCode() still returns
    // normally, since it waits for the request to end and not for it to succeed.
    server->addHttpFault({"/v1/user/sms/code", 1, false, false, 0, 0, QByteArray(R"({"code":500,"msg":"短信服务不可用"})"), {}});
    requestCode(*controller);
    // The page's own warning comes on top of the server's message.
    EXPECT_EQ(toasts, (QStringList{"error:短信服务不可用", "warning:服务异常请稍后再试"}));
    EXPECT_FALSE(controller->counting.value());
    EXPECT_FALSE(controller->hasTimer());
}

TEST_F(LoginTest, NeitherButtonSendsAgainWhileItsRequestRuns) {
    LoginPageController* controller = makeController();
    controller->phoneText.set(QString::fromLatin1(kPhone));
    // The path is the common beginning of the code and the sign-in endpoints, so this one entry
    // leaves both requests hanging.
    server->addHttpFault({"/v1/user/", -1, false, true, 0, 0, std::nullopt, {}});  // no reply, ever
    controller->getVerificationCode(&owner);
    controller->getVerificationCode(&owner);
    controller->codeText.set(QStringLiteral("1234"));
    controller->verificationCodeChange();
    controller->login(&owner);
    controller->login(&owner);
    // One request of each kind makes the sum 2. settle() then gives a wrongly sent second one time
    // to arrive before the separate counts are checked.
    ASSERT_TRUE(waitUntil([&] { return requests("/v1/user/sms/code") + requests("/v1/user/login") == 2; }));
    settle();
    EXPECT_EQ(requests("/v1/user/sms/code"), 1);
    EXPECT_EQ(requests("/v1/user/login"), 1);
    // With no reply, both flags must still be set. They are what the second clicks ran into.
    EXPECT_TRUE(controller->isRequestingCode());
    EXPECT_TRUE(controller->isSigningIn());
}

TEST_F(LoginTest, ARefusedCodeShowsTheServersMessageAndKeepsTheFormAndCountdown) {
    QPointer<LoginPageController> controller = makeController();
    controller->phoneText.set(QString::fromLatin1(kPhone));
    const QString code = requestCode(*controller);
    // The wrong code must differ from the real one and still have four digits, or login() would be
    // stopped by the form. If the server made "0000", "1111" is typed; for every other code "0000"
    // is.
    controller->codeText.set(code == QLatin1String("0000") ? QStringLiteral("1111") : QStringLiteral("0000"));
    controller->verificationCodeChange();
    controller->login(&owner);
    ASSERT_TRUE(waitForSignIn(controller));
    // waitForSignIn() also returns true when the controller is gone, so its survival after a
    // refusal needs a check of its own.
    ASSERT_TRUE(controller);
    EXPECT_EQ(toasts, QStringList{"error:验证码错误或已失效"});
    EXPECT_TRUE(AppStorageUtil::getString("authToken").isEmpty());
    EXPECT_FALSE(AppStorageUtil::contains("user"));
    EXPECT_TRUE(locations.isEmpty());
    EXPECT_EQ(controller->phoneText.value(), QString::fromLatin1(kPhone));
    EXPECT_TRUE(controller->counting.value());
    EXPECT_TRUE(isLoginPage);
}

TEST_F(LoginTest, ASignInStoresTheUserAndGoesHomeWithoutLoggingTokenOrCode) {
    // The capture starts before the code is requested, so the lines written during that request
    // are searched for the code as well.
    LogCapture log(true);
    // A successful sign-in destroys the controller. The QPointer turns null then, where a raw
    // pointer would dangle in the checks below.
    QPointer<LoginPageController> controller = makeController();
    EXPECT_TRUE(isLoginPage);
    controller->phoneText.set(QString::fromLatin1(kPhone));
    const QString code = requestCode(*controller);
    controller->codeText.set(code);
    controller->verificationCodeChange();
    ASSERT_TRUE(controller->ready.value());
    controller->login(&owner);
    ASSERT_TRUE(waitForSignIn(controller));

    EXPECT_EQ(locations, QStringList{"/home"});
    EXPECT_FALSE(controller) << "a sign-in ends the controller";
    EXPECT_FALSE(ServiceRegistry::isRegistered<LoginPageController>());
    EXPECT_FALSE(isLoginPage);
    EXPECT_EQ(clock->clock.activeTimers(), 0) << "the countdown ends with the sign-in";

    // The stored token is tried against the server's own records, which shows that it is valid
    // there and belongs to the expected user, not just that some text was saved.
    const QString token = AppStorageUtil::getString("authToken");
    QString tokenUser;
    EXPECT_EQ(server->store().tokenState(token, &tokenUser), DevStore::TokenState::valid);
    EXPECT_EQ(tokenUser, kServerUserId);
    EXPECT_EQ(AppStorageUtil::getString("userId"), kServerUserId);
    EXPECT_EQ(AppStorageUtil::getString("userPhone"), kPhone);
    // The user record is kept as JSON text under one key and repeats the token that is also stored
    // by itself. The two copies must agree.
    const QJsonObject stored = QJsonDocument::fromJson(AppStorageUtil::getString("user").toUtf8()).object();
    EXPECT_EQ(stored.value("user_id").toString(), kServerUserId);
    EXPECT_EQ(stored.value("token").toString(), token);
    EXPECT_EQ(UserInfoManager::getUserId(), kServerUserId);

    // The form went out with the device texts and an empty Source.
    const auto sent = server->store().received("api");
    const QJsonObject form = QJsonDocument::fromJson(sent.last().body).object();
    // QJsonObject returns its keys sorted, with capitals before small letters, so the expected
    // list is in that order and not in the order of sending. A field added to the form makes this
    // fail.
    EXPECT_EQ(form.keys(), (QStringList{"Source", "dpi", "os_version", "phone", "sms_code"}));
    EXPECT_EQ(form.value("Source").toString(), "");
    // The screen is described as width-height*scale%. A 1920 by 1080 display with a ratio of 1.5
    // would give "1920-1080*150%".
    EXPECT_EQ(form.value("dpi").toString(),
              QStringLiteral("%1-%2*%3%").arg(Global::displayWidth).arg(Global::displayHeight).arg(Global::displayRatio * 100));

    // With nothing captured, the loop below would pass without having looked at a single line.
    ASSERT_FALSE(LogCapture::lines().isEmpty());
    for (const QString& line : LogCapture::lines()) {
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        EXPECT_FALSE(line.contains(code)) << line.toStdString();
    }

    // The page opened again fills in the last phone number.
    EXPECT_EQ(makeController()->phoneText.value(), QString::fromLatin1(kPhone));
}

TEST_F(LoginTest, GuestSignInNeedsBothSettingsAndNeverLogsThem) {
    LogCapture log(true);
    LoginPageController* controller = makeController();
    // Neither guest variable is set at this point, so the call must return without starting a
    // request. The user sees no toast; the reason goes to the log.
    controller->yLogin(&owner);
    EXPECT_FALSE(controller->isSigningIn());
    settle();
    EXPECT_EQ(requests("/v1/user/login"), 0);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(locations.isEmpty());
    EXPECT_TRUE(LogCapture::lines().join('\n').contains("PARVOK_GUEST_PHONE")) << "the log says why";

    // A configured guest account signs in like a user (its code handed out ahead).
    ASSERT_TRUE(server->seedUser({"guest-1", "13500000000", "nsg", "游客", "", 0}, "tok-guest-seed", "8642"));
    // The same controller picks these up although it was made before they were set, so the
    // settings are read when yLogin() runs. The fixture's TearDown unsets them.
    qputenv("PARVOK_GUEST_PHONE", "13500000000");
    qputenv("PARVOK_GUEST_CODE", "8642");
    // The raw pointer must not be used after the sign-in, which destroys the controller;
    // waitForSignIn() needs the guarded one.
    QPointer<LoginPageController> guarded(controller);
    controller->yLogin(&owner);
    ASSERT_TRUE(waitForSignIn(guarded));
    EXPECT_EQ(locations, QStringList{"/home"});
    EXPECT_EQ(AppStorageUtil::getString("userId"), "guest-1");
    EXPECT_EQ(AppStorageUtil::getString("userPhone"), "") << "the phone field's text, empty here";
    // The lines from the refused first attempt are still among these, so both attempts are
    // searched for the phone number and the code.
    for (const QString& line : LogCapture::lines()) {
        EXPECT_FALSE(line.contains("13500000000")) << line.toStdString();
        EXPECT_FALSE(line.contains("8642")) << line.toStdString();
    }
}

TEST_F(LoginTest, AStoreThatCannotWriteLeavesNoHalfSignInAndTheFormStays) {
    struct WriterReset {
        // The writer lambda refers to a counter inside the loop body. Left installed after an
        // early return, it would write to a variable that no longer exists.
        ~WriterReset() { AppStorageUtil::setWriter(nullptr); }
    } writerReset;  // also when an assertion ends the test early
    // This number differs from the one in the form, so the checks can tell a restored old value
    // from a new one that slipped through. The write also creates the store file that the disk
    // case renames.
    ASSERT_TRUE(AppStorageUtil::put("userPhone", "13900000000"));  // the last sign-in's number
    QPointer<LoginPageController> controller = makeController();
    controller->phoneText.set(QString::fromLatin1(kPhone));
    UserInfo user;
    user.userId = QString::fromLatin1(kServerUserId);
    user.token = QString::fromLatin1(kServerUserToken);
    user.nameSpace = QStringLiteral("ns1");

    const QString storeFile = AppStorageUtil::filePath();
    struct Case {
        const char* name;
        // The numbers follow the order in which a sign-in writes its keys. The later the failure,
        // the more has to be undone: with 4, the token, the user and the phone number are already
        // stored when the user id fails.
        int failingWrite;  // 1 "authToken", 2 "user", 3 "userPhone", 4 "userId"; 0: the disk takes nothing
    };
    for (const Case& c : {Case{"token", 1}, Case{"user", 2}, Case{"phone", 3}, Case{"user id", 4}, Case{"disk", 0}}) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        int writes = 0;
        if (c.failingWrite > 0) {
            // The counter goes up on every write, and just the chosen one fails, without touching
            // the file. For case 2 the token is written, the user is refused, and the writes that
            // take the token back out go through again.
            AppStorageUtil::setWriter([&writes, c](const QString& path, const QByteArray& bytes) {
                return ++writes != c.failingWrite && AtomicFile::write(path, bytes, AtomicFile::OwnerOnly);
            });
        } else {  // the file's name taken by a folder: every write fails, even for root
            // The folder must not be empty: a file could otherwise be moved over it on some
            // systems. The real file is kept aside under ".saved" and brought back after the
            // checks.
            ASSERT_TRUE(QFile::rename(storeFile, storeFile + ".saved"));
            ASSERT_TRUE(QDir().mkpath(storeFile + "/blocked"));
        }

        // Called directly with a ready user, so no server reply is involved and the result can be
        // checked as soon as it returns.
        controller->saveInfoAndJumpToMainPage(user, &owner);

        // One warning per failed sign-in, however many of the writes behind it went wrong.
        EXPECT_EQ(toasts, QStringList{"warning:服务异常请稍后再试"});
        EXPECT_TRUE(locations.isEmpty());
        ASSERT_TRUE(controller) << "the page stays, ready for another try";
        EXPECT_TRUE(ServiceRegistry::isRegistered<LoginPageController>());
        EXPECT_TRUE(isLoginPage);
        EXPECT_FALSE(UserInfoManager::getUserInfo().has_value());

        // The normal writer and the real file must be back before the restart below, which reads
        // the store from disk.
        AppStorageUtil::setWriter(nullptr);
        if (c.failingWrite == 0) {
            // QFile::rename does not replace something that already has the name, so the folder
            // has to go first.
            ASSERT_TRUE(QDir(storeFile).removeRecursively());
            ASSERT_TRUE(QFile::rename(storeFile + ".saved", storeFile));
        }
        // In this run and in the file the next start reads.
        for (const char* when : {"now", "after a restart"}) {
            // The first pass sees the values held in memory, the second those read again from the
            // file. An undo that reached just one of the two would pass one round and fail the
            // other.
            if (QByteArray(when) != "now") {
                restartStorage();
                // Without this, the user info could be answered from the cache and would say
                // nothing about the file.
                UserInfoManager::forgetCache();
            }
            for (const char* key : {"authToken", "user", "userId"})
                EXPECT_FALSE(AppStorageUtil::contains(QString::fromLatin1(key))) << when << ": " << key;
            // The phone number is put back, not removed: the page fills it in at the next start,
            // and a failed sign-in must not change it.
            EXPECT_EQ(AppStorageUtil::getString("userPhone"), "13900000000") << when;
            EXPECT_FALSE(UserInfoManager::getUserInfo().has_value()) << when;
        }
    }

    // Once the store writes again, the same page signs in.
    toasts.clear();
    // The controller that went through the five failures is used again, so none of them may leave
    // it busy or half signed in.
    const QString code = requestCode(*controller);
    controller->codeText.set(code);
    controller->verificationCodeChange();
    controller->login(&owner);
    ASSERT_TRUE(waitForSignIn(controller));
    EXPECT_EQ(locations, QStringList{"/home"});
    EXPECT_EQ(AppStorageUtil::getString("userId"), kServerUserId);
    EXPECT_EQ(AppStorageUtil::getString("userPhone"), kPhone);
}

TEST(LoginRoutes, TheNamedRootPageCarriesAMiddlewareThatRedirectsNothing) {
    const QList<NamedPage>& pages = GetRouters::getPages();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0].name, "/");
    ASSERT_EQ(pages[0].middlewares.size(), 1);
    // The cast succeeds just for a LoginMiddleware, so this checks the kind of object in the list
    // and not merely that there is one.
    EXPECT_NE(dynamic_cast<const LoginMiddleware*>(pages[0].middlewares[0].get()), nullptr);
    for (const char* route : {"/", "/home", "/login"})
        EXPECT_EQ(pages[0].middlewares[0]->redirect(QString::fromLatin1(route)), std::nullopt);
    EXPECT_EQ(pages[1].page, "LoginPage");
    EXPECT_EQ(pages[2].name, "/homePage");
}

}  // namespace
