/*
 * Turns a stored note row back into the request of its unsent edit, and writes the outcome to the
 * database once the service has taken it. A note from findEditData goes through payload, which
 * reads the tag links and quotes from their tables afresh at each call. The fingerprint taken from
 * a row stands for its state at that moment. After acceptance, replyTime supplies the timestamp
 * that storeAccepted writes. The signed-in user's id is part of the note, tag and quote lookups,
 * so the same user must be signed in from reading to storing.
 */
#include "offline/offline_edit.h"

#include "offline/note_sync_state.h"

#include "config/user_info_manager.h"
#include "constants/ui_cons.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/utils_db.h"
#include "socket/socket_manager_util.h"
#include "utils/clock.h"
#include "utils/server_time.h"

#include <QSet>

namespace {
const QString kUniqueId = QStringLiteral("unique_id");
const QString kUserId = QStringLiteral("userId");
const QString kAction = QStringLiteral("action");

qint64 nowSeconds() { return Clock::instance().nowSeconds(); }

// Matches on user as well as note, so rows another account keeps under the same note id stay out
// of reads, updates and deletes.
QVariantMap noteKey(const QString& uniqueId) {
    return {{kUniqueId, uniqueId}, {kUserId, UserInfoManager::getUserId()}};
}

QVariantMap withAction(QVariantMap key, int action) {
    key.insert(kAction, action);
    return key;
}

// The note's quotes in the form the in-place save sends them.
QJsonArray quoteMaps(const QString& uniqueId) {
    QJsonArray quotes;
    for (const db::Row& row : DBActionHelper::findOrcondition(DbTables::noteQuote, noteKey(uniqueId))) {
        quotes.append(QJsonObject{{"quote_unique_id", row.value(QStringLiteral("quote_unique_id")).toString()},
                                  {"title", row.value(QStringLiteral("title")).toString()},
                                  {"unique_id", uniqueId}});
    }
    return quotes;
}

// The note's attachment list once the server took the file changes: removed
// files leave it, sent ones are in step with the place the upload gave them.
QList<Media> acceptedAttachments(const ContentBean& note, const QList<Media>& sentFiles) {
    // Example: the note has files A, B and C, and the send removed A and uploaded B. A is dropped,
    // B is replaced by its sent copy, C stays as stored, and both survivors end with action 0.
    QSet<QString> removed;
    for (const Media& m : sentFiles)
        if (m.action.value_or(0) == 2) removed.insert(m.id);
    QList<Media> out;
    for (Media m : note.attachment) {
        // A file the note itself marks as removed is dropped too, even if it was not among the
        // sent ones.
        if (removed.contains(m.id) || m.action.value_or(0) == 2) continue;
        for (const Media& sent : sentFiles)
            if (sent.id == m.id) m = sent;
        m.action = 0;
        out.append(m);
    }
    return out;
}
}  // namespace

