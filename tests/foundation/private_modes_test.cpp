/*
 * Checks on real files that opening the settings store and the database leaves their folder and
 * files accessible to the owner alone. One test loosens existing files, reopens both and reads the
 * modes back; the other creates a new database and inspects it and its side files while the
 * connection is open. The database manager is a shared instance, so the fixture closes it after
 * each test.
 */
#include "db/db_manager.h"
#include "support/test_env.h"
#include "utils/app_paths.h"
#include "utils/app_storage_util.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Qt also reports the current user's own rights as separate flags in permissions(), so without
// this mask an exact comparison with kFile or kFolder would fail.
constexpr QFileDevice::Permissions kModeBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
    QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kLoose = kFile | QFileDevice::ReadGroup | QFileDevice::ReadOther;

QFileDevice::Permissions modeOf(const QString& path) { return QFileInfo(path).permissions() & kModeBits; }

class PrivateModesTest : public test::DataRootTest {
protected:
    void TearDown() override {
        DBManager::instance().close();
        DataRootTest::TearDown();
    }
};

TEST_F(PrivateModesTest, AStartTightensWhatWasLoosenedSinceTheFilesWereMade) {
    ASSERT_TRUE(AppStorageUtil::put("authToken", "tok"));
    const QString folder = AppPaths::appFolder();
    const QString database = DBManager::databasePath();
    ASSERT_TRUE(DBManager::instance().openAt(database));
    // Closing here makes the later openAt() a real reopening, which is the step expected to
    // tighten the modes.
    DBManager::instance().close();
    const QString journal = database + "-journal";  // as an interrupted transaction leaves it
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // A copy, a restore or another tool widened them all.
    ASSERT_TRUE(QFile::setPermissions(folder, kLoose | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    for (const QString& file : {AppStorageUtil::filePath(), database, journal}) ASSERT_TRUE(QFile::setPermissions(file, kLoose));

    // The next start: the store and the database are opened again.
    AppStorageUtil::close();
    ASSERT_TRUE(AppStorageUtil::init());
    ASSERT_TRUE(DBManager::instance().openAt(database));

    EXPECT_EQ(modeOf(folder), kFolder);
    EXPECT_EQ(modeOf(AppStorageUtil::filePath()), kFile);
    EXPECT_EQ(modeOf(database), kFile);
    EXPECT_EQ(modeOf(journal), kFile);
    EXPECT_EQ(AppStorageUtil::getString("authToken"), "tok");
}

TEST_F(PrivateModesTest, ANewDatabaseIsOwnerOnlyFromTheStart) {
    const QString database = AppPaths::appFolder() + "/fresh.db";
    ASSERT_FALSE(QFileInfo::exists(database));
    ASSERT_TRUE(DBManager::instance().openAt(database));
    EXPECT_EQ(modeOf(database), kFile);
    // A write makes sure the side files exist. They are looked at before TearDown(), because
    // SQLite normally removes them when the last connection closes.
    EXPECT_TRUE(DBManager::instance().executeSql("CREATE TABLE probe (x TEXT)"));
    // The write-ahead log and its index hold rows too: owner-only like the file.
    for (const char* suffix : {"-wal", "-shm"}) {
        ASSERT_TRUE(QFileInfo::exists(database + suffix)) << suffix;
        EXPECT_EQ(modeOf(database + suffix), kFile) << suffix;
    }
}

}  // namespace
