/*
 * Checks how the signed-in user is kept in memory and in the stored "user" entry, and what a
 * missing or unreadable entry means. The tests write that entry directly to get past the cache, or
 * save through UserInfoManager, which updates both. Because a cached user hides later changes to
 * storage, forgetCache has to run wherever a test wants the entry read again. The last test covers
 * the record readers on their own.
 */
#include "config/user_info_manager.h"
#include "records_fixture.h"
#include "support/log_capture.h"
#include "utils/app_storage_util.h"
#include "utils/log_utils.h"

#include <QJsonDocument>

namespace {

using test::LogCapture;

class UserInfoManagerTest : public test::RecordsTest {
protected:
    static UserInfo sampleUser() {
        UserInfo user;
        user.userId = "u-42";
        user.token = "tok-SECRET-123456";
        user.userName = "小明";
        user.nameSpace = "_ab";
        user.lastUpdataTime = 1711334255;
        user.isShowPortrait = true;
        return user;
    }
    // Changes the stored entry alone; a user already cached stays as it was.
    static void storeUserText(const QString& text) { AppStorageUtil::put("user", text); }
};

TEST_F(UserInfoManagerTest, SignedOutUntilAUserIsStored) {
    EXPECT_EQ(UserInfoManager::getUserId(), "");
    // A null QString also equals "", so this check is what tells an empty id from a null one.
    EXPECT_FALSE(UserInfoManager::getUserId().isNull());
    EXPECT_EQ(UserInfoManager::getNameSpace(), "");
    EXPECT_FALSE(UserInfoManager::getUserInfo());

    // Nothing was cached by the lookups above: a user stored later is seen.
    storeUserText(R"({"user_id":"u-7"})");
    EXPECT_EQ(UserInfoManager::getUserId(), "u-7");
    EXPECT_EQ(UserInfoManager::getNameSpace(), "") << "a user without a namespace";
}

TEST_F(UserInfoManagerTest, SavedUserIsCachedAndPersisted) {
    UserInfoManager::saveUserInfo(sampleUser());
    storeUserText(R"({"user_id":"someone-else"})");
    EXPECT_EQ(UserInfoManager::getUserId(), "u-42") << "served from the cache";

    // Saved a second time because the line above overwrote the stored entry. Restarting storage
    // and dropping the cache then force a real read of what was persisted.
    UserInfoManager::saveUserInfo(sampleUser());
    restartStorage();
    UserInfoManager::forgetCache();
    const auto user = UserInfoManager::getUserInfo();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->toJson(), sampleUser().toJson());
    EXPECT_EQ(UserInfoManager::getNameSpace(), "_ab");
    // sampleUser sets six fields, yet ten keys are written: unset fields are included.
    EXPECT_EQ(user->toJson().size(), 10);
}

TEST_F(UserInfoManagerTest, ClearForgetsTheUserButKeepsTheUserIdKey) {
    AppStorageUtil::put("userId", "u-42");
    AppStorageUtil::put("authToken", "tok-SECRET-123456");
    UserInfoManager::saveUserInfo(sampleUser());
    UserInfoManager::clear();
    EXPECT_FALSE(UserInfoManager::getUserInfo());
    // The id comes from the user record, so it is empty even though the separate userId key still
    // holds u-42.
    EXPECT_EQ(UserInfoManager::getUserId(), "");
    EXPECT_FALSE(AppStorageUtil::contains("user"));
    EXPECT_FALSE(AppStorageUtil::contains("authToken"));
    EXPECT_EQ(AppStorageUtil::getString("userId"), "u-42");
}

TEST_F(UserInfoManagerTest, AnUnreadableStoredUserMeansSignedOutAndIsLoggedWithoutItsToken) {
    const char* unreadable[] = {
        R"({"user_id":"u-1","token":"tok-LEAK-987654",)",              // not JSON
        R"({"user_id":"u-1","token":"tok-LEAK-987654","lastUpdataTime":"5"})",  // wrong type
        R"(["tok-LEAK-987654"])",                                       // not an object
    };
    for (const char* text : unreadable) {
        // Forgets the outcome of the previous text; otherwise the new entry would not be read.
        UserInfoManager::forgetCache();
        storeUserText(text);
        LogCapture capture;
        EXPECT_FALSE(UserInfoManager::getUserInfo()) << text;
        EXPECT_EQ(UserInfoManager::getUserId(), "") << text;
        EXPECT_EQ(UserInfoManager::getNameSpace(), "") << text;
        // The three lookups above share one failed read, so the failure is remembered until the
        // cache is dropped.
        EXPECT_EQ(LogCapture::lines().size(), 1) << "logged once, not on every lookup: " << text;
        for (const QString& line : LogCapture::lines()) EXPECT_FALSE(line.contains("tok-LEAK")) << text;
    }
    // Replacing the bad entry with a good one signs the user in again.
    UserInfoManager::saveUserInfo(sampleUser());
    EXPECT_EQ(UserInfoManager::getUserId(), "u-42");
}

TEST_F(UserInfoManagerTest, TheTokenIsASecretAsSoonAsItIsRead) {
    storeUserText(R"({"user_id":"u-1","token":"tok-READ-5555"})");
    ASSERT_TRUE(UserInfoManager::getUserInfo());
    // Reading the user is enough to register its token for masking; the second half shows the same
    // for saving.
    EXPECT_FALSE(LogUtils::mask("token tok-READ-5555").contains("tok-READ-5555"));

    UserInfo user = sampleUser();
    user.token = "tok-SAVED-7777";
    UserInfoManager::saveUserInfo(user);
    EXPECT_FALSE(LogUtils::mask("token tok-SAVED-7777").contains("tok-SAVED-7777"));
}

TEST_F(UserInfoManagerTest, RecordReadersAndForms) {
    QString error;
    // The two portrait flags differ in type: is_show_portrait must be a boolean, so 1 is refused
    // here, while is_fill_portrait below accepts 1. A null avatar is accepted where the number 5
    // is not.
    EXPECT_FALSE(UserInfo::fromJson(test::parseObject(R"({"is_show_portrait":1})"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(UserInfo::fromJson(test::parseObject(R"({"avatar":5})")));
    const auto nulls = UserInfo::fromJson(test::parseObject(R"({"user_id":"u","avatar":null,"is_fill_portrait":1})"));
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->isFillPortrait, 1);

    LoginParamsModel login{"13800000000", "1234", "desktop", "Linux 6", "2"};
    const QJsonObject params = login.toParams();
    EXPECT_EQ(params.value("Source").toString(), "");
    EXPECT_EQ(params.value("sms_code").toString(), "1234");
    // QJsonObject keeps its keys sorted, so the exact text can be compared.
    EXPECT_EQ(QJsonDocument(params).toJson(QJsonDocument::Compact),
              R"({"Source":"","dpi":"2","os_version":"Linux 6","phone":"13800000000","sms_code":"1234"})");

    // The numeric time is kept as text, and tagLastUpdataTime is written although it was not
    // given.
    const CatchUserInfo c = CatchUserInfo::fromJson(QVariantMap{{"userId", "u"}, {"blckLastUpdataTime", 1711334255}});
    EXPECT_EQ(c.blckLastUpdataTime, "1711334255");
    EXPECT_EQ(c.toJson().keys(), (QStringList{"blckLastUpdataTime", "tagLastUpdataTime", "userId"}));
}

}  // namespace
