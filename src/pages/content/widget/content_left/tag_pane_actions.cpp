#include "pages/content/widget/content_left/tag_pane_actions.h"

#include "offline/note_sync_state.h"

#include "beans/block_tag_model.h"
#include "db/content_utils.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/tag_dialogs/tag_name_editor.h"
#include "point/send_point_manager.h"
#include "sync_manager/tag_offline_sync.h"
#include "sync_manager/tag_send_sync.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"

namespace {
const QString kUserIdKey = QStringLiteral("userId");
const QString kName = QStringLiteral("name");
// The pending change a removal leaves for the replay: the tag alone, or
// the tag with its notes ("delete_tag" with is_only_delete 1 or 0).
constexpr qint64 kActionDeleteTagOnly = 1;
constexpr qint64 kActionDeleteWithNotes = 5;

bool writeTagRow(const TagList& tag, const QString& userId) {
    const bool stored =
        DBActionHelper::updateByFields(DbTables::tagList, {{kName, tag.name}, {kUserIdKey, userId}}, tag.toDBJson());
    if (!stored) LogUtils::e(QStringLiteral("标签置顶存储失败 =======> ") + tag.name);
    return stored;
}

}  // namespace

TagPaneActions::TagPaneActions(ContentController* content, TagSendSync& sender, QObject* parent)
    : QObject(parent), m_content(content), m_sender(sender) {}

QList<OperateItem> TagPaneActions::menuItems(const TagList& tag) {
    return {
        {tag.isPinned == 1 ? QStringLiteral("取消置顶") : QStringLiteral("置顶"), kTop, {}, {}, {}},
        {QStringLiteral("重命名"), kRename, {}, {}, {}},
        {QStringLiteral("仅移除标签"), kDelete, {}, {}, {}},
        {QStringLiteral("删除标签和笔记"), kDelBlock, {}, {}, {}},
    };
}

void TagPaneActions::reloadTags() const {
    if (m_content) m_content->rechPageTag();
}

void TagPaneActions::showAllNotes() const {
    if (m_content) m_content->itemCallBack(ElementEvent::mainBtn);
}

void TagPaneActions::topTag(const TagList& shown) {
    const QString name = shown.name.isNull() ? QStringLiteral("") : shown.name;
    const QString userId = TagNameRules::userId();
    const db::Rows rows = DBActionHelper::findOne(DbTables::tagList, {{kUserIdKey, userId}},
                                                  {{kName, name}, {QStringLiteral("original_name"), name}});
    if (rows.isEmpty()) return;
    // The stored row, not the listed copy: it carries the current state.
    TagList tag = TagList::fromJson(rows.first());
    tag.pinnedTagOrCancel();
    writeTagRow(tag, userId);
    reloadTags();
    QPointer<TagPaneActions> self(this);
    m_sender.topTagSend(tag, [self, userId](TagList t, const SendResponseModel& reply) {
        if (reply.code == 200) {
            t.sendState = UploadStatusType::uploadSuccess;
            t.action = 0;
            SendPointManager::instance().sendPointActionType(PointActionType::tagTop);
        } else {
            t.sendState = UploadStatusType::uploadFail;
        }
        writeTagRow(t, userId);
        if (self) self->reloadTags();
    });
}

QList<ContentBean> TagPaneActions::notesWithoutTag(const QString& name, const QList<ContentBean>& notes, bool onlyTag) {
    const qint64 now = Clock::instance().serviceSeconds();
    QList<ContentBean> out = notes;
    for (ContentBean& note : out) {
        note.tags.removeAll(name);
        // The service applies the removal to its own copy: a note in step
        // goes with the request, a new one or one with a change of its own
        // keeps its state.
        if (ContentUtils::changeTagItems(note.content, name, QString()))
            NoteSyncState::apply(note, NoteSyncState::Event::tagsChanged);
        if (!onlyTag) note.status = 2;
        note.updateTime = now;
    }
    return out;
}

