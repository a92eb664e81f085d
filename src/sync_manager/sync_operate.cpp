#include "sync_manager/sync_operate.h"

#include "beans/block_tag_model.h"
#include "db/content_utils.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/side_rows.h"
#include "offline/note_sync_state.h"
#include "sync_manager/utils_sync.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/log_utils.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

QString storedUserId() { return AppStorageUtil::getString(QStringLiteral("userId"), QString()); }

QList<BlockTagModel> linksNamed(const QString& name, const QString& userId) {
    QList<BlockTagModel> links;
    for (const db::Row& row : DBActionHelper::findOne(DbTables::blockTag, {{"name", name}, {"userId", userId}}))
        links.append(BlockTagModel::fromJson(row));
    return links;
}

QList<ContentBean> notesWithIds(const QStringList& uniqueIds, const QString& userId) {
    QList<ContentBean> notes;
    for (const db::Row& row : SideRows::notesWithIds(uniqueIds, userId)) notes.append(ContentBean::fromJson(row));
    return notes;
}

QStringList noteIdsOf(const QList<BlockTagModel>& links) {
    QStringList ids;
    for (const BlockTagModel& link : links)
        if (!link.uniqueId.isEmpty() && !ids.contains(link.uniqueId)) ids << link.uniqueId;
    return ids;
}

// A send of ours on its way carries the note as it was before the service's
// tag change, and the service may take it after that change: the note as the
// push leaves it (its text, links and time) goes out again once that send is
// answered. Left sending, the answer would find the row changed under it and
// leave it so.
void keepSendPending(ContentBean& note) {
    if (NoteSyncState::isSending(note)) NoteSyncState::apply(note, NoteSyncState::Event::edited);
}

// The time a note rewritten by the other device's tag change takes. The
// service stamps only the notes its change reached; a note in step here may
// be older than the service's copy (a newer form this device missed, which
// no longer carries the tag, so the change left it and its time alone), and
// stamped with the push time it outranked that form at the next pull and
// kept the older text for good. A note in step keeps its time, so the next
// pull brings whichever form the service holds. One with a change of its
// own takes the push time, so that the service's copy does not drop that
// change (see NoteSyncState::serviceFormReplaces).
void stampTagChange(ContentBean& note, bool wasInStep, std::optional<qint64> time) {
    if (wasInStep && note.updateTime) return;
    note.updateTime = time.value_or(Clock::instance().serviceSeconds());
}

// An edit of ours on its way that adds the pushed tag to a note, or a new
// note's upload carrying it, reaches the service after the rename or removal
// the push tells of, and the service puts the tag back on that note (beside
// the new name of a rename). The links those sends carry are read before the
// push rewrites them, and turned round after it: the name it took away is
// kept as removed, so that the next send of the note (see keepSendPending)
// takes it out again. A send taking the name out needs nothing more: a rename
// leaves its link as the new name removed.
class InFlightLinks {
public:
    InFlightLinks(const QList<ContentBean>& notes, const QString& name) : m_name(name) {
        for (const ContentBean& note : notes)
            if (NoteSyncState::isSending(note)) m_ids << note.uniqueId;
    }
    void read(db::Connection& connection, const QString& userId) {
        for (const QString& id : std::as_const(m_ids)) {
            NoteSyncState::TagChanges changes;
            for (const auto& change : NoteSyncState::tagChangesInFlight(connection, id, userId))
                if (change.first == m_name && change.second == 1) changes.append(change);
            if (!changes.isEmpty()) m_changes.insert(id, changes);
        }
    }
    void turnRound(db::Connection& connection, const QString& userId) const {
        for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it)
            NoteSyncState::turnRound(connection, it.key(), userId, it.value());
    }

private:
    QString m_name;
    QStringList m_ids;
    QHash<QString, NoteSyncState::TagChanges> m_changes;
};

void upRenameList(QList<ContentBean>& notes, QList<BlockTagModel>& links, const QString& oldName,
                  const QString& newName, std::optional<qint64> time) {
    for (BlockTagModel& link : links) link.name = newName;
    for (ContentBean& note : notes) {
        const bool wasInStep = NoteSyncState::isInStep(note);
        for (QString& tag : note.tags)
            if (tag == oldName) tag = newName;
        ContentUtils::changeTagItems(note.content, oldName, newName);
        keepSendPending(note);
        stampTagChange(note, wasInStep, time);
    }
}

