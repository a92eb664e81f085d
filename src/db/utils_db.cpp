/*
 * Stores what belongs to a user's notes, namely tag links, attachment rows and the times of the
 * last pulls, and answers whether and how much is stored. An attachment row is found by file id,
 * note id and user id together, the key that fileKey() builds for lookup, update and delete alike.
 * Tag links and attachment status changes run as blocks through outsideSql, while the other writes
 * go through DBActionHelper one call at a time. Except for setTagTableList(), which is given a
 * user id, the functions work on the current user.
 */
#include "db/utils_db.h"

#include "beans/user_info.h"
#include "config/model_creator.h"
#include "config/user_info_manager.h"
#include "constants/ui_cons.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/db_user.h"
#include "utils/log_utils.h"
#include "utils/server_time.h"

#include <QElapsedTimer>

namespace {

const QString kUniqueId = QStringLiteral("unique_id");
const QString kUserId = QStringLiteral("userId");
const QString kFileId = QStringLiteral("file_id");
const QString kAction = QStringLiteral("action");

// The key of an attachment's file row. A missing file id stays null, which
// the condition builders match with IS NULL.
QVariantMap fileKey(const QString& uniqueId, const QString& userId, const Media& media) {
    // The null case is spelled out because in Qt 6 a QVariant made from a null QString does not
    // count as null and would be matched as text.
    return {{kFileId, media.id.isNull() ? QVariant() : QVariant(media.id)}, {kUniqueId, uniqueId}, {kUserId, userId}};
}

// No value becomes NULL in the table, while a present 0 stays 0.
QVariant optional(const std::optional<qint64>& value) { return value ? QVariant(*value) : QVariant(); }

// The last pull floor that asks for everything.
constexpr qint64 kPullFloor = 1711334255;

}  // namespace