bool TagPaneActions::delTag(TagList tag, bool onlyTag) {
    const QString name = tag.name.isNull() ? QStringLiteral("") : tag.name;
    tag.deleteTag();
    // A failed send is replayed from the row's action, so the row must say
    // whether the notes go too.
    tag.action = onlyTag ? kActionDeleteTagOnly : kActionDeleteWithNotes;
    const QString userId = TagNameRules::userId();
    // A failed read would delete the tag but leave its notes carrying it
    // (or, with the notes, leave them live): nothing is written then.
    bool read = true;
    const QList<BlockTagModel> links = TagRows::linksOf(userId, name, &read);
    const QList<ContentBean> found = read ? TagRows::notesOf(userId, links, &read) : QList<ContentBean>();
    const QList<ContentBean> notes = notesWithoutTag(name, found, onlyTag);
    // As for a rename: the notes' links carry the removal from the moment it
    // is written, so a removal cut off before its answer goes with the
    // recovered notes' edits.
    const bool written = read && DBManager::instance().outsideSql([&](db::Connection& c) {
        DBActionHelper::tagDelete(c, tag.toDBJson(), userId, DBActionHelper::rowsOf(notes),
                                  DBActionHelper::rowsOf(links), false);
        for (const ContentBean& note : notes) {
            if (!NoteSyncState::isInStep(note)) NoteSyncState::carryTagChange(c, note.uniqueId, userId, name, QString());
            // Should the note go as an edit, its move to the bin follows by its own request.
            if (!onlyTag && !NoteSyncState::isNew(note))
                NoteSyncState::markFlags(c, note.uniqueId, userId, NoteSyncState::statusFlag);
        }
    });
    if (!written) {
        ToastUtil::showError(QStringLiteral("删除异常"));
        return false;
    }
    reloadTags();
    showAllNotes();
    // The request waits for the user's pending edits. A note composed with
    // the name meanwhile would lose the tag to it on the service: it is held
    // then, and the tag replay sends the removal as its notes' edits.
    const qint64 removedAt = tag.updateTime.value_or(0);
    auto stillDue = [userId, name, removedAt] { return !TagOfflineSync::nameTakenUpSince(userId, name, removedAt); };
    QPointer<TagPaneActions> self(this);
    m_sender.deleteTagSend(
        tag,
        [self, name, userId, notes, onlyTag](TagList t, const SendResponseModel& reply) {
            const bool accepted = reply.code == 200;
            if (accepted) {
                if (!DBActionHelper::deleteRows(DbTables::tagList, {{kUserIdKey, userId}, {kName, name}}))
                    LogUtils::e(QStringLiteral("标签删除存储失败 =======> ") + name);
            } else {
                t.sendState = UploadStatusType::uploadFail;
            }
            // The notes were written before the request left, their links
            // carrying the removal. Accepted, the ones it carried are in step,
            // links too, and the others keep their own state (a new note or
            // a pending edit still goes out); refused, their changed text
            // waits for the edit replay, which gives the service the removal,
            // and the tag for the tag replay.
            for (const ContentBean& note : notes) {
                // Only a note this request carries is put in step by it.
                if (accepted && NoteSyncState::phaseOf(note) != NoteSyncState::Phase::sendingEdit) continue;
                const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
                    if (accepted) NoteSyncState::settleTagChange(c, note.uniqueId, userId, name, QString());
                    if (accepted && !onlyTag)
                        NoteSyncState::settleFlag(c, note.uniqueId, userId, NoteSyncState::statusFlag, 2);
                    NoteSyncState::record(c, note.uniqueId, userId,
                                          accepted ? NoteSyncState::Event::accepted : NoteSyncState::Event::refused);
                    if (!accepted) NoteSyncState::carryTagChange(c, note.uniqueId, userId, name, QString());
                });
                if (!stored) LogUtils::e(QStringLiteral("笔记同步状态存储失败 =======> ") + note.uniqueId);
            }
            if (!accepted && !DBActionHelper::tagDelete(t, userId, QList<ContentBean>()))
                LogUtils::e(QStringLiteral("标签删除存储失败 =======> ") + name);
            if (self && !notes.isEmpty()) self->showAllNotes();
        },
        notes, onlyTag, stillDue);
    return true;
}

void TagPaneActions::onRenamed(const QList<ContentBean>& notes) {
    reloadTags();
    if (!notes.isEmpty()) showAllNotes();
}
