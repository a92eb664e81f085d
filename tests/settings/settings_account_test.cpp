// The account operations of the settings page against the development
// server: the user-information change, the sign-out's clean-up and the
// account removal.
#include "settings_fixture.h"

#include "app/session_state.h"
#include "config/user_info_manager.h"
#include "db/db_tables.h"
#include "pages/content/widget/append_record/append_record_dialog_widget.h"
#include "pages/content/widget/append_record/append_record_edit_controller.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_left_controller.h"
#include "pages/content/widget/edit_content/edit_content_controller.h"
#include "pages/login/login_page_controller.h"
#include "pages/setting/setting_account.h"
#include "socket/socket_manager_util.h"
#include "utils/app_paths.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "utils/path_helper.h"
#include "utils/service_registry.h"
#include "widget/quill_screen/cache_document.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// Adds nothing to the settings fixture; it is the common base of the sign-out and removal fixtures
// below.
class SettingsAccountTest : public test::SettingsTest {};

TEST(UserInfoRequest, HoldsTheIdAndOnlyTheFieldsGivenAsTyped) {
    struct Case {
        const char* name;
        const char* avatar;
        const char* expected;
    };
    // An empty name or avatar is left out of the request instead of being sent as "", so the first
    // case holds the id alone. The comparison is by text and works because QJsonObject keeps its
    // keys sorted: avatar, name, unique_id.
    const Case cases[] = {
        {"", "", R"({"unique_id":"u1"})"},
        {"新名字", "", R"({"name":"新名字","unique_id":"u1"})"},
        {"", "avatar/a.png", R"({"avatar":"avatar/a.png","unique_id":"u1"})"},
        {"新名字", "avatar/a.png", R"({"avatar":"avatar/a.png","name":"新名字","unique_id":"u1"})"},
        // Not trimmed: the name goes as typed.
        {"  小 明 ", "", R"({"name":"  小 明 ","unique_id":"u1"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingAccount::userInfoRequest("u1", QString::fromUtf8(c.name), QString::fromUtf8(c.avatar)),
                  QString::fromUtf8(c.expected))
            << c.name << " / " << c.avatar;
}

TEST_F(SettingsAccountTest, OnlyCode200StoresTheChange) {
    connectProcessChannel();
    // An empty optional means that no answer has come yet, which a plain bool could not tell from
    // a refusal. It is reset before each further call for the same reason.
    std::optional<bool> result;
    SettingAccount::sendUserInfo(QStringLiteral(" 新名字 "), QString(), false, &owner, [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    // The spaces around the name survive both in the local user information and in the server's
    // store.
    EXPECT_EQ(UserInfoManager::getUserInfo()->userName, QStringLiteral(" 新名字 "));
    EXPECT_EQ(server->store().user(kUserId)->userName, QStringLiteral(" 新名字 "));

    // A refusal, and no channel at all: nothing changes.
    account->setFailure(QStringLiteral("update_user_info"), 500);
    result.reset();
    SettingAccount::sendUserInfo(QString(), QStringLiteral("avatar/new.png"), true, &owner, [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // With the channel closed the call must still report false, not leave the caller waiting for
    // an answer.
    SocketManagerUtil::instance().closeSocket();
    result.reset();
    SettingAccount::sendUserInfo(QStringLiteral("别的"), QString(), false, &owner, [&](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // The name is still the one from the accepted change and the avatar is still empty, so neither
    // failed call left anything behind.
    EXPECT_EQ(UserInfoManager::getUserInfo()->userName, QStringLiteral(" 新名字 "));
    EXPECT_TRUE(UserInfoManager::getUserInfo()->avatar.isEmpty());
}

TEST_F(SettingsAccountTest, AReplyAfterThePageWentStillStoresTheChange) {
    connectProcessChannel();
    // Stands for the settings page: it is the context object of the callback and can be destroyed
    // on its own.
    auto page = std::make_unique<QObject>();
    bool called = false;
    SettingAccount::sendUserInfo(QString(), QStringLiteral("avatar/late.png"), true, page.get(), [&](bool) { called = true; });
    // The page goes right after the call, with no event processing by the test in between. The
    // change must still be stored when the reply comes, but the callback bound to the page must
    // not run.
    page.reset();
    ASSERT_TRUE(waitUntil([&] { return UserInfoManager::getUserInfo()->avatar == QLatin1String("avatar/late.png"); }));
    EXPECT_FALSE(called);
}

// What every step of the clean-up has already done, seen from a later step.
struct CleanUpSnapshot {
    // The defaults describe a step that was not reached. If the controller were never deleted,
    // atControllers would keep false, false and 0, and its three checks would fail.
    bool tokenGone = false;
    bool channelOpen = false;
    int busListeners = 0;
};

// The parameter names how the server treats the logout request; one test body covers the three
// ways.
class SignOutTest : public SettingsAccountTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SignOutTest, EndsOnLoginWithEverythingOfTheSessionGoneInOrder) {
    connectProcessChannel();
    const QString fault = QString::fromLatin1(GetParam());
    // "refused" drops the connection for the logout path, "code" lets the server answer with 500,
    // and "answering" sets no fault. The expectations below are the same for all three, because
    // signing out on this device must not depend on the server's answer.
    if (fault == QLatin1String("refused")) {
        DevHttpFault f;
        f.pathPrefix = QStringLiteral("/v1/user/logout");
        f.refuse = true;
        server->addHttpFault(f);
    } else if (fault == QLatin1String("code")) {
        account->setFailure(QStringLiteral("logout"), 500);
    }
    // The registry owns the controller; the raw pointer is kept only to hook its destruction.
    auto* controller = ServiceRegistry::put<ContentLeftController>(std::make_unique<ContentLeftController>());
    QObject listener;
    // One listener on the bus, so the count is 1 until the bus is emptied and 0 afterwards.
    EventBus::instance().on(QStringLiteral("someEvent"), &listener, [](const QVariant&) {});
    // Deleting the controllers comes after the keys and before the channel
    // and the bus; the router moves last.
    CleanUpSnapshot atControllers, atRouter;
    // Reads the live state at the moment it is called. The two hooks below call it from inside the
    // clean-up, which is how the order of the steps becomes visible.
    const auto snapshot = [] {
        return CleanUpSnapshot{!AppStorageUtil::contains(QStringLiteral("authToken")),
                               SocketManagerUtil::instance().isChannelOpen(),
                               EventBus::instance().listenerCount(QStringLiteral("someEvent"))};
    };
    // destroyed() is emitted during the deletion itself and the lambda runs at once, so the
    // snapshot shows what had been done by then and not the final state.
    QObject::connect(controller, &QObject::destroyed, [&] { atControllers = snapshot(); });
    // If the router reports more than one change, the last snapshot is the one that counts.
    QObject::connect(router, &AppRouter::changed, [&] { atRouter = snapshot(); });

    // The composer's unsent draft is this user's.
    ASSERT_TRUE(AppStorageUtil::put(CacheDocument::kKey, QJsonArray{QJsonObject{{"insert", "未发送的草稿\n"}}}));
    bool done = false;
    SettingAccount::logout(router, &owner, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/login"); }));
    // The stack holds the login page alone, so there is no way back to a page of the ended
    // session.
    EXPECT_EQ(router->stack(), QStringList{QStringLiteral("/login")});
    EXPECT_GE(apiRequests(QStringLiteral("/v1/user/logout")), 1);  // a dropped connection may be tried again
    for (const char* key : {"authToken", "userId", "user", "signInMode", "sp_home_edit_cache"})
        EXPECT_FALSE(AppStorageUtil::contains(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(UserInfoManager::getUserInfo());
    EXPECT_EQ(ServiceRegistry::find<ContentLeftController>(), nullptr);
    // Worked through: when the controller goes, the token is already gone, the channel is still
    // open and the bus still has its 1 listener. By the router's change the channel is closed and
    // the count is 0.
    EXPECT_TRUE(atControllers.tokenGone);
    EXPECT_TRUE(atControllers.channelOpen);
    EXPECT_EQ(atControllers.busListeners, 1);
    EXPECT_FALSE(atRouter.channelOpen);
    EXPECT_EQ(atRouter.busListeners, 0);
    EXPECT_FALSE(SocketManagerUtil::instance().isChannelOpen());
    EXPECT_TRUE(done);
}

INSTANTIATE_TEST_SUITE_P(Server, SignOutTest, ::testing::Values("answering", "code", "refused"));

// A follow-up dialog open at sign-out goes with the sign-in: its controller
// is removed and the dialog closes, so nothing typed there is written for the
// next user, and the next sign-in's notes page finds no controller of the
// first one.
TEST_F(SettingsAccountTest, SignOutClosesAnOpenFollowUpDialogAndRemovesItsController) {
    connectProcessChannel();
    // Builds a small note in memory, with the same value for id and uniqueId, owned by the given
    // user. It is not stored in the database.
    const auto note = [](const char* id, const char* user) {
        ContentBean n;
        n.id = n.uniqueId = QString::fromLatin1(id);
        n.userId = QString::fromLatin1(user);
        ContentItem text;
        text.insert = QStringLiteral("周三的会议\n");
        n.content = {text};
        return n;
    };
    // Registered before the dialog opens, as on a running notes page. The last check of this test
    // compares the second dialog's controller with the one registered after the new sign-in.
    ServiceRegistry::put(std::make_unique<ContentController>());
    AppendRecordDialogService dialogs;
    dialogs.showAppendRecordDialog(window.get(), note("p1", kUserId));
    // A QPointer becomes null when its object is destroyed, so the test can ask after the sign-out
    // whether the controller is gone without touching freed memory.
    QPointer<AppendRecordEditController> first = ServiceRegistry::find<AppendRecordEditController>();
    ASSERT_FALSE(first.isNull());
    QPointer<AppendRecordDialogWidget> dialog = window->findChild<AppendRecordDialogWidget*>();
    ASSERT_FALSE(dialog.isNull());

    SettingAccount::logout(router, &owner, [] {});
    ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/login"); }));
    // Two separate facts: the object has been destroyed, and its type is no longer registered.
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(ServiceRegistry::isRegistered<AppendRecordEditController>());
    // At this moment the dialog may be deleted already or only popped and waiting for its
    // deletion; both count as closed.
    ASSERT_TRUE(dialog.isNull() || dialog->isPopped()) << "the dialog is still open for the signed-out user";
    // Runs the pending deleteLater() calls now, so that the pointer can be checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    // The second sign-in, in the same process, with its own notes page.
    ASSERT_TRUE(server->seedUser({"user-9", "13500000009", "ns9", "用户", "", 0}, "tok-user-9", "1357"));
    // Signs in the way the page does: the phone number and code are filled in first, then the
    // change is reported, and only then is login() called.
    LoginPageController sms;
    sms.phoneText.set(QStringLiteral("13500000009"));
    sms.codeText.set(QStringLiteral("1357"));
    sms.verificationCodeChange();
    sms.login(&owner);
    ASSERT_TRUE(waitUntil([] { return UserInfoManager::getUserId() == QLatin1String("user-9"); }));
    // A fresh notes-page controller for the new user, registered before the next dialog opens.
    auto* page = ServiceRegistry::put(std::make_unique<ContentController>());
    // Nothing of the first dialog may be found here, or the second one could pick up the first
    // user's parent note.
    EXPECT_EQ(ServiceRegistry::find<AppendRecordEditController>(), nullptr);
    dialogs.showAppendRecordDialog(window.get(), note("p9", "user-9"));
    AppendRecordEditController* second = ServiceRegistry::find<AppendRecordEditController>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->parentNote().uniqueId, QStringLiteral("p9"));
    // The new dialog's controller works with the page registered a few lines above, not with the
    // one from before the sign-out.
    EXPECT_EQ(second->mainVM(), page);
}

// The same for the dialog that edits an existing follow-up record: its
// in-place editor's controller goes and the dialog closes.
TEST_F(SettingsAccountTest, SignOutClosesTheEditDialogOfAnExistingFollowUpRecord) {
    connectProcessChannel();
    ContentBean parent;
    parent.id = parent.uniqueId = QStringLiteral("p1");
    parent.userId = QString::fromLatin1(kUserId);
    // Copies the parent to take over its user, then gets ids of its own. The parentId is what
    // makes it a follow-up of "p1".
    ContentBean record = parent;
    record.id = record.uniqueId = QStringLiteral("r1");
    record.parentId = parent.uniqueId;
    ContentItem text;
    text.insert = QStringLiteral("追记\n");
    record.content = {text};
    ServiceRegistry::put(std::make_unique<ContentController>());
    AppendRecordDialogService dialogs;
    dialogs.showAppendRecordEditDialog(window.get(), parent, record);
    QPointer<AppendRecordDialogWidget> dialog = window->findChild<AppendRecordDialogWidget*>();
    ASSERT_FALSE(dialog.isNull());
    // The in-place editors are looked up by the note's uniqueId, here "r1", and not by type
    // through the service registry. The sign-out therefore has to clear this lookup as well.
    QPointer<EditContentController> editor = EditContentControllers::find(record.uniqueId);
    ASSERT_FALSE(editor.isNull());

    SettingAccount::logout(router, &owner, [] {});
    ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/login"); }));
    // The lookup is empty as soon as the login page is reached. The object itself is checked at
    // the end, after the pending deletions have run.
    EXPECT_EQ(EditContentControllers::find(record.uniqueId), nullptr);
    ASSERT_TRUE(dialog.isNull() || dialog->isPopped()) << "the record's editor is still open for the signed-out user";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(editor.isNull());
}

// Gives two users the same data, one row in each listed table and one picture in each folder. A
// removal can then be checked from both sides: what it takes from the signed-in user and what it
// leaves for the other.
class AccountRemovalTest : public SettingsAccountTest {
protected:
    void SetUp() override {
        SettingsAccountTest::SetUp();
        // The guest's phone number is the user's id: the recorded sign-in
        // mode decides, not a comparison with it.
        qputenv("PARVOK_GUEST_PHONE", QByteArray(kUserId));
        // One row per user and table, so the counts below are exact: 1 means kept, 0 means
        // removed.
        for (const QString& table : tables()) {
            putRow(table, kUserId);
            putRow(table, kOtherUser);
        }
        // Both paths are worked out now, while the user is signed in, because the tests use them
        // after the sign-out.
        userFolder = PathHelper::instance().getHomePath();
        otherFolder = AppPaths::safeJoin(AppPaths::appFolder(), kOtherUser);
        for (const QString& folder : {userFolder, otherFolder}) {
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/image")));
            // The file object is local to the loop, so the picture is closed and written out
            // before a test starts.
            QFile f(folder + QStringLiteral("/image/a.png"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("png");
        }
    }
    // Drives both the seeding and the checks. A table added here is filled for both users and
    // checked after a removal; one left out is not covered by these tests.
    static QStringList tables() {
        return {DbTables::noteList, DbTables::searchList, DbTables::videoThumbnail, DbTables::userInfoCatch,
                DbTables::fileCache, DbTables::tagList, DbTables::blockTag, DbTables::noteFile,
                DbTables::noteQuote, DbTables::aiChatDialogue, DbTables::aiChat, DbTables::aiChatRelationNote};
    }
    // Starts the removal and waits for its answer. The result stays empty if none comes in time,
    // and an empty optional equals neither true nor false, so the callers' comparisons fail in
    // that case too.
    std::optional<bool> remove() {
        std::optional<bool> result;
        SettingAccount::removeAccount(router, &owner, [&](bool removed) { result = removed; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result;
    }
    // For cases in which nothing may be deleted on this device: one row in each table and the
    // picture in the user's folder.
    void expectDataKept() {
        for (const QString& table : tables()) EXPECT_EQ(rowsOf(table, kUserId), 1) << table.toStdString();
        EXPECT_TRUE(QFile::exists(userFolder + QStringLiteral("/image/a.png")));
    }

    static constexpr const char* kOtherUser = "user-2";
    QString userFolder;
    QString otherFolder;
};

TEST_F(AccountRemovalTest, AGuestIsSignedOutAndTheSharedAccountStays) {
    // With the guest mode recorded, removal turns into a plain sign-out. The callback reports true
    // and the login page opens, yet no unregister request is sent, and the local rows and files
    // stay.
    ASSERT_TRUE(SessionState::recordSignInMode(SessionState::SignInMode::guest));
    EXPECT_EQ(remove(), true);
    EXPECT_EQ(apiRequests(QStringLiteral("/v1/user/unregister")), 0);
    EXPECT_GE(apiRequests(QStringLiteral("/v1/user/logout")), 1);  // a dropped connection may be tried again
    EXPECT_FALSE(account->isRemoved(kUserId));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
    expectDataKept();
}

TEST_F(AccountRemovalTest, WithoutTheServersConfirmationTheUserStaysSignedIn) {
    // Both faults run in one session: the second round can only work because the first one left
    // the user signed in.
    for (const char* fault : {"code", "refused"}) {
        SCOPED_TRACE(fault);
        // Emptied for each round, or the message of the first fault would satisfy the check of the
        // second.
        toasts.clear();
        server->clearHttpFaults();
        if (qstrcmp(fault, "code") == 0) {
            account->setFailure(QStringLiteral("unregister"), 500);
        } else {
            // Replaces the 500 left from the previous round, so that what fails now is the
            // connection and not the server's answer.
            account->setFailure(QStringLiteral("unregister"), 0);
            DevHttpFault f;
            f.pathPrefix = QStringLiteral("/v1/user/unregister");
            f.refuse = true;
            server->addHttpFault(f);
        }
        // The answer has to arrive and be false; an empty result would fail here as well.
        EXPECT_EQ(remove(), false);
        EXPECT_TRUE(toasts.contains(QStringLiteral("error:注销失败，请稍后再试"))) << toasts.join(' ').toStdString();
        EXPECT_EQ(router->location(), QStringLiteral("/setting"));
        // Token, user id and page are all unchanged, so the user can simply try again.
        EXPECT_EQ(AppStorageUtil::getString(QStringLiteral("authToken")), QString::fromLatin1(kToken));
        EXPECT_EQ(UserInfoManager::getUserId(), QString::fromLatin1(kUserId));
        // A refused reply may follow a removal the client never heard of:
        // only the server's answer counts.
        if (qstrcmp(fault, "code") == 0) { EXPECT_FALSE(account->isRemoved(kUserId)); }
        expectDataKept();
    }
}

TEST_F(AccountRemovalTest, AConfirmedRemovalTakesTheUsersRowsAndFolderAndNothingElse) {
    // The draft is kept in the app's storage, not in the tables or the folder, so it needs a check
    // of its own.
    ASSERT_TRUE(AppStorageUtil::put(CacheDocument::kKey, QJsonArray{QJsonObject{{"insert", "未发送的草稿\n"}}}));
    EXPECT_EQ(remove(), true);
    EXPECT_TRUE(account->isRemoved(kUserId));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
    EXPECT_FALSE(AppStorageUtil::contains(QStringLiteral("authToken")));
    EXPECT_FALSE(AppStorageUtil::contains(CacheDocument::kKey)) << "the next account finds no draft of this one";
    for (const QString& table : tables()) {
        EXPECT_EQ(rowsOf(table, kUserId), 0) << table.toStdString();
        // The other user's single row in each table must survive, which shows that the deletion
        // goes by user and does not empty the tables.
        EXPECT_EQ(rowsOf(table, kOtherUser), 1) << table.toStdString();
    }
    // The user's folder goes as a whole, while the other user's picture and the application folder
    // that holds both must stay.
    EXPECT_FALSE(QFileInfo::exists(userFolder));
    EXPECT_TRUE(QFile::exists(otherFolder + QStringLiteral("/image/a.png")));
    EXPECT_TRUE(QDir(AppPaths::appFolder()).exists());
}

TEST_F(SettingsAccountTest, TheSignInRecordsWhetherItWasTheGuestAccount) {
    ASSERT_TRUE(server->seedUser({"guest-1", "13500000000", "nsg", "游客", "", 0}, "tok-guest", "8642"));
    ASSERT_TRUE(server->seedUser({"user-9", "13500000009", "ns9", "用户", "", 0}, "tok-user-9", "1357"));
    // Drops the session state the fixture may have set, so that the mode found later comes from
    // the sign-ins below.
    SessionState::clear();
    // The guest's phone number and code are taken from the environment, and they match the first
    // seeded user. Both are set before the controller is used, and the test types nothing into it.
    qputenv("PARVOK_GUEST_PHONE", "13500000000");
    qputenv("PARVOK_GUEST_CODE", "8642");
    LoginPageController guest;
    guest.yLogin(&owner);
    ASSERT_TRUE(waitUntil([] { return UserInfoManager::getUserId() == QLatin1String("guest-1"); }));
    EXPECT_TRUE(SessionState::isGuest());

    // Without this the guest mode of the first sign-in would still be recorded. Once cleared,
    // isGuest() is false even though nobody has signed in anew.
    SessionState::clear();
    EXPECT_FALSE(SessionState::isGuest());
    LoginPageController sms;
    sms.phoneText.set(QStringLiteral("13500000009"));
    sms.codeText.set(QStringLiteral("1357"));
    sms.verificationCodeChange();
    sms.login(&owner);
    ASSERT_TRUE(waitUntil([] { return UserInfoManager::getUserId() == QLatin1String("user-9"); }));
    EXPECT_FALSE(SessionState::isGuest());
    // The recorded mode is what isGuest() goes by, so a sign-in by code has to write its own value
    // over whatever was there.
    EXPECT_EQ(AppStorageUtil::getString(QStringLiteral("signInMode")), QStringLiteral("sms"));
}

TEST_F(SettingsAccountTest, UserFolderRemovalNeverLeavesTheApplicationFolder) {
    // A file directly in the application folder: it would be lost if one of the ids below led the
    // removal to that folder or to its parent.
    const QString marker = AppPaths::appFolder() + QStringLiteral("/keep.txt");
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Joined to the application folder, "" and "." would mean that folder itself, ".." its parent,
    // "../x" a neighbour and "a/b" something deeper than one user's folder. An id has to name
    // exactly one folder directly inside, so these are turned down with false.
    for (const char* id : {"", "..", "../x", "a/b", "."})
        EXPECT_FALSE(SettingAccount::removeUserFolder(QString::fromLatin1(id))) << id;
    EXPECT_TRUE(QFile::exists(marker));
}

}  // namespace
