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
    AppStorageUtil::remove("removed");
    restartStorage();
    EXPECT_EQ(AppStorageUtil::getString("authToken"), "tok-123456");
    EXPECT_DOUBLE_EQ(AppStorageUtil::getDouble("textScale", 1.0), 1.27);
    EXPECT_FALSE(AppStorageUtil::getBool("isHasWindowInput", true));
    EXPECT_EQ(AppStorageUtil::get("list").toArray(), (QJsonArray{1, "two"}));
    EXPECT_EQ(AppStorageUtil::get("map").toObject().value("k").toString(), "v");
    EXPECT_FALSE(AppStorageUtil::contains("removed"));
}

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
    EXPECT_EQ(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // No temporary file is left behind by the atomic write.
    const QStringList leftovers = info.dir().entryList({"*.tmp-*"}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(",").toStdString();
}

TEST_F(AppStorageTest, CorruptFileIsKeptAsideAndTheBoxStartsEmpty) {
    AppStorageUtil::put("authToken", "tok");
    const QString path = AppStorageUtil::filePath();
    AppStorageUtil::close();
    {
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

TEST_F(AppStorageTest, UseBeforeInitGivesDefaultsAndDoesNotWrite) {
    AppStorageUtil::close();
    EXPECT_EQ(AppStorageUtil::getString("authToken", "d"), "d");
    EXPECT_FALSE(AppStorageUtil::put("authToken", "x"));
}

}  // namespace