namespace Utils {

// Replaces the note's whole set of links: the old rows go and the new ones come in within one
// block. An empty list therefore just clears the note's tags.
bool setTagTableList(const QString& uniqueId, const QString& userId, const QList<QVariantMap>& links) {
    QElapsedTimer timer;
    timer.start();
    DBManager& manager = DBManager::instance();
    const bool stored = manager.outsideSql([&](db::Connection& connection) {
        manager.deleteWhere(connection, DbTables::blockTag, {{kUniqueId, uniqueId}, {kUserId, userId}});
        db::Rows rows;
        // Only action and name are read from a link; the ids come from the arguments, whatever the
        // link itself holds. A key the link lacks is stored as NULL.
        for (const QVariantMap& link : links)
            rows.append({{kAction, link.value(kAction)},
                         {QStringLiteral("name"), link.value(QStringLiteral("name"))},
                         {QStringLiteral("status"), 0},
                         {kUniqueId, uniqueId},
                         {kUserId, userId}});
        if (!rows.isEmpty()) manager.insertRows(connection, DbTables::blockTag, rows);
    });
    LogUtils::d(QStringLiteral("标签存储time2 ") + QString::number(timer.elapsed()));
    return stored;
}

// Updates or inserts one row per attachment. A failure does not stop the loop: the rest are still
// tried, and the result is true only if each one succeeded, or the list was empty.
bool updataFileNoteList(const QString& uniqueId, const QList<Media>& attachments) {
    const QString userId = DbUser::currentUserId();
    bool all = true;
    for (const Media& media : attachments) {
        const QVariantMap key = fileKey(uniqueId, userId, media);
        bool ok = false;
        const db::Rows existing = DBActionHelper::findOne(DbTables::noteFile, key, {}, &ok);
        // Tells a failed lookup from one that found nothing; treating both as "no row" could
        // insert a second row for the same file.
        if (!ok) {
            LogUtils::e(QStringLiteral("标签存储出错 =======> lookup failed for ") + uniqueId);
            all = false;
            continue;
        }
        if (!existing.isEmpty()) {
            // The call stands left of && so that it runs even after an earlier failure; the other
            // way round, one failure would skip the remaining updates. Only action changes, and
            // the stored name, path and url stay.
            all = DBActionHelper::updateByFields(DbTables::noteFile, key, {{kAction, optional(media.action)}}) && all;
            continue;
        }
        // Starting from the key gives the new row its three id columns, so the next lookup with
        // the same key finds it.
        QVariantMap row = key;
        row.insert(kAction, optional(media.action));
        row.insert(QStringLiteral("duration"), optional(media.duration));
        row.insert(QStringLiteral("name"), media.name);
        row.insert(QStringLiteral("path"), media.path);
        row.insert(QStringLiteral("url"), media.url);
        row.insert(QStringLiteral("type"),
                   QString::number(UICons::getBlockTypeInt(media.type.isNull() ? QStringLiteral("") : media.type)));
        if (!DBActionHelper::insert(DbTables::noteFile, row)) {
            LogUtils::e(QStringLiteral("标签存储出错 =======> insert failed for ") + uniqueId);
            all = false;
        }
    }
    return all;
}

// Runs on the caller's connection, so it can join a larger transaction; errors are left to the
// caller's block to handle.
void updataFileNoteStatus(db::Connection& connection, const QString& uniqueId, const QList<Media>& attachments,
                          const QStringList& fields, bool isComplte) {
    DBManager& manager = DBManager::instance();
    const QString userId = DbUser::currentUserId();
    for (const Media& media : attachments) {
        const qint64 action = media.action.value_or(0);
        // A missing action counts as 0, and such files are skipped in both modes.
        if (action == 0) continue;
        const QVariantMap key = fileKey(uniqueId, userId, media);
        // Completion settles the pending action: 2 removes the row, 1 goes back to 0, and other
        // values leave the row alone. The fields argument plays no part here.
        if (isComplte) {
            if (action == 2)
                manager.deleteWhere(connection, DbTables::noteFile, key);
            else if (action == 1)
                manager.updateRows(connection, DbTables::noteFile, {{kAction, 0}}, key);
            continue;
        }
        const QVariantMap json = media.toJson().toVariantMap();
        QVariantMap values;
        for (const QString& field : fields)
            if (json.contains(field)) values.insert(field, json.value(field));
        // A file without a row changes no row.
        if (!values.isEmpty()) manager.updateRows(connection, DbTables::noteFile, values, key);
    }
}

bool updataFileNoteStatus(const QString& uniqueId, const QList<Media>& attachments, const QStringList& fields,
                          bool isComplte) {
    const bool stored = DBManager::instance().outsideSql([&](db::Connection& connection) {
        updataFileNoteStatus(connection, uniqueId, attachments, fields, isComplte);
    });
    if (!stored) LogUtils::e(QStringLiteral("更新笔记与文件的关系出错 =======> ") + uniqueId);
    return stored;
}

// Either time may be absent, which means "leave it as it is". Both are checked before anything is
// written, so one bad time rejects the whole call.
bool setNoteUpdateTime(const std::optional<QString>& blockLastTime, const std::optional<QString>& tagLastTime) {
    // A pulled time that is no time at all would make the next pull ask
    // from nowhere: the stored one stays.
    for (const std::optional<QString>& time : {blockLastTime, tagLastTime}) {
        if (time && ServerTime::isOutOfRange(*time)) {
            LogUtils::e(QStringLiteral("setNoteUpdateTime=======> time out of range: ") + *time);
            return false;
        }
    }
    const QString userId = DbUser::currentUserId();
    bool ok = false;
    const db::Rows rows = DBActionHelper::findOne(DbTables::userInfoCatch, {{kUserId, userId}}, {}, &ok);
    if (!ok) {
        LogUtils::e(QStringLiteral("setNoteUpdateTime=======> lookup failed"));
        return false;
    }
    if (!rows.isEmpty()) {
        LogUtils::d(QStringLiteral("setNoteUpdateTime=======> ") + userId);
        // The stored row is read, changed and written back whole, so a time that was not given
        // keeps its old value.
        CatchUserInfo info = CatchUserInfo::fromJson(rows.first());
        if (blockLastTime) info.blckLastUpdataTime = *blockLastTime;
        if (tagLastTime) info.tagLastUpdataTime = *tagLastTime;
        // Only a note pull moves the cached note watermark; a tag pull must
        // not reset it, or the next note pull would fetch everything again.
        auto user = UserInfoManager::getUserInfo();
        if (user && blockLastTime) {
            bool isNumber = false;
            const qint64 pulled = blockLastTime->toLongLong(&isNumber);
            // Text that is not a whole number, such as "12.5", falls back to the floor 1711334255,
            // so the cached watermark is always a usable number.
            user->lastUpdataTime = isNumber ? pulled : kPullFloor;
            UserInfoManager::saveUserInfo(*user);
        }
        return DBActionHelper::update(info.toJson().toVariantMap());
    }
    // The user has no row yet, so one is created from the given times. The cached user info is not
    // touched on this path.
    const CatchUserInfo info = ModelCreator::createCatchUserInfo(blockLastTime.value_or(QStringLiteral("")),
                                                                 tagLastTime.value_or(QStringLiteral("")));
    if (DBActionHelper::insert(DbTables::userInfoCatch, info.toJson().toVariantMap())) return true;
    LogUtils::e(QStringLiteral("setNoteUpdateTime=======> insert failed"));
    return false;
}

qint64 getMaxlength() { return DBActionHelper::getCountByInfo({{kUserId, DbUser::currentUserId()}}); }

// Stops at the first matching row, so the cost does not grow with the number of notes as a count
// would. A failed query also gives no rows and reads as false.
bool hasStoredNotes() {
    return !DBManager::instance()
                .selectSql(QStringLiteral("SELECT 1 AS one FROM TABLE_NOTE_LIST WHERE userId = ? LIMIT 1"),
                           {DbUser::currentUserId()})
                .isEmpty();
}

}  // namespace Utils