// No local links carry the old name, but the push lists the notes it
// changed with their new contents: take those contents, and the links
// rebuilt from their tag items, which the rename writes with the notes.
struct RebuiltLinks {
    QStringList noteIds;
    db::Rows rows;
};

RebuiltLinks renameDisposeBlockAndTag(const QString& userId, const QList<SyncTagAndContent>& blocks,
                                      QList<ContentBean>& notes) {
    QHash<QString, const SyncTagAndContent*> byId;
    for (const SyncTagAndContent& block : blocks) byId.insert(block.uniqueId, &block);
    RebuiltLinks links;
    for (ContentBean& note : notesWithIds(byId.keys(), userId)) {
        // A note with an edit of ours (on its way or waiting) carries no
        // link of the old name because that edit took it out; the listed
        // text is the other device's older form, and the edit reaches the
        // service after this change.
        if (!NoteSyncState::isInStep(note)) continue;
        if (const SyncTagAndContent* block = byId.value(note.uniqueId)) {
            note.content = block->content;
            links.noteIds << note.uniqueId;
            links.rows += ContentUtils::setNewTagTableList(ContentUtils::tagItemNames(note.content), note.uniqueId, userId);
        }
        notes.append(note);
    }
    return links;
}

// Whether the tag row holds a change of ours the tag replay is still to send.
bool holdsChangeToSend(const TagList& tag) {
    const UploadStatusType state = tag.sendState.value_or(UploadStatusType::syncSuccess);
    return tag.action.value_or(0) != 0 && (state == UploadStatusType::notUpload ||
                                           state == UploadStatusType::uploadFail || state == UploadStatusType::syncFail);
}

// The live links of `from` become links of `to`; a note linked by both
// keeps one. A link that only waits to take a name out stays as it is.
void mergeLiveLinks(db::Connection& connection, const QString& userId, const QString& from, const QString& to) {
    connection.execute(QStringLiteral("DELETE FROM TABLE_BLOCK_TAG WHERE userId = ? AND name = ? AND "
                                      "IFNULL(action, 0) <> 2 AND unique_id IN (SELECT unique_id FROM "
                                      "TABLE_BLOCK_TAG WHERE userId = ? AND name = ?)"),
                       {userId, from, userId, to});
    connection.execute(QStringLiteral("UPDATE TABLE_BLOCK_TAG SET name = ? WHERE userId = ? AND name = ? AND "
                                      "IFNULL(action, 0) <> 2"),
                       {to, userId, from});
}

// Two renames of one tag crossed: the other device renamed `model.oldName`
// to `model.newName` while this device's rename of it to `mine.name` was
// not yet taken (waiting, or on its way and so taken after the other one, by
// an old name the service no longer holds). The service renames by name, so
// whichever reaches it last changes nothing, and each device keeps its own
// name beside the other's. Both devices settle it alike, whatever the order:
// the greater name stays. Kept as ours, our rename now renames the other
// device's name; given way, the tag takes the other name and a rename of
// ours to it follows (the service may hold ours, or our texts with its
// items, from the request on its way). The same name twice is in step.
struct CrossedRename {
    TagList tag;          // our row as it is to be stored
    QString kept;         // the name the notes end with
    QStringList renamed;  // the names whose live links and items become `kept`
};

CrossedRename settleCrossedRename(const TagRenameSyncModel& model, const TagList& mine) {
    const QString& theirs = model.newName;
    CrossedRename crossed{mine, std::max(mine.name, theirs), {model.oldName}};
    if (mine.name == theirs) {
        crossed.tag.originalName = QLatin1String("");
        crossed.tag.action = 0;
        crossed.tag.sendState = UploadStatusType::syncSuccess;
    } else if (crossed.kept == mine.name) {
        crossed.renamed << theirs;  // our rename takes the other name's notes too
        crossed.tag.originalName = theirs;
        crossed.tag.sendState = UploadStatusType::uploadFail;
    } else {
        crossed.renamed << mine.name;
        crossed.tag.originalName = mine.name;
        crossed.tag.name = theirs;
        crossed.tag.action = 4;
        crossed.tag.sendState = UploadStatusType::uploadFail;
    }
    return crossed;
}

