/*
 * Gives a database test its own file under the temporary data root, opened through the shared
 * DBManager while u1 is signed in. SetUp signs in before it opens the file, and TearDown delivers
 * waiting events before it closes it. Announcements collect in m_seen once a test has called
 * listenForChanges, and takeAnnouncements hands them over and empties the list.
 */
#include "db_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "config/user_info_manager.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"

#include <QCoreApplication>

namespace test {

void DbTest::SetUp() {
    DataRootTest::SetUp();
    signIn(QStringLiteral("u1"));
    ASSERT_TRUE(manager().openAt(dbPath()));
}

void DbTest::TearDown() {
    // Events still queued are delivered while the file is open, so a listener that queries finds
    // this test's database.
    QCoreApplication::processEvents();
    manager().close();
    DataRootTest::TearDown();
}

QString DbTest::dbPath() const { return root() + QStringLiteral("/test.db"); }

void DbTest::signIn(const QString& userId) {
    AppStorageUtil::put(QStringLiteral("userId"), userId);
    if (userId.isEmpty()) {
        UserInfoManager::clear();
        return;
    }
    UserInfo user;
    user.userId = userId;
    UserInfoManager::saveUserInfo(user);
}

// Answers -1 when no row comes back, which a COUNT(*) cannot give; a NULL reads as 0. Select a
// single column, since the first value of the row is taken.
qint64 DbTest::scalar(const QString& sql, const QVariantList& values) {
    const db::Rows result = rows(sql, values);
    return result.isEmpty() ? -1 : result.first().first().toLongLong();
}

db::Row DbTest::note(const QString& uniqueId, const QVariantMap& fields) {
    db::Row row{{QStringLiteral("id"), uniqueId},
                {QStringLiteral("unique_id"), uniqueId},
                {QStringLiteral("userId"), QStringLiteral("u1")},
                {QStringLiteral("status"), 1},
                {QStringLiteral("type"), QStringLiteral("1")},
                {QStringLiteral("create_time"), QStringLiteral("1700000000")},
                {QStringLiteral("update_time"), 1700000000},
                {QStringLiteral("searchStr"), QStringLiteral("note ") + uniqueId},
                {QStringLiteral("is_collect"), 0},
                {QStringLiteral("is_todo"), 0},
                {QStringLiteral("parent_id"), QStringLiteral("")}};
    // A field replaces the default of the same key: note("c", {{"userId", "u2"}}) keeps status 1
    // but belongs to u2.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) row.insert(it.key(), it.value());
    return row;
}

void DbTest::insertNotes(const db::Rows& notes) { ASSERT_TRUE(DBActionHelper::insertList(DbTables::noteList, notes)); }

void DbTest::listenForChanges() {
    EventBus::instance().on(QStringLiteral("dbDataChange"), &m_listener,
                            [this](const QVariant& kind) { m_seen.append(kind.toString()); });
}

QStringList DbTest::takeAnnouncements() {
    QCoreApplication::processEvents();
    QStringList seen;
    seen.swap(m_seen);
    return seen;
}

}  // namespace test
