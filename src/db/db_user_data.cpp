/*
 * Runs one owner-filtered delete per listed table, all inside a single outsideSql call, whose
 * result becomes the answer.
 */
#include "db/db_user_data.h"

#include "db/db_manager.h"
#include "db/db_tables.h"
#include "utils/log_utils.h"

namespace DbUserData {

bool removeAllRows(const QString& userId) {
    if (userId.isEmpty()) return false;
    // A new table that holds rows of a user must be listed here too, or its rows outlive the
    // account. DbTables::ownerColumn must give its owner column.
    static const QStringList tables{DbTables::noteList,  DbTables::searchList,    DbTables::videoThumbnail,
                                    DbTables::userInfoCatch, DbTables::fileCache, DbTables::tagList,
                                    DbTables::blockTag,  DbTables::noteFile,      DbTables::noteQuote,
                                    DbTables::aiChatDialogue, DbTables::aiChat,   DbTables::aiChatRelationNote};
    DBManager& db = DBManager::instance();
    const bool removed = db.outsideSql([&](db::Connection& connection) {
        for (const QString& table : tables)
            db.deleteWhere(connection, table, {{DbTables::ownerColumn(table), userId}});
    });
    if (!removed) LogUtils::e(QStringLiteral("删除账号的本地数据失败，已回滚"));
    return removed;
}

}  // namespace DbUserData
