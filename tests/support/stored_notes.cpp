/*
 * Sets up the stored state that note and tag tests start from: a signed-in user with an open
 * database, and rows in it. The store functions write at once and need signInWithNotes() to have
 * succeeded, while inStepNoteRow() only builds a row and leaves the insert to its caller.
 */
#include "support/stored_notes.h"

#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "utils/app_storage_util.h"

#include <gtest/gtest.h>

namespace test {

bool signInWithNotes(const QString& root, const QString& userId) {
    UserInfo user;
    user.userId = userId;
    UserInfoManager::saveUserInfo(user);
    AppStorageUtil::put(QStringLiteral("userId"), userId);
    return DBManager::instance().openAt(root + QStringLiteral("/notes.db"));
}

void signOutOfNotes() {
    DBManager::instance().close();
    UserInfoManager::forgetCache();
}

ContentBean storeTextNote(const QString& uniqueId, const QString& userId, qint64 status, qint64 updateTime,
                          const QString& parentId) {
    ContentBean note;
    // Both ids are the same, so a test can use the one value for either column.
    note.id = note.uniqueId = uniqueId;
    note.userId = userId;
    ContentItem item;
    item.insert = QStringLiteral("binned note ") + uniqueId + QLatin1Char('\n');
    note.content = {item};
    note.type = QStringLiteral("text");
    note.status = status;
    note.parentId = parentId;
    // In seconds: an update time of 1700000000 gives a creation time of 1699999940.
    note.createTime = updateTime - 60;
    note.updateTime = updateTime;
    // EXPECT, not ASSERT, because ASSERT returns without a value and would not compile here. The
    // note is therefore returned even when the insert failed.
    EXPECT_TRUE(DBActionHelper::insert(DbTables::noteList, note.toDBJson()));
    return note;
}

QVariantMap inStepNoteRow(const QString& uniqueId, const QString& userId, const QString& content,
                          const QVariantMap& fields) {
    // The column types are mixed: type, create_time and isUploadSuccess are strings, status and
    // update_time numbers. Convert before comparing.
    QVariantMap row{{"id", uniqueId},
                    {"unique_id", uniqueId},
                    {"userId", userId},
                    {"status", 1},
                    {"type", "1"},
                    {"content", content},
                    {"create_time", "1690000000"},
                    {"update_time", 1690000000},
                    {"is_collect", 0},
                    {"is_todo", 0},
                    {"isUploadSuccess", "2"},
                    {"noteStatus", 0},
                    {"parent_id", ""}};
    // insert() overwrites an existing key, so the caller's value wins: {"status", 2} replaces the
    // 1 above, and a new key adds a column.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) row.insert(it.key(), it.value());
    return row;
}

void storeTag(const QString& name, const QString& userId, qint64 action, UploadStatusType state, qint64 time,
              const QString& originalName) {
    TagList t;
    t.name = name;
    t.userId = userId;
    t.action = action;
    t.sendState = state;
    t.originalName = originalName;
    t.createTime = t.updateTime = time;
    t.status = 0;
    // ASSERT leaves only this function: the test is marked failed, but its body runs on unless it
    // checks for a fatal failure.
    ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, t.toDBJson()));
}

}  // namespace test
