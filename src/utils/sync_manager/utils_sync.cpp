/*
 * Reads two values the local database keeps for the signed-in user: the time to pull notes from
 * and a video note's thumbnail. Failed reads and missing rows end in a default, never in an error
 * for the caller.
 */
#include "utils/sync_manager/utils_sync.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/db_user.h"
#include "utils/log_utils.h"
#include "utils/utils_db.h"

namespace Utils {

qint64 getLastUpdataTime() {
    // Without local notes a stored time is ignored, so an emptied database is filled from the
    // start again.
    if (getMaxlength() <= 0) return pullTimeFloor;
    bool ok = false;
    const db::Rows rows =
        DBActionHelper::findOne(DbTables::userInfoCatch, {{"userId", DbUser::currentUserId()}}, {}, &ok);
    if (!ok) {
        LogUtils::e(QStringLiteral("getLastUpdataTime=======>") + QStringLiteral("read failed"));
        return pullTimeFloor;
    }
    if (rows.isEmpty()) return pullTimeFloor;
    bool parsed = false;
    // Goes through text, so " 1711400000 " parses while an empty value fails and gives the floor.
    const qint64 time = rows.first().value("blckLastUpdataTime").toString().trimmed().toLongLong(&parsed);
    return parsed ? time : pullTimeFloor;
}

QString getVideoThumbnail(const QString& uniqueId) {
    bool ok = false;
    const db::Rows rows = DBActionHelper::findOne(
        DbTables::videoThumbnail, {{"unique_id", uniqueId}, {"userId", DbUser::currentUserId()}}, {}, &ok);
    if (!ok || rows.isEmpty()) return QString();
    return rows.first().value("videothumnnail").toString();
}

}  // namespace Utils
