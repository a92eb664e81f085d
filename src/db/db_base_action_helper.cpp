#include "db/db_base_action_helper.h"

#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/db_user.h"

QString DBBaseActionHelper::userId() const { return DbUser::currentUserId(); }

bool DBBaseActionHelper::insert(const QString& table, const db::Row& row) const {
    return DBManager::instance().insert(table, row);
}

db::Rows DBBaseActionHelper::query(const QVariantMap& conditions) const {
    QVariantMap where = conditions;
    where.insert(QStringLiteral("userId"), userId());
    // Reads as no rows on failure, like every read of the table helpers.
    bool ok = true;
    db::Rows rows = DBManager::instance().findOne(DbTables::noteList, where, {}, &ok);
    return ok ? rows : db::Rows{};
}
