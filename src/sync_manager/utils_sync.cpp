/*
 * Brings the local tables in step with what the service pushes about a note's tags and files, and
 * settles the answer to a tag rename sent from here. Pushed changes are written through the
 * caller's connection; the forms without one wrap the same work in outsideSql and report its
 * result. Tag removals also look up unsent renames, because the service still uses the old name
 * for such a tag. The remaining helpers read: where the next pull starts, and which local paths a
 * received attachment can keep.
 */
#include "sync_manager/utils_sync.h"

#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/db_user.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/server_time.h"
#include "db/utils_db.h"
#include "config/model_creator.h"

#include <QSet>

namespace Utils {

const QString& updateAppDataEvent() {
    // The static outlives the call, so the returned reference stays valid.
    static const QString name = QStringLiteral("updateAppData");
    return name;
}

qint64 getLastUpdataTime() {
    // With no local notes, a stored time would ask only for later changes and leave the older
    // notes out, so it is not even read.
    if (!hasStoredNotes()) return pullTimeFloor;
    bool ok = false;
    const db::Rows rows =
        DBActionHelper::findOne(DbTables::userInfoCatch, {{"userId", DbUser::currentUserId()}}, {}, &ok);
    // A failed read and a missing row both give the floor, which asks for too much rather than too
    // little; only the failure is logged.
    if (!ok) {
        LogUtils::e(QStringLiteral("getLastUpdataTime=======>") + QStringLiteral("read failed"));
        return pullTimeFloor;
    }
    if (rows.isEmpty()) return pullTimeFloor;
    bool parsed = false;
    const qint64 time = rows.first().value("blckLastUpdataTime").toString().trimmed().toLongLong(&parsed);
    // The text must parse as a whole number and pass the range check: " 1720000000 " is trimmed
    // and parses, while "" or "12.5" gives the floor.
    return parsed && ServerTime::isValidSeconds(time) ? time : pullTimeFloor;
}

QString getVideoThumbnail(const QString& uniqueId) {
    bool ok = false;
    const db::Rows rows = DBActionHelper::findOne(
        DbTables::videoThumbnail, {{"unique_id", uniqueId}, {"userId", DbUser::currentUserId()}}, {}, &ok);
    if (!ok || rows.isEmpty()) return QString();
    return rows.first().value("videothumnnail").toString();
}

void keepLocalFiles(const QString& uniqueId, const QString& type, QList<Media>& attachments,
                    const QList<Media>& stored) {
    // Only empty paths are filled, so a path already set wins, and if several stored entries share
    // the id, the first non-empty path is kept. An attachment without an id matches nothing, or it
    // would take the paths of any stored one that lacks an id too.
    for (Media& media : attachments) {
        for (const Media& old : stored) {
            if (media.id.isEmpty() || old.id != media.id) continue;
            if (media.locationPath.isEmpty()) media.locationPath = old.locationPath;
            if (media.locationThumbPath.isEmpty()) media.locationThumbPath = old.locationThumbPath;
        }
    }
    const bool video = type == QLatin1String("video") || type == QLatin1String("textAndVideo");
    // Tested after the matching above, so a thumbnail just taken from the stored attachment spares
    // the cache lookup.
    if (!video || attachments.isEmpty() || !attachments.first().locationThumbPath.isEmpty()) return;
    const QString thumb = getVideoThumbnail(uniqueId);
    if (!thumb.isEmpty()) attachments.first().locationThumbPath = thumb;
}

}  // namespace Utils

namespace {
// A link counts as live unless its action is 2. IFNULL is needed because NULL <> 2 is not true in
// SQL, and a row without an action would be missed.
bool linksLive(db::Connection& connection, const QString& uniqueId, const QString& userId, const QString& name) {
    return !connection
                .select(QStringLiteral("SELECT id FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND +userId = ? AND name = ? "
                                       "AND IFNULL(action, 0) <> 2 LIMIT 1"),
                        {uniqueId, userId, name})
                .isEmpty();
}
}  // namespace