// The notes our rename of `oldName` to `ourName` moved (linked by our name,
// or waiting to take the old name out), and whether the service holds our
// name on all of them: each link of it is in step (an edit carrying it was
// taken) and none waits to take the old name out.
struct OurRenamedNotes {
    QSet<QString> ids;
    bool held = true;
};

OurRenamedNotes ourRenamedNotes(const QString& ourName, const QString& oldName, const QString& userId) {
    OurRenamedNotes ours;
    for (const BlockTagModel& link : linksNamed(ourName, userId)) {
        ours.ids.insert(link.uniqueId);
        ours.held = ours.held && link.action.value_or(0) == 0;
    }
    for (const BlockTagModel& link : linksNamed(oldName, userId)) {
        if (link.action.value_or(0) != 2) continue;
        ours.ids.insert(link.uniqueId);
        ours.held = false;
    }
    return ours;
}

// Whether one of the `listed` notes carries `name` here (a link that only
// waits to take it out does not).
bool listsLiveLink(const QSet<QString>& listed, const QString& name, const QString& userId) {
    for (const BlockTagModel& link : linksNamed(name, userId))
        if (link.action.value_or(0) != 2 && listed.contains(link.uniqueId)) return true;
    return false;
}

// Whether the other device's rename of `model.oldName` missed the tag our
// rename `mine` moved, so that the two did not cross. The service renames by
// name, and the push lists the notes the other device renamed. When it lists
// none of ours, that rename missed them if it renamed a tag that took the old
// name up again here after ours (it lists notes linked here by the old name
// anew, or by its new name already: a rename sent again after ours was
// taken), or if the service held our name on our notes already (every note
// we moved has its link of our name in step: an edit carrying it was taken).
// Our notes then keep our name, and our rename still goes.
bool renameMissedOurs(const TagRenameSyncModel& model, const TagList& mine, const QString& userId) {
    QSet<QString> listed;
    for (const SyncTagAndContent& block : model.blockContent) listed.insert(block.uniqueId);
    const OurRenamedNotes ours = ourRenamedNotes(mine.name, model.oldName, userId);
    if (ours.ids.intersects(listed)) return false;
    const bool takenUp =
        listsLiveLink(listed, model.oldName, userId) || listsLiveLink(listed, model.newName, userId);
    return takenUp || (ours.held && !ours.ids.isEmpty());
}

bool logged(bool stored, const QString& name) {
    if (!stored) LogUtils::e(QStringLiteral("标签存储失败 =======> ") + name);
    return stored;
}

void upContentList(ContentBean& note, const QString& name, bool onlyTag, std::optional<qint64> time) {
    const bool wasInStep = NoteSyncState::isInStep(note);
    note.tags.removeAll(name);
    const bool rewritten = ContentUtils::changeTagItems(note.content, name, QString());
    // The service took the tag out of its copy too: a note it held as it is
    // here still is, as after an accepted tag change of ours. A note with a
    // change of its own still waiting keeps it pending.
    if (rewritten && NoteSyncState::isInStep(note)) {
        NoteSyncState::apply(note, NoteSyncState::Event::tagsChanged);
        NoteSyncState::apply(note, NoteSyncState::Event::accepted);
    }
    keepSendPending(note);
    if (!onlyTag) note.status = 2;
    stampTagChange(note, wasInStep, time);
}

// The other device's removal of a tag this device renamed and has not sent
// as far as it knows names the old name. A rename request that went out and
// was answered otherwise (a 500 after the change, a lost reply, a quit) may
// have renamed the tag on the service before the removal came, and the
// notes' own edits with the new name may have been taken. A note in step
// holds the new name on the service, so the removal did not reach it there:
// it keeps the tag here too. Any other note may hold either name there: the
// removal takes the tag, and the note's edit takes the new name out as well.
// A note whose link only waits to take the new name out (the user, or the
// other device's earlier edit, took the tag off) no longer carries it: the
// removal leaves it, and the link stays, since the removal of the old name
// does not reach the new one on the service.
struct RemovalReach {
    QList<ContentBean> reached;
    QList<ContentBean> kept;
    QList<ContentBean> leaving;  // their link only waits to take the name out
};

