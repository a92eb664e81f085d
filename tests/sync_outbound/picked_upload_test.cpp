// Which local files may leave the machine: the user's own folder and the
// files the user picked (remembered per user across restarts), never the
// application's own files; and an offline note with a picked file sent after
// a restart.
#include "beans/content_bean.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "offline/offline_data.h"
#include "offline/sending_notes.h"
#include "oss/upload_path_guard.h"
#include "outbound_fixture.h"
#include "support/test_env.h"
#include "utils/app_paths.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/path_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

QString writeFile(const QString& path, const QByteArray& bytes = "bytes") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

void signInAs(const QString& userId) {
    UserInfo user;
    user.userId = userId;
    user.token = QStringLiteral("token-of-") + userId;
    UserInfoManager::saveUserInfo(user);
    AppStorageUtil::put(QStringLiteral("userId"), userId);
}

class UploadPathGuardTest : public test::DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        UploadPathGuard::clearSession();
        signInAs("user-a");
        app = AppPaths::appFolder();
        home = PathHelper::instance().getHomePath();
        ASSERT_FALSE(home.isEmpty());
        // The settings file and the private key where the settings put them, outside the folder.
        outsideSettings = writeFile(root() + "/config/parvok.ini", "[secrets]\n");
        outsideKey = writeFile(root() + "/keys/client.pem", "-----BEGIN RSA PRIVATE KEY-----");
        qputenv("PARVOK_SETTINGS", outsideSettings.toUtf8());
        qputenv("PARVOK_OSS_PRIVATE_KEY_FILE", outsideKey.toUtf8());
        AppSettings::reload();
    }
    void TearDown() override {
        UploadPathGuard::clearSession();
        UserInfoManager::forgetCache();
        qunsetenv("PARVOK_OSS_PRIVATE_KEY_FILE");
        qputenv("PARVOK_SETTINGS", "/nonexistent/parvok-test-settings.ini");
        DataRootTest::TearDown();
    }
    void restart() {
        UploadPathGuard::clearSession();
        UserInfoManager::forgetCache();
        restartStorage();
    }

    QString app, home, outsideSettings, outsideKey;
};

TEST_F(UploadPathGuardTest, OnlyTheUsersOwnFilesAndPickedFilesMayLeave) {
    ASSERT_TRUE(AppStorageUtil::put("authToken", "token-of-user-a"));
    const QString store = AppStorageUtil::filePath();
    const QString database = writeFile(DBManager::databasePath());
    const QString media = writeFile(home + "/image/photo.png");
    const QString picked = writeFile(root() + "/Desktop/report.pdf");
    const QString notPicked = writeFile(root() + "/Desktop/other.pdf");
    const QString theirs = writeFile(app + "/user-b/image/theirs.png");
    const QString linkOut = home + "/image/link.png";
    ASSERT_TRUE(QFile::link(notPicked, linkOut));
    const QString linkToStore = home + "/file/box.json";
    QDir().mkpath(home + "/file");
    ASSERT_TRUE(QFile::link(store, linkToStore));
    const QString hardLinkToKey = home + "/file/key.png";
    std::filesystem::create_hard_link(outsideKey.toStdString(), hardLinkToKey.toStdString());

    struct Case {
        const char* name;
        QString path;
        bool pick;  // the user chose it in a picker (or dropped or pasted it)
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"key-value store", store, true, false},
        {"database file", database, true, false},
        {"settings.ini in the folder", writeFile(app + "/settings.ini"), true, false},
        {"settings file named by the settings", outsideSettings, true, false},
        {".pem key in the folder", writeFile(app + "/oss_key.pem"), true, false},
        {"private key named by the settings", outsideKey, true, false},
        {"a file in the user's media folder", media, false, true},
        {"a picked file from elsewhere", picked, true, true},
        {"a file from elsewhere, not picked", notPicked, false, false},
        {"another user's folder", theirs, true, false},
        {"a link out of the user's folder", linkOut, false, false},
        {"a link to the store in the user's folder", linkToStore, false, false},
        {"a hard link to the key in the user's folder", hardLinkToKey, false, false},
        {"a file that does not exist", home + "/image/gone.png", true, false},
        {"the user's folder itself", home, true, false},
    };
    for (const Case& c : cases)
        if (c.pick) UploadPathGuard::allowPicked(c.path);
    for (const Case& c : cases) EXPECT_EQ(UploadPathGuard::isAllowed(c.path), c.allowed) << c.name;

    // After a restart the picked file is still the user's to send; nothing else changed.
    restart();
    for (const Case& c : cases) EXPECT_EQ(UploadPathGuard::isAllowed(c.path), c.allowed) << "after a restart: " << c.name;

    // Another account gets neither the first one's folder nor its picks.
    signInAs("user-b");
    EXPECT_FALSE(UploadPathGuard::isAllowed(picked));
    EXPECT_FALSE(UploadPathGuard::isAllowed(media));
    EXPECT_TRUE(UploadPathGuard::isAllowed(theirs)) << "now its own folder";
    restart();
    signInAs("user-a");
    EXPECT_TRUE(UploadPathGuard::isAllowed(picked));
}

