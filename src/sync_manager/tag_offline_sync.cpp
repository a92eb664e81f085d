#include "sync_manager/tag_offline_sync.h"

#include "beans/block_tag_model.h"
#include "config/user_info_manager.h"
#include "db/content_utils.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "offline/note_sync_state.h"
#include "sync_manager/tag_send_sync.h"
#include "sync_manager/utils_sync.h"
#include "utils/clock.h"
#include "utils/log_utils.h"

#include <QPointer>

namespace {
bool succeeded(const SendResponseModel& reply) { return reply.code == 200; }
}  // namespace

TagOfflineSync& TagOfflineSync::instance() {
    static TagOfflineSync* sync = new TagOfflineSync(TagSendSync::instance());
    return *sync;
}

TagOfflineSync::TagOfflineSync(TagSendSync& sender, QObject* parent) : QObject(parent), m_sender(sender) {}

QList<TagList> TagOfflineSync::pendingTags() {
    const db::Rows rows = DBActionHelper::findOrcondition(
        DbTables::tagList,
        {{QStringLiteral("userId"), UserInfoManager::getUserId()},
         {QStringLiteral("sendState"), QVariantList{int(UploadStatusType::uploadFail), int(UploadStatusType::syncFail),
                                                    int(UploadStatusType::notUpload)}}});
    QList<TagList> tags;
    for (const db::Row& row : rows) tags.append(TagList::fromJson(row));
    return tags;
}

QList<ContentBean> TagOfflineSync::notesOfTag(const QString& name) {
    const QString userId = UserInfoManager::getUserId();
    QVariantList ids;
    for (const db::Row& row : DBActionHelper::findOrcondition(
             DbTables::blockTag, {{QStringLiteral("userId"), userId}, {QStringLiteral("name"), name}})) {
        ids.append(BlockTagModel::fromJson(row).uniqueId);
    }
    QList<ContentBean> notes;
    if (ids.isEmpty()) return notes;
    LogUtils::d(QStringLiteral("获取标签关联block：") + QVariant(ids).toStringList().join(QLatin1Char(',')));
    bool ok = false;
    const db::Rows rows = DBActionHelper::findConditions(
        {{QStringLiteral("userId"), userId}, {QStringLiteral("unique_id"), ids}}, &ok);
    for (const db::Row& row : rows) notes.append(ContentBean::fromJson(row));
    return notes;
}

// A reply whose write failed leaves the tag as it was, still pending, so
// the next replay sends it again; the failure is only logged.
bool TagOfflineSync::logged(bool stored, const QString& name) {
    if (!stored) LogUtils::e(QStringLiteral("tag 离线同步存储失败 =======> ") + name);
    return stored;
}

bool TagOfflineSync::writeRow(const TagList& tag) {
    return logged(DBActionHelper::updateByFields(
                      DbTables::tagList, {{QStringLiteral("name"), tag.name}, {QStringLiteral("userId"), tag.userId}},
                      tag.toDBJson()),
                  tag.name);
}

void TagOfflineSync::syncTagOfflineData() {
    const QList<TagList> tags = pendingTags();
    LogUtils::d(QStringLiteral("tag 待离线待同步数量：") + QString::number(tags.size()));
    const QString userId = UserInfoManager::getUserId();
    for (TagList tag : tags) {
        switch (tag.action.value_or(0)) {
        case 1: deleteTag(tag, userId, true); break;
        case 2: newTag(tag); break;
        case 3: topTag(tag); break;
        case 4: rename(tag, userId); break;
        case 5: deleteTag(tag, userId, false); break;
        default:
            // Nothing is pending: the row only needed its state set right.
            tag.sendState = UploadStatusType::syncSuccess;
            tag.action = 0;
            writeRow(tag);
        }
    }
}

void TagOfflineSync::newTag(const TagList& tag, bool afterEdits) {
    auto stored = [](TagList t, const SendResponseModel& reply) {
        if (succeeded(reply)) {
            t.sendState = UploadStatusType::uploadSuccess;
            t.action = 0;
        } else {
            t.sendState = UploadStatusType::uploadFail;
        }
        writeRow(t);
    };
    // A tag made of a rename (see renameAsEdits) goes once the notes that
    // carry it, pending edits of their own, are in.
    if (afterEdits) return m_sender.addTagSendAfterEdits(tag, stored);
    m_sender.addTagSend(tag, stored);
}

void TagOfflineSync::topTag(const TagList& tag) {
    m_sender.topTagSend(tag, [](TagList t, const SendResponseModel& reply) {
        if (!succeeded(reply)) return;
        t.sendState = UploadStatusType::uploadSuccess;
        t.action = 0;
        writeRow(t);
    });
}

