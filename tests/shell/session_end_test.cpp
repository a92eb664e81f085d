// What a session leaves behind when the token expires: the next account
// finds none of the previous one's credentials, notes being sent or picked files.
#include "shell_fixture.h"

#include "config/user_info_manager.h"
#include "dev_object_store.h"
#include "dev_store.h"
#include "http/dio_manager.h"
#include "layout/desk_unit_desk_navigation.h"
#include "layout/router_view.h"
#include "offline/sending_notes.h"
#include "oss/oss_token_manager.h"
#include "oss/signed_url.h"
#include "oss/upload_path_guard.h"
#include "pages/app_routes.h"
#include "test_keys.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

constexpr const char* kUserB = "user-2";
constexpr const char* kTokenB = "token-of-user-2";

// Adds a store that hands out credentials and a second account to the shell fixture. Credentials,
// notes being sent and picked paths live in process-wide state, so they are cleared before and
// after each test; otherwise a leftover could pass for something the session left behind.
class SessionEndTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        objectStore = std::make_unique<DevObjectStore>(*server);
        ASSERT_TRUE(objectStore->listen());
        // The store gets the public half of the key pair, and the client finds the private half
        // through the environment variable below. Both have to come from the same pair.
        objectStore->setClientPublicKey(test::testKeyPair().publicPem);
        const QString keyFile = root() + QStringLiteral("/client_key.pem");
        QFile f(keyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::testKeyPair().privatePkcs1Pem);
        // Closed so that the whole key is on disk before the client reads it.
        f.close();
        qputenv("PARVOK_OSS_PRIVATE_KEY_FILE", keyFile.toUtf8());
        ASSERT_TRUE(server->seedUser({kUserB, "13900000002", "ns2", "B", "", 0}, kTokenB));
        OssTokenManager::instance().reset();
        SendingNotes::clear();
        UploadPathGuard::clearSession();
    }
    void TearDown() override {
        ShellTest::TearDown();
        // A credentials request left hanging ends with the server.
        waitUntil([] { return DioManager::getInstance().children().isEmpty(); }, 2000);
        objectStore.reset();
        qunsetenv("PARVOK_OSS_PRIVATE_KEY_FILE");
        // Cleared after the wait for open requests, so an answer arriving during that wait cannot
        // leave credentials for the next test.
        OssTokenManager::instance().reset();
        SendingNotes::clear();
        UploadPathGuard::clearSession();
    }

    // Only stores the sign-in; the test still has to start the app or go to a route. Requests take
    // their token from the "authToken" entry, so the saved user alone would not be enough.
    void signInAsB() {
        UserInfo user;
        user.userId = QString::fromLatin1(kUserB);
        user.token = QString::fromLatin1(kTokenB);
        user.nameSpace = QStringLiteral("ns2");
        UserInfoManager::saveUserInfo(user);
        AppStorageUtil::put(QStringLiteral("authToken"), user.token);
        AppStorageUtil::put(QStringLiteral("userId"), user.userId);
    }

    std::unique_ptr<DevObjectStore> objectStore;
    // Context for the tests' own requests. It lives as long as the fixture, so these requests are
    // not tied to the shell, which is destroyed when the token expires.
    QObject owner;
};

TEST_F(SessionEndTest, AfterTokenExpiryTheNextAccountGetsNothingOfThePreviousSession) {
    signIn();
    startApp();
    // A guarded pointer, because the shell is deleted when the session ends.
    QPointer<DeskUnitDeskNavigation> shell = app->view()->shell();
    ASSERT_TRUE(waitUntil([&shell] { return shell && shell->isStarted(); }));

    // A's session: signed links, a note being sent, a file picked from elsewhere.
    // Credentials this short-lived are renewed at every link.
    objectStore->setCredentialsLifetimeMs(60'000);
    std::optional<QString> firstLink;
    SignedUrl::getOssUrl(QStringLiteral("user-1/f/a.png"), &owner, [&](const QString& url) { firstLink = url; });
    ASSERT_TRUE(waitUntil([&] { return firstLink.has_value(); }));
    ASSERT_FALSE(firstLink->isEmpty());
    ASSERT_TRUE(OssTokenManager::instance().credentials().has_value());
    // Copied now, since the credentials are gone after the expiry; the last check compares B's key
    // with it.
    const QString accessKeyOfA = OssTokenManager::instance().credentials()->accessKey;
    ASSERT_TRUE(SendingNotes::tryBegin(QStringLiteral("note-of-a")));
    const QString picked = root() + QStringLiteral("/Desktop/a-report.pdf");
    QDir().mkpath(QFileInfo(picked).absolutePath());
    {
        // The inner block closes the file, so it is complete on disk before the path is allowed.
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("A's file");
    }
    UploadPathGuard::allowPicked(picked);
    ASSERT_TRUE(UploadPathGuard::isAllowed(picked));
    // And a renewal of A's credentials still out when the token expires.
    server->addHttpFault({QStringLiteral("/v1/file/get-sts-token"), 1, false, true, 0, 0, std::nullopt, {}});
    std::optional<QString> linkAskedByA;
    SignedUrl::getOssUrl(QStringLiteral("user-1/f/b.png"), &owner, [&](const QString& url) { linkAskedByA = url; });
    // The first link made request 1 and this one makes request 2. Waiting for the count ensures
    // that the renewal has reached the store before the token expires.
    ASSERT_TRUE(waitUntil([&] { return objectStore->credentialsRequests() == 2; }));

    EventBus::instance().emit(QStringLiteral("tokenInvalid"), QStringLiteral("-154"));
    ASSERT_TRUE(waitUntil([this] { return app->view()->shell() == nullptr; }));
    EXPECT_FALSE(OssTokenManager::instance().credentials().has_value());
    EXPECT_EQ(SendingNotes::count(), 0);
    // A's caller still gets an answer, an empty link, and is not left waiting for the hanging
    // request.
    ASSERT_TRUE(waitUntil([&] { return linkAskedByA.has_value(); }));
    EXPECT_EQ(*linkAskedByA, QString()) << "never signed, neither with A's nor with the next account's credentials";

    signInAsB();
    app->router()->go(QStringLiteral("/home"));
    QPointer<DeskUnitDeskNavigation> second = app->view()->shell();
    // No wait is needed: going to the route creates the new shell at once, and only its start
    // takes time.
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&second] { return second && second->isStarted(); }));

    // Starting B's shell fetches no credentials, so any found here would be A's.
    EXPECT_FALSE(OssTokenManager::instance().credentials().has_value());
    EXPECT_FALSE(SendingNotes::contains(QStringLiteral("note-of-a")));
    EXPECT_FALSE(UploadPathGuard::isAllowed(picked)) << "A's pick is not B's";
    // B's first link fetches B's own credentials, without waiting for A's request.
    std::optional<QString> linkOfB;
    SignedUrl::getOssUrl(QStringLiteral("user-2/f/c.png"), &owner, [&](const QString& url) { linkOfB = url; });
    ASSERT_TRUE(waitUntil([&] { return linkOfB.has_value(); }));
    EXPECT_FALSE(linkOfB->isEmpty());
    // One for A's first link, one for the renewal that hung and one for B. A fourth would mean a
    // needless fetch, and two would mean that B was served from A's session.
    EXPECT_EQ(objectStore->credentialsRequests(), 3);
    ASSERT_TRUE(OssTokenManager::instance().credentials().has_value());
    EXPECT_NE(OssTokenManager::instance().credentials()->accessKey, accessKeyOfA);
}

