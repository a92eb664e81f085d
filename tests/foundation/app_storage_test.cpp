/*
 * Writes values through the static storage calls and reads them back, often after a restart so
 * that the answer must come from the file and not from memory. The tests also fix what a caller
 * gets when a key is absent, a value has the wrong kind, the file is damaged or storage is closed.
 * The second fixture makes writes fail by putting a folder in the file's place, then restores the
 * file to compare what memory said with what the disk kept.
 */
#include "support/test_env.h"
#include "utils/app_storage_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

class AppStorageTest : public test::DataRootTest {};

TEST_F(AppStorageTest, FreshBoxGivesDefaults) {
    EXPECT_DOUBLE_EQ(AppStorageUtil::getDouble("textScale", 1.0), 1.0);
    EXPECT_EQ(AppStorageUtil::getString("authToken"), QString());
    EXPECT_TRUE(AppStorageUtil::getBool("isHasWindowInput", true));
}

TEST_F(AppStorageTest, TypedValuesSurviveARestart) {
    AppStorageUtil::put("authToken", "tok-123456");
    AppStorageUtil::put("textScale", 1.27);
    AppStorageUtil::put("isHasWindowInput", false);
    AppStorageUtil::put("list", QJsonArray{1, "two"});
    AppStorageUtil::put("map", QJsonObject{{"k", "v"}});
    AppStorageUtil::put("removed", "x");
    // Removed before the restart, so the later contains() check shows that the removal reached the
    // file as well.
    AppStorageUtil::remove("removed");
    restartStorage();
    EXPECT_EQ(AppStorageUtil::getString("authToken"), "tok-123456");
    EXPECT_DOUBLE_EQ(AppStorageUtil::getDouble("textScale", 1.0), 1.27);
    EXPECT_FALSE(AppStorageUtil::getBool("isHasWindowInput", true));
    EXPECT_EQ(AppStorageUtil::get("list").toArray(), (QJsonArray{1, "two"}));
    EXPECT_EQ(AppStorageUtil::get("map").toObject().value("k").toString(), "v");
    EXPECT_FALSE(AppStorageUtil::contains("removed"));
}

// Nothing is converted: the number 42 read as a string gives the caller's default and not "42". A
// stored null counts as a wrong kind too.
TEST_F(AppStorageTest, ValueOfTheWrongKindGivesTheDefault) {
    AppStorageUtil::put("textScale", "big");
    AppStorageUtil::put("authToken", 42);
    AppStorageUtil::put("nulled", QJsonValue());
    EXPECT_DOUBLE_EQ(AppStorageUtil::getDouble("textScale", 1.0), 1.0);
    EXPECT_EQ(AppStorageUtil::getString("authToken", "none"), "none");
    EXPECT_EQ(AppStorageUtil::getString("nulled", "d"), "d");
}

TEST_F(AppStorageTest, FileIsReadableByItsOwnerOnly) {
    AppStorageUtil::put("authToken", "secret-token");
    const QFileInfo info(AppStorageUtil::filePath());
    ASSERT_TRUE(info.exists());
    // Qt can report the current user's rights in the User bits besides the Owner bits, so those
    // are masked out. What remains must be exactly owner read and write, so a group, other or
    // execute bit fails the test.
    EXPECT_EQ(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // No temporary file is left behind by the atomic write.
    const QStringList leftovers = info.dir().entryList({"*.tmp-*"}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(",").toStdString();
}

TEST_F(AppStorageTest, CorruptFileIsKeptAsideAndTheBoxStartsEmpty) {
    AppStorageUtil::put("authToken", "tok");
    const QString path = AppStorageUtil::filePath();
    // Closed first so that init() below has to load the damaged file instead of going on with
    // values already held.
    AppStorageUtil::close();
    {
        // The inner scope closes the file, which flushes the broken text to disk before init()
        // reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"authToken\": \"tok\", broken");
    }
    ASSERT_TRUE(AppStorageUtil::init());
    EXPECT_EQ(AppStorageUtil::getString("authToken"), QString());
    const QStringList aside = QFileInfo(path).dir().entryList({"app_storage.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).dir().filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("broken"));
    // The next write does not touch the kept copy.
    AppStorageUtil::put("userId", "u1");
    restartStorage();
    EXPECT_EQ(AppStorageUtil::getString("userId"), "u1");
}

// Without an open box, a read falls back to the caller's default and put() returns false.
TEST_F(AppStorageTest, UseBeforeInitGivesDefaultsAndDoesNotWrite) {
    AppStorageUtil::close();
    EXPECT_EQ(AppStorageUtil::getString("authToken", "d"), "d");
    EXPECT_FALSE(AppStorageUtil::put("authToken", "x"));
}

}  // namespace

namespace {

class AppStorageWriteFailureTest : public test::DataRootTest {
protected:
    // The file's name taken by a folder: every later write fails for real,
    // also for a process that may write anywhere.
    void breakTheDisk() {
        // The real file is moved aside, not deleted, so that repairTheDisk() can bring back
        // exactly what was last written.
        ASSERT_TRUE(QFile::rename(AppStorageUtil::filePath(), AppStorageUtil::filePath() + ".saved"));
        // The inner folder keeps the blocking one from being empty, so a plain directory removal
        // cannot clear the way.
        ASSERT_TRUE(QDir().mkpath(AppStorageUtil::filePath() + "/blocked"));
    }
    void repairTheDisk() {
        // The folder has to go first, because QFile::rename does not overwrite an existing name.
        ASSERT_TRUE(QDir(AppStorageUtil::filePath()).removeRecursively());
        ASSERT_TRUE(QFile::rename(AppStorageUtil::filePath() + ".saved", AppStorageUtil::filePath()));
    }
};

TEST_F(AppStorageWriteFailureTest, AFailedWriteIsReportedAndTheBoxKeepsWhatTheFileHolds) {
    ASSERT_TRUE(AppStorageUtil::put("authToken", "old-token"));
    ASSERT_TRUE(AppStorageUtil::put("userPhone", "13800000000"));
    breakTheDisk();

    // A failed put() leaves memory as it was: an existing key keeps its old value, and a new key
    // does not appear.
    EXPECT_FALSE(AppStorageUtil::put("authToken", "new-token"));
    EXPECT_EQ(AppStorageUtil::getString("authToken"), "old-token") << "a value that never reached the disk";
    EXPECT_FALSE(AppStorageUtil::put("userId", "u1"));
    EXPECT_FALSE(AppStorageUtil::contains("userId"));
    // A removal that cannot be written is reported, yet holds for this run.
    EXPECT_FALSE(AppStorageUtil::remove("userPhone"));
    EXPECT_FALSE(AppStorageUtil::contains("userPhone"));

    repairTheDisk();
    // The restart reads the restored file, which saw none of the failed calls. The phone entry
    // therefore returns although it was gone for the rest of the earlier run.
    restartStorage();
    EXPECT_EQ(AppStorageUtil::getString("authToken"), "old-token");
    EXPECT_FALSE(AppStorageUtil::contains("userId"));
    EXPECT_EQ(AppStorageUtil::getString("userPhone"), "13800000000");
}

}  // namespace