void TagOfflineSync::rename(const TagList& tag, const QString& userId) {
    const QString newName = tag.name.isNull() ? QStringLiteral("") : tag.name;
    if (tag.originalName.isEmpty()) {
        TagList t = tag;
        t.updateTime = Clock::instance().serviceSeconds();
        t.sendState = UploadStatusType::uploadSuccess;
        logged(DBActionHelper::tagRename(newName, t.toDBJson(), userId), newName);
        return;
    }
    // The request names the old tag alone, and the service (and the other
    // device, on its push) renames every note of that name. Once a new tag
    // took the old name up again, that would rename the new tag's notes too:
    // the rename goes as what it did instead, the new tag created and each
    // note that carries it sent as an edit that swaps the two names.
    TagList asNew = tag;
    if (renameAsEdits(asNew, userId)) return newTag(asNew, true);
    const QList<ContentBean> notes = notesOfTag(newName);
    m_sender.renameTagSend(
        tag,
        [newName, userId](TagList t, const SendResponseModel& reply) {
            if (!succeeded(reply)) return;
            // The notes keep their own sync state: the service renamed its
            // copy. A crossing rename pushed meanwhile left the row as it is
            // to stay (see storeRenameAnswer).
            const QString oldName = t.originalName;
            logged(Utils::storeRenameAnswer(t, oldName, true, userId) != Utils::RenameAnswer::failed, newName);
        },
        notes);
}

bool TagOfflineSync::renameAsEdits(TagList& tag, const QString& userId) {
    const QString oldName = tag.originalName;
    const QString newName = tag.name;
    bool converted = false;
    const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
        converted = false;
        const QVariantList named{userId, oldName};
        const bool taken =
            !c.select(QStringLiteral("SELECT id FROM TABLE_TAG_LIST WHERE userId = ? AND name = ? LIMIT 1"), named)
                 .isEmpty() ||
            // A link that only waits to remove the old name (a carried
            // rename) is no use of it.
            !c.select(QStringLiteral("SELECT id FROM TABLE_BLOCK_TAG WHERE userId = ? AND name = ? AND "
                                     "IFNULL(action, 0) <> 2 LIMIT 1"),
                      named)
                 .isEmpty();
        if (!taken) return;
        // A note in step is held by the service with the new name already
        // (its own edit carried the rename, or it was pulled so): sent again,
        // its form here would land as the newest and undo a newer change the
        // other device made meanwhile.
        for (const db::Row& row : c.select(
                 QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? AND unique_id IN (SELECT unique_id "
                                "FROM TABLE_BLOCK_TAG WHERE userId = ? AND name = ?)"),
                 {userId, userId, newName})) {
            if (NoteSyncState::isInStep(ContentBean::fromJson(row))) continue;
            const QString uid = row.value(QStringLiteral("unique_id")).toString();
            NoteSyncState::record(c, uid, userId, NoteSyncState::Event::edited);
            NoteSyncState::carryTagChange(c, uid, userId, oldName, newName);
        }
        c.execute(QStringLiteral("UPDATE TABLE_TAG_LIST SET action = 2, original_name = '' WHERE userId = ? AND "
                                 "name = ?"),
                  {userId, newName});
        converted = true;
    });
    if (!logged(stored, newName) || !converted) return false;
    tag.action = 2;
    tag.originalName = QStringLiteral("");
    return true;
}

bool TagOfflineSync::nameTakenUpSince(db::Connection& c, const QString& userId, const QString& name,
                                      qint64 removedAt) {
    // A note changed after the removal that carries the name took it up
    // again (one pulled in an older form had it when the user removed it,
    // and loses it). A link that only waits to remove the name (a carried
    // removal) is no use of it.
    return !c.select(QStringLiteral("SELECT l.id FROM TABLE_BLOCK_TAG l JOIN TABLE_NOTE_LIST n ON n.unique_id = "
                                    "l.unique_id AND n.userId = l.userId WHERE l.userId = ? AND l.name = ? AND "
                                    "IFNULL(l.action, 0) <> 2 AND CAST(IFNULL(n.update_time, 0) AS INTEGER) > ? "
                                    "LIMIT 1"),
                     {userId, name, removedAt})
                .isEmpty();
}

bool TagOfflineSync::nameTakenUpSince(const QString& userId, const QString& name, qint64 removedAt) {
    bool taken = false;
    // A failed read leaves the removal to go as it is.
    DBManager::instance().outsideSql([&](db::Connection& c) { taken = nameTakenUpSince(c, userId, name, removedAt); });
    return taken;
}

bool TagOfflineSync::removalAsEdits(TagList& tag, const QString& userId) {
    const QString name = tag.name;
    if (!tag.updateTime) return false;
    bool converted = false;
    const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
        converted = false;
        const QVariantList named{userId, name};
        if (!nameTakenUpSince(c, userId, name, *tag.updateTime)) return;
        // The notes the removal changed carry it in their links; each goes
        // out as an edit.
        for (const db::Row& row :
             c.select(QStringLiteral("SELECT DISTINCT unique_id FROM TABLE_BLOCK_TAG WHERE userId = ? AND name = ? AND "
                                     "action = 2"),
                      named))
            NoteSyncState::record(c, row.value(QStringLiteral("unique_id")).toString(), userId,
                                  NoteSyncState::Event::edited);
        c.execute(QStringLiteral("UPDATE TABLE_TAG_LIST SET action = 2, is_deleted = 0 WHERE userId = ? AND name = ?"),
                  named);
        converted = true;
    });
    if (!logged(stored, name) || !converted) return false;
    tag.action = 2;
    tag.isDeleted = 0;
    return true;
}