// A request still out when the sign-in changed is answered for the token it
// carried. Its "sign in again" ends the session only when that token is the
// current one: the sign-in page's own requests go out signed out, and an
// earlier account's last requests carry its ended token.
TEST_F(SessionEndTest, ATokenAnswerEndsOnlyTheSignInTheRequestWasMadeFor) {
    constexpr const char* kEndedTokenOfA = "ended-token-of-user-1";
    // The last argument marks the token as ended: the server still knows it and answers -154,
    // while a request without a token gets -151.
    ASSERT_TRUE(server->store().putToken(QString::fromLatin1(kEndedTokenOfA), QString::fromLatin1(kUserId), true));
    signInAsB();
    startApp();
    QPointer<DeskUnitDeskNavigation> shell = app->view()->shell();
    ASSERT_TRUE(waitUntil([&shell] { return shell && shell->isStarted(); }));

    struct Case {
        const char* name;
        std::optional<QString> sentToken;  // nullopt: sent signed out
        bool expireB;                      // B's own token ends on the server first
        bool ends;
    };
    // The case that ends the session has to stay last, because the others need the shell started
    // above.
    const std::vector<Case> cases{
        {"sent signed out, answered -151", std::nullopt, false, false},
        {"sent with A's ended token, answered -154", QString::fromLatin1(kEndedTokenOfA), false, false},
        {"sent with B's own token, answered -154", QString::fromLatin1(kTokenB), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expireB) {
            ASSERT_TRUE(server->store().putToken(QString::fromLatin1(kTokenB), QString::fromLatin1(kUserB), true));
        }
        // Forgets what the shell and earlier cases sent, so the tokens collected below belong to
        // this case.
        server->store().clearReceived();
        // The request takes the token stored at the moment it is made. B's token is put back right
        // after the call, before the event loop can deliver an answer.
        if (c.sentToken) {
            AppStorageUtil::put(QStringLiteral("authToken"), *c.sentToken);
        } else {
            AppStorageUtil::remove(QStringLiteral("authToken"));
        }
        bool answered = false;
        DioManager::getInstance().executeGet(QStringLiteral("/v1/user/info"), {}, &owner,
                                             [&answered](const QJsonValue&) { answered = true; });
        // B is signed in by the time the answer comes.
        AppStorageUtil::put(QStringLiteral("authToken"), QString::fromLatin1(kTokenB));
        ASSERT_TRUE(waitUntil([&] { return answered; }));

        QStringList tokensSent;
        for (const auto& r : server->store().received(QStringLiteral("api"))) {
            // The shell may send requests of its own, so only this path counts. A missing header
            // reads as an empty string, which is what the signed-out case expects.
            if (r.path.startsWith(QLatin1String("/v1/user/info"))) tokensSent << r.headers.value(QStringLiteral("token")).toString();
        }
        EXPECT_EQ(tokensSent, QStringList{c.sentToken.value_or(QString())});
        if (c.ends) {
            // The session ends some time after the request was answered, hence the wait.
            EXPECT_TRUE(waitUntil([this] { return app->view()->shell() == nullptr; }));
            EXPECT_EQ(app->router()->location(), QStringLiteral("/login"));
        } else {
            // Compares with the same shell, so one that was torn down and built anew would fail as
            // well.
            EXPECT_EQ(app->view()->shell(), shell.data());
            EXPECT_EQ(app->router()->location(), QStringLiteral("/home"));
            EXPECT_EQ(AppStorageUtil::getString(QStringLiteral("authToken"), QString()), QString::fromLatin1(kTokenB));
            // Still exactly one listener, so a later expiry is handled, and handled once.
            EXPECT_EQ(EventBus::instance().listenerCount(QStringLiteral("tokenInvalid")), 1);
        }
    }
}

}  // namespace