// The notes that carry the tag by these links: a link that only waits to
// take the name off the service (a removal of ours not answered yet) is no
// use of it.
QSet<QString> carriersOf(const QList<BlockTagModel>& links) {
    QSet<QString> live;
    for (const BlockTagModel& link : links)
        if (link.action.value_or(0) != 2) live.insert(link.uniqueId);
    return live;
}

// The other device's removal reaches the notes that carry the tag here. One
// the user took the tag off has left it already, and the removal with its
// notes must not put it in the recycle bin (nor give it the push's time).
QList<ContentBean> reachOfRemoval(const QList<ContentBean>& notes, const QList<BlockTagModel>& links) {
    const QSet<QString> live = carriersOf(links);
    QList<ContentBean> reached;
    for (const ContentBean& note : notes)
        if (live.contains(note.uniqueId)) reached << note;
    return reached;
}

RemovalReach reachOfRemovalOfRenamed(const QList<ContentBean>& notes, const QList<BlockTagModel>& links) {
    const QSet<QString> live = carriersOf(links);
    RemovalReach reach;
    for (const ContentBean& note : notes) {
        if (!live.contains(note.uniqueId)) reach.leaving << note;
        else (NoteSyncState::isInStep(note) ? reach.kept : reach.reached) << note;
    }
    return reach;
}

}  // namespace

SyncOperate& SyncOperate::instance() {
    static SyncOperate operate;
    return operate;
}

TagList SyncOperate::newSyncedTag(const QString& name, qint64 action, const QString& userId) {
    TagList tag;
    tag.name = name;
    tag.isSelected = false;
    tag.updateTime = Clock::instance().serviceSeconds();
    tag.createTime = tag.updateTime;
    tag.status = 0;
    tag.userId = userId;
    tag.action = action;
    tag.originalName = QLatin1String("");
    tag.sendState = UploadStatusType::syncSuccess;
    tag.isDeleted = 0;
    tag.isPinned = 0;
    return tag;
}

std::optional<SocketDataType> SyncOperate::tagRenameSync(const TagRenameSyncModel& model) {
    const QString userId = storedUserId();
    if (model.oldName.isEmpty() || model.newName.isEmpty()) {
        LogUtils::e(QStringLiteral("本地tag数据转换异常：") + QStringLiteral("empty tag name"));
        return std::nullopt;
    }
    const db::Rows stored = DBActionHelper::findOne(DbTables::tagList, {{"name", model.oldName}, {"userId", userId}});
    if (stored.isEmpty()) {
        const std::optional<TagList> mine = Utils::tagRenamedHere(model.oldName, userId);
        if (mine && !renameMissedOurs(model, *mine, userId)) return crossedRenameSync(model, *mine, userId);
        if (mine)
            LogUtils::i(QStringLiteral("Tag rename %1 -> %2 missed ours (%3): applied as it stands")
                            .arg(model.oldName, model.newName, mine->name));
    }
    TagList tag;
    const bool isNew = stored.isEmpty();
    if (isNew) {
        tag = newSyncedTag(model.newName, 4, userId);
    } else {
        tag = TagList::fromJson(stored.first());
        // A rename of ours still to send (made here, or left by a crossing
        // rename, below) keeps what the service may still call the tag, and
        // goes later under the new name; one back to that name is done.
        if (!Utils::isUnsentRename(tag)) {
            tag.originalName = QLatin1String("");
        } else if (tag.originalName == model.newName) {
            tag.originalName = QLatin1String("");
            tag.action = 0;
            tag.sendState = UploadStatusType::syncSuccess;
        }
        tag.name = model.newName;
    }
    QList<BlockTagModel> links = linksNamed(model.oldName, userId);
    QList<ContentBean> notes;
    RebuiltLinks rebuilt;
    if (!links.isEmpty()) notes = notesWithIds(noteIdsOf(links), userId);
    InFlightLinks inFlight(notes, model.oldName);
    if (!links.isEmpty()) {
        upRenameList(notes, links, model.oldName, model.newName, model.updateTime);
    } else if (!model.blockContent.isEmpty()) {
        rebuilt = renameDisposeBlockAndTag(userId, model.blockContent, notes);
    }
    // The new name may be here already: the other device sends its notes'
    // edits, which carry the new name, before the rename, and their pushes
    // made the tag. Renamed over it, the row broke the name's uniqueness and
    // the whole rename was rolled back, leaving the old name on this
    // device's notes. That row gives way to the renamed one, unless it holds
    // a change of ours still to send (it then stays, and the old row goes).
    const db::Rows taken = DBActionHelper::findOne(DbTables::tagList, {{"name", model.newName}, {"userId", userId}});
    const bool keepTaken = !taken.isEmpty() && holdsChangeToSend(TagList::fromJson(taken.first()));
    // The tag, its notes and their links are one unit.
    const bool committed = DBManager::instance().outsideSql([&](db::Connection& connection) {
        inFlight.read(connection, userId);
        if (!rebuilt.noteIds.isEmpty())
            SideRows::replaceForNotes(connection, DbTables::blockTag, userId, rebuilt.noteIds, rebuilt.rows);
        if (!taken.isEmpty()) {
            DBManager::instance().deleteWhere(connection, DbTables::tagList,
                                              {{"userId", userId}, {"name", keepTaken ? model.oldName : model.newName}});
            // A note linked by both names keeps its link of the new one.
            connection.execute(QStringLiteral("DELETE FROM TABLE_BLOCK_TAG WHERE userId = ? AND name = ? AND unique_id "
                                              "IN (SELECT unique_id FROM TABLE_BLOCK_TAG WHERE userId = ? AND name = ?)"),
                               {userId, model.oldName, userId, model.newName});
        }
        DBActionHelper::tagRename(connection, model.oldName, tag.toDBJson(), userId, DBActionHelper::rowsOf(notes),
                                  DBActionHelper::rowsOf(links), isNew && !keepTaken);
        inFlight.turnRound(connection, userId);
    });
    if (!committed) {
        LogUtils::e(QStringLiteral("标签重命名存储失败 =======> ") + model.oldName);
        return std::nullopt;
    }
    return notes.isEmpty() ? SocketDataType::tag : SocketDataType::noteAndTag;
}

