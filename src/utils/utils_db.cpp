/*
 * Keeps the local tables that surround a note in step with it: its tag links, its attachment file
 * rows and the user's last pull times. Attachment rows are found by the key from fileKey() and
 * carry an action value; updataFileNoteList() writes that action, and updataFileNoteStatus() later
 * acts on it, clearing it or removing the row. Except for setTagTableList(), failures are logged
 * here and not returned to the caller.
 */
#include "utils/utils_db.h"

#include "constants/ui_cons.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/db_user.h"
#include "utils/log_utils.h"

#include <QElapsedTimer>

namespace {

const QString kUniqueId = QStringLiteral("unique_id");
const QString kUserId = QStringLiteral("userId");
const QString kFileId = QStringLiteral("file_id");
const QString kAction = QStringLiteral("action");

// The key of an attachment's file row. A missing file id stays null, which
// the condition builders match with IS NULL.
QVariantMap fileKey(const QString& uniqueId, const QString& userId, const QVariantMap& attachment) {
    const QVariant id = attachment.value(QStringLiteral("id"));
    // The id is turned into text, so a numeric 12 and the text "12" give the same key.
    return {{kFileId, id.isNull() ? QVariant() : QVariant(id.toString())}, {kUniqueId, uniqueId}, {kUserId, userId}};
}

// A missing or unreadable action counts as 0, which updataFileNoteStatus() skips.
qint64 actionOf(const QVariantMap& attachment) { return attachment.value(kAction).toLongLong(); }

}  // namespace