namespace Utils {

// Both parts are needed: storeRenameAnswer empties originalName on acceptance, which ends the
// rename by this rule whatever the action says.
bool isUnsentRename(const TagList& tag) {
    return tag.action.value_or(0) == 4 && !tag.originalName.isEmpty();
}

std::optional<TagList> tagRenamedHere(db::Connection& connection, const QString& name, const QString& userId) {
    if (name.isEmpty()) return std::nullopt;
    // The query matches the old name only and leaves the rest to isUnsentRename. With a row named
    // "work", original_name "job" and action 4, asking for "job" returns the tag "work".
    for (const db::Row& row : connection.select(
             QStringLiteral("SELECT * FROM TABLE_TAG_LIST WHERE userId = ? AND original_name = ?"), {userId, name})) {
        const TagList tag = TagList::fromJson(row);
        if (isUnsentRename(tag)) return tag;
    }
    return std::nullopt;
}

std::optional<TagList> tagRenamedHere(const QString& name, const QString& userId) {
    std::optional<TagList> tag;
    // A failed transaction gives the same answer as no rename; the caller cannot tell them apart.
    if (!DBManager::instance().outsideSql(
            [&](db::Connection& connection) { tag = tagRenamedHere(connection, name, userId); }))
        return std::nullopt;
    return tag;
}

RenameAnswer storeRenameAnswer(TagList sent, const QString& sentFrom, bool accepted, const QString& userId) {
    const db::Rows rows = DBActionHelper::findOne(DbTables::tagList, {{"name", sent.name}, {"userId", userId}});
    // The row is found by the new name, then must still rename the same old one. If "job" to
    // "work" was sent and "work" now has the original name "task", the answer no longer applies
    // and nothing is written.
    if (rows.isEmpty() || TagList::fromJson(rows.first()).originalName != sentFrom) return RenameAnswer::superseded;
    if (accepted) {
        sent.originalName = QLatin1String("");
        sent.updateTime = Clock::instance().serviceSeconds();
        sent.sendState = UploadStatusType::uploadSuccess;
    } else {
        // originalName stays as sent, so tagRenamedHere can still find the rename.
        sent.sendState = UploadStatusType::uploadFail;
    }
    return DBActionHelper::tagRename(sent.name, sent.toDBJson(), userId) ? RenameAnswer::stored : RenameAnswer::failed;
}

QStringList setASyncInsertTagTableList(db::Connection& connection, const QList<BlockTags>& changes,
                                       const QString& uniqueId, const QString& userId) {
    DBManager& manager = DBManager::instance();
    QStringList renamedOff;
    // Holds every linked name, rows marked removed (action 2) included, so a pushed addition does
    // not insert a second row beside a removal recorded here.
    QSet<QString> linked;
    // "+userId" keeps the lookup on the unique_id index (see SideRows).
    for (const db::Row& row : connection.select(
             QStringLiteral("SELECT name FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND +userId = ?"), {uniqueId, userId}))
        linked.insert(row.value("name").toString());

    // Order matters, and `linked` follows each step: a removal then an addition of one name
    // inserts the link anew, while two additions insert it once.
    for (const BlockTags& change : changes) {
        if (change.name.isEmpty()) continue;
        const QVariantMap key{{"userId", userId}, {"unique_id", uniqueId}, {"name", change.name}};
        if (change.action == 2) {
            // The other device took out the tag this device renamed and has
            // not sent yet: unless the note carries the old name here again,
            // it carries that tag by its new name, which goes too (else the
            // rename, sent later, would put it back).
            const std::optional<TagList> renamedTag = linksLive(connection, uniqueId, userId, change.name)
                                                          ? std::nullopt
                                                          : tagRenamedHere(connection, change.name, userId);
            const QString renamed = renamedTag ? renamedTag->name : QString();
            // Must come after the lookup above, since linksLive reads the row deleted here. With
            // "job" renamed to "work" and no live "job" link, a pushed removal of "job" deletes
            // both names and returns "work"; with a live one, only "job" goes.
            manager.deleteWhere(connection, DbTables::blockTag, key);
            linked.remove(change.name);
            if (!renamed.isEmpty()) {
                QVariantMap renamedKey = key;
                renamedKey.insert("name", renamed);
                manager.deleteWhere(connection, DbTables::blockTag, renamedKey);
                linked.remove(renamed);
                renamedOff << renamed;
            }
        } else if (change.action == 1) {
            if (!linked.contains(change.name)) {
                // In step: the service holds the link. Stored as added here,
                // our next edit of the note would send it as added again and
                // put back a tag the other device took off since.
                QVariantMap link = key;
                link.insert("action", 0);
                link.insert("status", 0);
                manager.insertRow(connection, DbTables::blockTag, link);
                linked.insert(change.name);
            }
            // Checked even when the link was already there, so a linked name without a tag row
            // gets one.
            const db::Rows tags = connection.select(
                QStringLiteral("SELECT id FROM TABLE_TAG_LIST WHERE name = ? AND userId = ? LIMIT 1"), {change.name, userId});
            if (tags.isEmpty())
                manager.insertRow(connection, DbTables::tagList, ModelCreator::createTagModel(change.name, 0).toDBJson());
        }
    }
    return renamedOff;
}

bool setASyncInsertTagTableList(const QList<BlockTags>& changes, const QString& uniqueId, const QString& userId) {
    // The returned names are dropped here; a caller that needs them must use the form taking a
    // connection.
    return DBManager::instance().outsideSql(
        [&](db::Connection& connection) { setASyncInsertTagTableList(connection, changes, uniqueId, userId); });
}

void updataWsFileNoteList(db::Connection& connection, const QString& uniqueId, const QString& userId,
                          const QList<Attachment>& changes) {
    DBManager& manager = DBManager::instance();
    for (const Attachment& change : changes) {
        if (change.fileId.isEmpty()) continue;
        const QVariantMap key{{"unique_id", uniqueId}, {"userId", userId}, {"file_id", change.fileId}};
        if (change.action == 2) {
            manager.deleteWhere(connection, DbTables::noteFile, key);
            continue;
        }
        // An unset duration is passed as an invalid QVariant, not 0, which keeps unknown apart
        // from zero length.
        const QVariantMap row{{"file_id", change.fileId},
                              {"unique_id", uniqueId},
                              {"path", change.path},
                              {"url", change.url},
                              {"name", change.name},
                              {"userId", userId},
                              {"action", 0},
                              {"duration", change.duration ? QVariant(*change.duration) : QVariant()}};
        // Looked up anew for each change, so a file id listed twice is inserted first and then
        // updated.
        const db::Rows existing = connection.select(
            QStringLiteral("SELECT id FROM TABLE_NOTE_FILE WHERE unique_id = ? AND userId = ? AND file_id = ? LIMIT 1"),
            {uniqueId, userId, change.fileId});
        if (existing.isEmpty())
            manager.insertRow(connection, DbTables::noteFile, row);
        else
            manager.updateRows(connection, DbTables::noteFile, row, key);
    }
}

bool updataWsFileNoteList(const QString& uniqueId, const QString& userId, const QList<Attachment>& changes) {
    return DBManager::instance().outsideSql(
        [&](db::Connection& connection) { updataWsFileNoteList(connection, uniqueId, userId, changes); });
}

}  // namespace Utils
