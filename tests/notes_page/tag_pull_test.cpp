/*
 * Checks that a tag pull from the test server merges with the local table, leaves the table alone
 * when the pull fails, and does nothing while offline. Tests seed server tags through the server's
 * store and local ones through localTag, then start the pull on a ContentController. The pull is
 * asynchronous, so pullTags waits for the controller's reload signal before a test reads the table
 * through storedTags or the controller's own tagList.
 */
#include "../transport/transport_fixture.h"

#include "beans/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "pages/content/content_controller.h"
#include "pages/page_controllers.h"
#include "utils/app_storage_util.h"
#include "utils/connectivity/connectivity_manager.h"
#include "utils/service_registry.h"

#include <gtest/gtest.h>

namespace {

using test::waitUntil;

class TagPullTest : public test::TransportTest {
protected:
    // The base goes first because root() names the folder the database is opened in. The user id
    // goes into both the user info and the app storage, and the network is set to wifi, which the
    // offline test later changes.
    void SetUp() override {
        TransportTest::SetUp();
        UserInfo user;
        user.userId = kUserId;
        UserInfoManager::saveUserInfo(user);
        AppStorageUtil::put(QStringLiteral("userId"), QString::fromLatin1(kUserId));
        ASSERT_TRUE(DBManager::instance().openAt(root() + QStringLiteral("/notes.db")));
        ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    }
    // Controllers and services go before the database closes, and the base goes last, so the order
    // is roughly that of SetUp reversed.
    void TearDown() override {
        PageControllers::removeAll();
        ServiceRegistry::clear();
        DBManager::instance().close();
        UserInfoManager::forgetCache();
        TransportTest::TearDown();
    }
    // A tag in step with the server is stored with action 0, one in any other state with action 2.
    void localTag(const QString& name, qint64 updateTime, UploadStatusType state) {
        TagList t;
        t.name = name;
        t.userId = kUserId;
        t.updateTime = updateTime;
        t.createTime = updateTime;
        t.action = state == UploadStatusType::uploadSuccess ? 0 : 2;
        t.sendState = state;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, t.toDBJson()));
    }
    // Runs one tag pull to its end: the pane reload that closes it.
    void pullTags(ContentController& c) {
        // Listening starts before the pull, so an early reload is not missed; rebuilds for other
        // ids do not count.
        bool reloaded = false;
        QObject::connect(&c, &ContentController::rebuildRequested, &owner, [&](const QStringList& ids) {
            if (ids.contains(ContentController::kRefreshAllTagId)) reloaded = true;
        });
        c.initTagList();
        ASSERT_TRUE(waitUntil([&] { return reloaded; }));
    }
    // Keyed by name, so two rows of one name would count once.
    QMap<QString, qint64> storedTags() {
        QMap<QString, qint64> out;
        const db::Rows rows = DBActionHelper::findOrcondition(DbTables::tagList, {{"userId", QString(kUserId)}});
        for (const db::Row& r : rows) out.insert(r.value("name").toString(), r.value("update_time").toLongLong());
        return out;
    }
};

TEST_F(TagPullTest, EveryPageIsPulledAndTheTableReplacedOnceMergedWithPendingTags) {
    // 300 tags: a full page of 299 and one more, the page boundary.
    for (int i = 0; i < 300; ++i)
        server->store().putTag(kUserId, {{"name", QString("t%1").arg(i, 3, 10, QChar('0'))}, {"update_time", 1711334300 + i},
                                         {"create_time", 1711334300}});
    localTag("t000", 1711339999, UploadStatusType::notUpload);     // changed here later: kept
    localTag("t001", 1711334301, UploadStatusType::uploadFail);    // same time: the server's
    localTag("gone", 1711334000, UploadStatusType::uploadSuccess); // in step but no longer pulled: dropped
    ContentController c;
    pullTags(c);

    const auto tags = storedTags();
    // The server's 300 names already include t000 and t001, so the merge adds none and "gone"
    // takes no place.
    EXPECT_EQ(tags.size(), 300);
    EXPECT_EQ(tags.value("t000"), 1711339999);
    EXPECT_EQ(tags.value("t001"), 1711334301);
    // t299 was seeded with 1711334300 + 299.
    EXPECT_EQ(tags.value("t299"), 1711334599);
    EXPECT_FALSE(tags.contains("gone"));
    EXPECT_EQ(c.tagList.value().size(), 300);
}

TEST_F(TagPullTest, AFailedPullKeepsTheTable) {
    server->store().putTag(kUserId, {{"name", "server"}, {"update_time", 1711334300}});
    localTag("mine", 1711334000, UploadStatusType::uploadSuccess);
    DevHttpFault fault;
    fault.pathPrefix = "/v1/pull/tag";
    fault.status = 500;
    // The closing reload is expected after a failed pull too, otherwise pullTags would fail here.
    server->addHttpFault(fault);
    ContentController c;
    pullTags(c);

    EXPECT_EQ(storedTags().keys(), QStringList{"mine"});
    ASSERT_EQ(c.tagList.value().size(), 1);
}

TEST_F(TagPullTest, NothingHappensWithoutANetwork) {
    localTag("mine", 1711334000, UploadStatusType::uploadSuccess);
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    ContentController c;
    c.tagList.setAndNotify({TagList{}});
    // Called directly, because pullTags insists on a reload signal.
    c.initTagList();
    EXPECT_EQ(c.tagList.value().size(), 1);
    EXPECT_TRUE(server->store().tags(kUserId, 0, 0, 10).isEmpty());
}

}  // namespace