namespace Utils {

// Replaces all tag links of one note for one user. An empty list just clears them.
bool setTagTableList(const QString& uniqueId, const QString& userId, const QList<QVariantMap>& links) {
    QElapsedTimer timer;
    timer.start();
    DBManager& manager = DBManager::instance();
    const bool stored = manager.outsideSql([&](db::Connection& connection) {
        // The delete has to come before the inserts: it matches on the same note and user and
        // would take the new rows with it. Both use the connection passed to the block.
        manager.deleteWhere(connection, DbTables::blockTag, {{kUniqueId, uniqueId}, {kUserId, userId}});
        for (const QVariantMap& link : links)
            manager.insertRow(connection, DbTables::blockTag,
                              {{kAction, link.value(kAction)},
                               {QStringLiteral("name"), link.value(QStringLiteral("name"))},
                               {QStringLiteral("status"), 0},
                               {kUniqueId, uniqueId},
                               {kUserId, userId}});
    });
    LogUtils::d(QStringLiteral("标签存储time2 ") + QString::number(timer.elapsed()));
    return stored;
}

void updataFileNoteList(const QString& uniqueId, const QList<QVariantMap>& attachments) {
    const QString userId = DbUser::currentUserId();
    // Attachments are handled one by one, not as a unit: a failure is logged and the remaining
    // ones still go through.
    for (const QVariantMap& media : attachments) {
        const QVariantMap key = fileKey(uniqueId, userId, media);
        bool ok = false;
        const db::Rows existing = DBActionHelper::findOne(DbTables::noteFile, key, {}, &ok);
        // An empty result can also mean the read failed. Inserting then could add a second row for
        // the same file, so this attachment is skipped.
        if (!ok) {
            LogUtils::e(QStringLiteral("标签存储出错 =======> lookup failed for ") + uniqueId);
            continue;
        }
        if (!existing.isEmpty()) {
            // A known file changes only its action; the stored duration, name, path, url and type
            // stay.
            DBActionHelper::updateByFields(DbTables::noteFile, key, {{kAction, media.value(kAction)}});
            continue;
        }
        QVariantMap row = key;
        row.insert(kAction, media.value(kAction));
        row.insert(QStringLiteral("duration"), media.value(QStringLiteral("duration")));
        row.insert(QStringLiteral("name"), media.value(QStringLiteral("name")));
        row.insert(QStringLiteral("path"), media.value(QStringLiteral("path")));
        row.insert(QStringLiteral("url"), media.value(QStringLiteral("url")));
        // The type name is mapped to its number and stored as text.
        row.insert(QStringLiteral("type"),
                   QString::number(UICons::getBlockTypeInt(media.value(QStringLiteral("type")).toString())));
        if (!DBActionHelper::insert(DbTables::noteFile, row))
            LogUtils::e(QStringLiteral("标签存储出错 =======> insert failed for ") + uniqueId);
    }
}

// Works in two modes. With isComplte set it finishes the attachment's action; otherwise it copies
// the named fields from the attachment into its existing row.
void updataFileNoteStatus(const QString& uniqueId, const QList<QVariantMap>& attachments,
                          const QStringList& fields, bool isComplte) {
    const QString userId = DbUser::currentUserId();
    for (const QVariantMap& media : attachments) {
        const qint64 action = actionOf(media);
        if (action == 0) continue;
        const QVariantMap key = fileKey(uniqueId, userId, media);
        if (isComplte) {
            // Action 2 removes the row and action 1 resets it to 0, so a finished attachment has
            // nothing left to do. Other values leave the row alone.
            if (action == 2) {
                if (!DBActionHelper::deleteRows(DbTables::noteFile, key))
                    LogUtils::e(QStringLiteral("更新笔记与文件的关系出错 =======> delete failed for ") + uniqueId);
            } else if (action == 1) {
                DBActionHelper::updateByFields(DbTables::noteFile, key, {{kAction, 0}});
            }
            continue;
        }
        bool ok = false;
        // This mode does not create rows. `ok` is looked at only to tell a failed lookup, which is
        // logged, from a row that is not there.
        if (DBActionHelper::findOne(DbTables::noteFile, key, {}, &ok).isEmpty()) {
            if (!ok) LogUtils::e(QStringLiteral("更新笔记与文件的关系出错 =======> lookup failed for ") + uniqueId);
            continue;
        }
        QVariantMap values;
        for (const QString& field : fields)
            if (media.contains(field)) values.insert(field, media.value(field));
        if (!values.isEmpty()) DBActionHelper::updateByFields(DbTables::noteFile, key, values);
    }
}

// Updates the user's row or creates it. An absent time means "leave as stored", so note and tag
// times can be set independently.
void setNoteUpdateTime(const std::optional<QString>& blockLastTime, const std::optional<QString>& tagLastTime) {
    const QString userId = DbUser::currentUserId();
    bool ok = false;
    const db::Rows rows = DBActionHelper::findOne(DbTables::userInfoCatch, {{kUserId, userId}}, {}, &ok);
    // Stopping here avoids inserting a second row for a user whose row merely could not be read.
    if (!ok) {
        LogUtils::e(QStringLiteral("setNoteUpdateTime=======> lookup failed"));
        return;
    }
    if (!rows.isEmpty()) {
        LogUtils::d(QStringLiteral("setNoteUpdateTime=======> ") + userId);
        db::Row row{{kUserId, userId}};
        if (blockLastTime) row.insert(QStringLiteral("blckLastUpdataTime"), *blockLastTime);
        if (tagLastTime) row.insert(QStringLiteral("tagLastUpdataTime"), *tagLastTime);
        // The row always holds userId, so more than one entry means at least one time was given;
        // otherwise there is nothing to write.
        if (row.size() > 1) DBActionHelper::update(row);
        return;
    }
    // In a new row an absent time is stored as empty text. For the note time, getLastUpdataTime()
    // cannot parse that and falls back to the floor.
    const db::Row row{{kUserId, userId},
                      {QStringLiteral("blckLastUpdataTime"), blockLastTime.value_or(QString())},
                      {QStringLiteral("tagLastUpdataTime"), tagLastTime.value_or(QString())}};
    if (!DBActionHelper::insert(DbTables::userInfoCatch, row))
        LogUtils::e(QStringLiteral("setNoteUpdateTime=======> insert failed"));
}

qint64 getMaxlength() { return DBActionHelper::getCountByInfo({{kUserId, DbUser::currentUserId()}}); }

}  // namespace Utils