std::optional<SocketDataType> SyncOperate::crossedRenameSync(const TagRenameSyncModel& model, const TagList& mine,
                                                            const QString& userId) {
    const CrossedRename crossed = settleCrossedRename(model, mine);
    LogUtils::i(QStringLiteral("标签重命名交叉 =======> ") + model.oldName + QStringLiteral(": ") + mine.name +
                QStringLiteral(" / ") + model.newName + QStringLiteral(" -> ") + crossed.kept);
    // The live links of the renamed names; a link that only waits to take a
    // name out stays as it is (the service holds none of those names on it).
    QList<BlockTagModel> links;
    for (const QString& name : crossed.renamed)
        for (const BlockTagModel& link : linksNamed(name, userId))
            if (link.action.value_or(0) != 2) links << link;
    QList<ContentBean> notes = links.isEmpty() ? QList<ContentBean>() : notesWithIds(noteIdsOf(links), userId);
    for (ContentBean& note : notes) {
        for (const QString& name : crossed.renamed) {
            for (QString& t : note.tags)
                if (t == name) t = crossed.kept;
            ContentUtils::changeTagItems(note.content, name, crossed.kept);
        }
        note.tags.removeDuplicates();
        keepSendPending(note);
        note.updateTime = model.updateTime.value_or(Clock::instance().serviceSeconds());
    }
    const bool committed = DBManager::instance().outsideSql([&](db::Connection& connection) {
        // A row of the other name (the tag its edits brought here before the
        // push) is this tag now.
        if (model.newName != mine.name)
            DBManager::instance().deleteWhere(connection, DbTables::tagList, {{"userId", userId}, {"name", model.newName}});
        DBActionHelper::tagRename(connection, mine.name, crossed.tag.toDBJson(), userId, DBActionHelper::rowsOf(notes),
                                  {}, false);
        for (const QString& name : crossed.renamed) {
            if (name == crossed.kept) continue;
            mergeLiveLinks(connection, userId, name, crossed.kept);
        }
    });
    if (!committed) {
        LogUtils::e(QStringLiteral("标签重命名存储失败 =======> ") + model.oldName);
        return std::nullopt;
    }
    return notes.isEmpty() ? SocketDataType::tag : SocketDataType::noteAndTag;
}