namespace OfflineEdit {

QList<ContentBean> findEditData() {
    const db::Rows rows = DBManager::instance().selectSql(
        QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? AND ") + NoteSyncState::awaitsEditSql(),
        {UserInfoManager::getUserId()});
    QList<ContentBean> notes;
    for (const db::Row& row : rows) notes.append(ContentBean::fromJson(row));
    return notes;
}

QJsonArray storedQuotes(const QString& uniqueId) { return quoteMaps(uniqueId); }

QJsonArray pendingTagChanges(const QString& uniqueId) {
    QVariantMap conditions = noteKey(uniqueId);
    conditions.insert(kAction, QVariantList{1, 2});
    QJsonArray tags;
    // Read once before the loop, so all tags of one request carry the same create_time.
    const qint64 now = nowSeconds();
    for (const db::Row& row : DBActionHelper::findOrcondition(DbTables::blockTag, conditions)) {
        tags.append(QJsonObject{{"action", row.value(kAction).toInt()},
                                {"create_time", double(now)},
                                {"name", row.value(QStringLiteral("name")).toString()},
                                {"unique_id", uniqueId}});
    }
    return tags;
}

QJsonObject payload(const ContentBean& note, const QJsonArray& attachments, bool withAttachments, bool withFlags) {
    // A note without a parent sends parent_id as JSON null, not as an empty string.
    QJsonObject body{{kUniqueId, note.uniqueId},
                     {QStringLiteral("parent_id"), note.parentId.isEmpty() ? QJsonValue() : QJsonValue(note.parentId)},
                     {QStringLiteral("content"), contentToJson(note.content)},
                     {QStringLiteral("type"), UICons::getBlockTypeInt(note.type)},
                     {QStringLiteral("create_time"), double(note.createTime.value_or(nowSeconds()))},
                     {QStringLiteral("attr"), note.attr}};
    const QJsonArray tags = pendingTagChanges(note.uniqueId);
    // Without pending tag changes the key is left out altogether; quotes below follow the same
    // rule.
    if (!tags.isEmpty()) body.insert(QStringLiteral("block_tags"), tags);
    const QJsonArray quotes = quoteMaps(note.uniqueId);
    if (!quotes.isEmpty()) body.insert(QStringLiteral("quotes"), quotes);
    // Returns before the flags, so withFlags has no effect unless withAttachments is set.
    if (!withAttachments) return body;
    if (withFlags) {
        // Unset flags go out as 0, but an unset status goes out as 1.
        body.insert(QStringLiteral("is_collect"), double(note.isCollect.value_or(0)));
        body.insert(QStringLiteral("is_todo"), double(note.isTodo.value_or(0)));
        body.insert(QStringLiteral("status"), double(note.status.value_or(1)));
    }
    // Added even when the list is empty, unlike tags and quotes.
    body.insert(QStringLiteral("attachment"), attachments);
    return body;
}

QString fingerprint(const db::Row& noteRow) {
    QStringList parts;
    for (const char* column : {"isUploadSuccess", "noteStatus", "update_time", "type", "content", "attachment"})
        parts << noteRow.value(QLatin1String(column)).toString();
    // The separator keeps neighbouring columns apart: without it "1" then "23" would give the same
    // text as "12" then "3".
    return parts.join(QChar(0x1f));
}

qint64 replyTime(const SendResponseModel& reply) {
    if (const std::optional<qint64> stamp = ServerTime::replyStamp(reply.content)) {
        // The stamp also moves the clock's idea of service time, which later fallbacks to
        // serviceSeconds rely on.
        Clock::instance().learnServiceTimeAtLeast(*stamp);
        return *stamp;
    }
    // The service took the change just now, by its own clock.
    return Clock::instance().serviceSeconds();
}

bool storeAccepted(const db::Row& noteRow, const QList<Media>& sentFiles, qint64 serverTime) {
    const ContentBean note = ContentBean::fromJson(noteRow);
    const QString uniqueId = note.uniqueId;
    QVariantMap values{{QStringLiteral("update_time"), serverTime}};
    // Without sent files the attachment column is not among the written values. Otherwise the new
    // list is built from noteRow, not from a fresh read, so the caller must pass the row as it now
    // stands.
    if (!sentFiles.isEmpty()) {
        ContentBean stored = note;
        stored.attachment = acceptedAttachments(note, sentFiles);
        values.insert(QStringLiteral("attachment"), stored.toDBJson().value(QStringLiteral("attachment")));
    }
    DBManager& manager = DBManager::instance();
    return manager.outsideSql([&](db::Connection& connection) {
        // Each step uses the connection handed in, which keeps them in the same transaction.
        NoteSyncState::record(connection, uniqueId, UserInfoManager::getUserId(), NoteSyncState::Event::accepted,
                              values);
        Utils::updataFileNoteStatus(connection, uniqueId, sentFiles, {kAction}, true);
        manager.deleteWhere(connection, DbTables::blockTag, withAction(noteKey(uniqueId), 2));
        // Links just added become settled ones, so pendingTagChanges no longer picks them up for
        // the next edit.
        manager.updateRows(connection, DbTables::blockTag, {{kAction, 0}}, withAction(noteKey(uniqueId), 1));
    });
}

}  // namespace OfflineEdit