TEST_F(UploadPathGuardTest, PicksLiveInTheOwnerOnlyStoreAndADamagedListGrantsNothing) {
    const QString picked = writeFile(root() + "/Desktop/report.pdf");
    UploadPathGuard::allowPicked(picked);
    const QJsonObject stored = AppStorageUtil::get("uploadPickedFiles").toObject();
    EXPECT_EQ(stored.keys(), QStringList{"user-a"});

    // A file that is gone is dropped from the list at the next pick.
    ASSERT_TRUE(QFile::remove(picked));
    UploadPathGuard::allowPicked(writeFile(root() + "/Desktop/second.pdf"));
    EXPECT_EQ(AppStorageUtil::get("uploadPickedFiles").toObject().value("user-a").toArray().size(), 1);

    AppStorageUtil::put("uploadPickedFiles", "not a map");
    restart();
    EXPECT_FALSE(UploadPathGuard::isAllowed(root() + "/Desktop/second.pdf"));
    UploadPathGuard::allowPicked(root() + "/Desktop/second.pdf");
    restart();
    EXPECT_TRUE(UploadPathGuard::isAllowed(root() + "/Desktop/second.pdf"));
}

class PickedReplayTest : public test::OutboundTest {
protected:
    void TearDown() override {
        offline.reset();
        OutboundTest::TearDown();
    }

    // A note written offline whose one file lies outside the application folder.
    QString writeNoteWithOutsideFile(const QString& uid, const QByteArray& bytes) {
        writeOfflineNote(uid, bytes);
        const QString outside = writeFile(root() + "/Desktop/" + uid + ".png", bytes);
        DBActionHelper::updateByFields(DbTables::noteFile, {{"unique_id", uid}}, {{"url", outside}, {"path", outside}});
        return outside;
    }

    void replay() {
        offline = std::make_unique<OfflineData>(*channel);
        bool sent = false;
        offline->uploadNewData(&owner, [&] { sent = true; });
        ASSERT_TRUE(test::waitUntil([&] { return sent; }));
        ASSERT_TRUE(advanceUntil([] { return SendingNotes::count() == 0; }));
    }

    std::unique_ptr<OfflineData> offline;
};

TEST_F(PickedReplayTest, ANoteWithAPickedFileIsSentAfterARestart) {
    connectChannel();
    const QString picked = writeNoteWithOutsideFile("picked", "picked bytes");
    writeNoteWithOutsideFile("never-picked", "other bytes");
    UploadPathGuard::allowPicked(picked);

    // The application ends before the note went out, and starts again.
    UploadPathGuard::clearSession();
    UserInfoManager::forgetCache();
    restartStorage();
    replay();

    EXPECT_EQ(noteUpload->stored("picked"), 1);
    EXPECT_EQ(noteRow("picked").value("isUploadSuccess").toInt(), 2);
    const QString path = fileRow("picked").value("path").toString();
    EXPECT_EQ(objectStore->object(path), "picked bytes");
    EXPECT_EQ(noteUpload->stored("never-picked"), 0);
    EXPECT_EQ(noteRow("never-picked").value("isUploadSuccess").toInt(), 0);
    EXPECT_EQ(objectStore->uploadTokensIssued(), 1);
}

}  // namespace