bool SyncOperate::tagManagerSync(const TagManagerSyncModel& model) {
    const QString userId = storedUserId();
    if (model.name.isEmpty()) return false;
    const db::Rows stored = DBActionHelper::findOne(DbTables::tagList, {{"userId", userId}},
                                                    {{"name", model.name}, {"original_name", model.name}});
    if (stored.isEmpty()) {
        TagList tag = newSyncedTag(model.name, 2, userId);
        if (model.isPinned) tag.isPinned = *model.isPinned;
        if (model.isDeleted) tag.isDeleted = *model.isDeleted;
        if (model.updateTime) tag.updateTime = model.updateTime;
        return logged(DBActionHelper::insert(DbTables::tagList, tag.toDBJson()), model.name);
    }
    // Found by its original name too, but written by its current name.
    TagList tag = TagList::fromJson(stored.first());
    tag.sendState = UploadStatusType::syncSuccess;
    tag.action = 0;
    if (model.isPinned) tag.isPinned = *model.isPinned;
    if (model.isDeleted) tag.isDeleted = *model.isDeleted;
    tag.updateTime = model.updateTime;
    return logged(
        DBActionHelper::updateByFields(DbTables::tagList, {{"name", tag.name}, {"userId", userId}}, tag.toDBJson()),
        model.name);
}

std::optional<SocketDataType> SyncOperate::tagLinkBlockDelete(const TagDeleteSyncModel& model) {
    const QString userId = storedUserId();
    const bool onlyTag = model.isOnlyDelete == 1;
    if (model.name.isEmpty()) return std::nullopt;
    const db::Rows stored = DBActionHelper::findOne(DbTables::tagList, {{"name", model.name}, {"userId", userId}});
    // The other device removed a tag this device renamed and has not sent
    // yet (the service still calls it by its old name): the removal takes
    // the renamed tag, and the rename with it. Left here by its new name,
    // the rename, sent later, gave the tag back to the service's notes.
    const bool renamedHere = stored.isEmpty();
    const std::optional<TagList> found =
        renamedHere ? Utils::tagRenamedHere(model.name, userId) : std::optional(TagList::fromJson(stored.first()));
    if (!found || found->name.isEmpty()) return std::nullopt;
    const TagList tag = *found;
    const QString name = tag.name;
    const QList<BlockTagModel> links = linksNamed(name, userId);
    QList<ContentBean> notes;
    if (!links.isEmpty()) notes = notesWithIds(noteIdsOf(links), userId);
    const RemovalReach reach =
        renamedHere ? reachOfRemovalOfRenamed(notes, links) : RemovalReach{reachOfRemoval(notes, links), {}, {}};
    notes = reach.reached;
    InFlightLinks inFlight(notes, name);
    for (ContentBean& note : notes) upContentList(note, name, onlyTag, model.updateTime);
    const bool committed = DBManager::instance().outsideSql([&](db::Connection& connection) {
        inFlight.read(connection, userId);
        if (reach.kept.isEmpty()) {
            DBActionHelper::tagDelete(connection, tag.toDBJson(), userId, DBActionHelper::rowsOf(notes),
                                      DBActionHelper::rowsOf(links), true);
        } else {
            // The tag stays for the notes that keep it, no longer a rename:
            // a tag of that name to create.
            TagList kept = tag;
            kept.originalName = QLatin1String("");
            kept.action = 2;
            kept.sendState = UploadStatusType::notUpload;
            DBActionHelper::tagDelete(connection, kept.toDBJson(), userId, DBActionHelper::rowsOf(notes), {}, false);
            for (const ContentBean& note : std::as_const(notes))
                connection.execute(QStringLiteral("DELETE FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND +userId = ? AND "
                                                  "name = ?"),
                                   {note.uniqueId, userId, name});
        }
        inFlight.turnRound(connection, userId);
        if (renamedHere)
            for (const QList<ContentBean>* carrying : {&std::as_const(notes), &reach.leaving})
                for (const ContentBean& note : *carrying)
                    NoteSyncState::carryTagChange(connection, note.uniqueId, userId, name, QString());
    });
    if (!committed) {
        LogUtils::e(QStringLiteral("标签删除存储失败 =======> ") + name);
        return std::nullopt;
    }
    return notes.isEmpty() ? SocketDataType::tag : SocketDataType::noteAndTag;
}