std::optional<QList<ContentBean>> TagOfflineSync::removeFromLinkedNotes(const QString& name, const QString& userId,
                                                                        bool onlyTag) {
    const qint64 now = Clock::instance().serviceSeconds();
    QList<ContentBean> notes;
    const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
        notes.clear();
        for (const db::Row& row : c.select(
                 QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? AND unique_id IN (SELECT unique_id "
                                "FROM TABLE_BLOCK_TAG WHERE userId = ? AND name = ? AND IFNULL(action, 0) <> 2)"),
                 {userId, userId, name})) {
            ContentBean note = ContentBean::fromJson(row);
            note.tags.removeAll(name);
            ContentUtils::changeTagItems(note.content, name, QString());
            if (!onlyTag) note.status = 2;
            note.updateTime = now;
            // As the removal's own notes: one in step goes with the request.
            NoteSyncState::apply(note, NoteSyncState::Event::tagsChanged);
            DBManager::instance().updateRows(
                c, DbTables::noteList, note.toDBJson(),
                {{QStringLiteral("unique_id"), note.uniqueId}, {QStringLiteral("userId"), userId}});
            // Sent as the note's edit, the move to the bin follows by its own request.
            if (!onlyTag && !NoteSyncState::isNew(note))
                NoteSyncState::markFlags(c, note.uniqueId, userId, NoteSyncState::statusFlag);
            const QVariantList key{note.uniqueId, userId, name};
            // A note the service never had goes out whole, without the link;
            // one it holds carries the removal in its link until answered.
            if (NoteSyncState::isNew(note))
                c.execute(QStringLiteral("DELETE FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND +userId = ? AND "
                                         "name = ?"),
                          key);
            else
                c.execute(QStringLiteral("UPDATE TABLE_BLOCK_TAG SET action = 2 WHERE unique_id = ? AND +userId = ? "
                                         "AND name = ?"),
                          key);
            notes << note;
        }
    });
    if (!logged(stored, name)) return std::nullopt;
    return notes;
}

void TagOfflineSync::deleteTag(const TagList& tag, const QString& userId, bool onlyTag) {
    const QString name = tag.name.isNull() ? QStringLiteral("") : tag.name;
    // As for a rename: the request names the tag alone, and the service (and
    // the other device, on its push) takes it off every note of that name.
    // Once notes took the name up again, that would take it off them too,
    // and their texts would go out as rewritten with the tag item still in
    // them. The removal goes as what it did instead, and the tag, in use
    // again, stays.
    TagList kept = tag;
    if (removalAsEdits(kept, userId)) return newTag(kept, true);
    // A note still linked here by the name did not take it up again (it had
    // the tag when the user removed it, and came back unchanged since): the
    // request reaches it on the service, and it carries the note's text as
    // rewritten. Sent as it is, the service kept the tag item in that text
    // and the note kept the tag here.
    const std::optional<QList<ContentBean>> rewritten = removeFromLinkedNotes(name, userId, onlyTag);
    if (!rewritten) return;
    // Asked again when the request is about to go, after the pending edits:
    // a note composed with the name meanwhile lands on the service before it.
    QPointer<TagOfflineSync> self(this);
    auto stillDue = [self, tag, userId] {
        TagList kept = tag;
        if (!self || !removalAsEdits(kept, userId)) return true;
        self->newTag(kept, true);
        return false;
    };
    m_sender.deleteTagSend(
        tag,
        [name, userId, rewritten](const TagList&, const SendResponseModel& reply) {
            const bool accepted = succeeded(reply);
            // The rewritten notes this request claimed are in step once it is
            // taken; refused, their changed text waits for the edit replay.
            for (const ContentBean& note : *rewritten) {
                if (NoteSyncState::phaseOf(note) != NoteSyncState::Phase::sendingEdit) continue;
                logged(DBManager::instance().outsideSql([&](db::Connection& c) {
                    if (accepted) NoteSyncState::settleTagChange(c, note.uniqueId, userId, name, QString());
                    NoteSyncState::record(c, note.uniqueId, userId,
                                          accepted ? NoteSyncState::Event::accepted : NoteSyncState::Event::refused);
                }),
                       name);
            }
            if (!accepted) return;
            logged(DBActionHelper::deleteRows(DbTables::tagList,
                                              {{QStringLiteral("userId"), userId}, {QStringLiteral("name"), name}}),
                   name);
        },
        notesOfTag(name), onlyTag, stillDue);
}
