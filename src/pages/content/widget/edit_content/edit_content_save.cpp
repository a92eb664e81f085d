#include "pages/content/widget/edit_content/edit_content_save.h"

#include "beans/business_tools.h"
#include "config/model_creator.h"
#include "config/user_info_manager.h"
#include "constants/cons.h"
#include "constants/ui_cons.h"
#include "db/content_utils.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/quote_helper.h"
#include "db/shorthand_action_helper.h"
#include "db/utils_db.h"
#include "offline/note_sync_state.h"
#include "offline/offline_edit.h"
#include "offline/offline_data.h"
#include "offline/sending_notes.h"
#include "oss/upload_oss_helper.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/edit_content/edit_save_queue.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"
#include "utils/utils.h"

#include <QJsonDocument>

namespace {

const QString kName = QStringLiteral("name");
const QString kAction = QStringLiteral("action");
const QString kUniqueId = QStringLiteral("unique_id");
const QString kUserId = QStringLiteral("userId");

qint64 nowSeconds() { return Clock::instance().nowSeconds(); }

bool isVoiceType(const QString& type) { return type == QLatin1String("audio") || type == QLatin1String("voice"); }

qint64 actionOf(const Media& m) { return m.action.value_or(0); }
bool isChange(const Media& m) { return actionOf(m) == 1 || actionOf(m) == 2; }

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

void EditContentSave::start(Setup setup, Completion<> finished) {
    // Owned by nobody: it ends itself once the reply has been applied.
    auto* save = new EditContentSave(std::move(setup), std::move(finished));
    save->upDataContentText();
}

EditContentSave::EditContentSave(Setup setup, Completion<> finished)
    : m_setup(std::move(setup)), m_finished(std::move(finished)) {
    m_ticket = EditSaveQueue::begin(m_setup.note.uniqueId);
}

SocketManagerUtil& EditContentSave::channel() const {
    return m_setup.channel ? *m_setup.channel : SocketManagerUtil::instance();
}

QJsonArray EditContentSave::mergeDelta(const QJsonArray& delta) {
    QJsonArray merged;
    for (const QJsonValue& value : delta) {
        const QJsonObject op = value.toObject();
        if (!merged.isEmpty()) {
            QJsonObject last = merged.last().toObject();
            const QJsonValue a = last.value(QLatin1String("insert"));
            const QJsonValue b = op.value(QLatin1String("insert"));
            if (a.isString() && b.isString() &&
                last.value(QLatin1String("attributes")) == op.value(QLatin1String("attributes"))) {
                last.insert(QStringLiteral("insert"), a.toString() + b.toString());
                merged[merged.size() - 1] = last;
                continue;
            }
        }
        merged.append(op);
    }
    return merged;
}

QString EditContentSave::newType(const ContentBean& note, const QList<Media>& images, const QString& contentText,
                                 bool isVideoSelected) {
    if (isVoiceType(note.type)) return note.type;
    const bool noText = contentText == QLatin1String("\n");
    // Only what stays counts: a note whose pictures were all removed is no
    // picture note any more.
    bool hasFiles = false;
    for (const Media& m : images) hasFiles = hasFiles || actionOf(m) != 2;
    if (hasFiles) {
        if (isVideoSelected) return noText ? QStringLiteral("video") : QStringLiteral("textAndVideo");
        return noText ? QStringLiteral("image") : QStringLiteral("textAndImage");
    }
    if (!isVideoSelected && !noText) return QStringLiteral("text");
    return note.type;
}

qint64 EditContentSave::replyTime(const SendResponseModel& reply) { return OfflineEdit::replyTime(reply); }

// ---- the local part -----------------------------------------------------------------

void EditContentSave::upDataContentText() {
    ContentBean& note = m_setup.note;
    m_userId = UserInfoManager::getUserId();
    for (const Media& m : std::as_const(m_setup.images))
        if (actionOf(m) != 2) m_kept.append(m);
    if (!isVoiceType(note.type)) note.attachment = m_kept;
    m_type = newType(note, m_setup.images, m_setup.contentText, m_setup.isVideoSelected);
    QString error;
    const std::optional<ContentBean> model =
        ModelCreator::createContentModel(m_setup.mergedContent, Cons::patterns(), m_type, &error);
    if (!model) {
        // The editor stays open with the user's text.
        LogUtils::e(QStringLiteral("编辑内容解析失败 =======> ") + error);
        return end();
    }
    m_model = *model;
    note.content = m_model.content;
    note.searchStr = m_model.searchStr;
    note.type = m_type;
    note.updateTime = Clock::instance().serviceSeconds();

    bool ok = false;
    QList<BusinessTools::StoredLink> oldLinks;
    const db::Rows links = DBManager::instance().selectSql(
        QStringLiteral("SELECT name, action FROM TABLE_BLOCK_TAG WHERE unique_id = ? AND userId = ? ORDER BY id"),
        {note.uniqueId, m_userId}, &ok);
    for (const db::Row& link : links) oldLinks.append({link.value(kName).toString(), link.value(kAction).toInt()});
    if (!ok) LogUtils::e(QStringLiteral("读取笔记标签失败 =======> ") + note.uniqueId);
    const std::optional<ContentBean> stored = ShorthandActionHelper::instance().findNoteByUniqueId(note.uniqueId);
    m_wasNew = NoteSyncState::isNew(stored ? *stored : note);
    m_heldPending = !m_wasNew && stored && !NoteSyncState::isInStep(*stored);
    m_merged = BusinessTools::mergePendingTagLinks(oldLinks, m_model.tags, m_wasNew);
    const qint64 now = nowSeconds();
    for (const QJsonValue& v : std::as_const(m_merged)) {
        QJsonObject tag = v.toObject();
        if (tag.value(kAction).toInt() == BusinessTools::kept) continue;
        tag.insert(kUniqueId, note.uniqueId);
        tag.insert(QStringLiteral("create_time"), now);
        m_blockTags.append(tag);
    }
    if (!storeLocally()) {
        // Nothing was kept: the editor stays open with the user's text.
        ToastExt::toast(kStoreFailed);
        return end();
    }
    m_storedText = storedText().value_or(QString());
    refreshContentUI();
    QPointer<EditContentSave> self = this;
    EditSaveQueue::run(note.uniqueId, [self](std::function<void()> done) {
        if (!self) return done();
        self->sendQueued(std::move(done));
    });
}

// The note row, its tag links, the tags new to the user, its quotes and its
// file rows are one unit: never the new text with the old side rows.
bool EditContentSave::storeLocally() {
    DBManager& db = DBManager::instance();
    const QString uid = m_setup.note.uniqueId;
    ContentBean row = m_setup.note;
    bool newTags = false;
    const bool stored = db.outsideSql([&](db::Connection& c) {
        newTags = false;
        // The stored state, not the editor's copy of it, is what the edit moves on.
        if (const auto state = NoteSyncState::record(c, uid, m_userId, NoteSyncState::Event::edited)) {
            row.isUploadSuccess = state->upload;
            row.noteStatus = state->pending;
        }
        takeStoredFlags(c, row);
        db.updateRowById(c, row.toDBJson());
        if (!m_merged.isEmpty()) {
            db.deleteWhere(c, DbTables::blockTag, {{kUniqueId, uid}, {kUserId, m_userId}});
            db::Rows links;
            for (const QJsonValue& v : std::as_const(m_merged)) {
                const QJsonObject tag = v.toObject();
                links.append({{kAction, tag.value(kAction).toInt()}, {kName, tag.value(kName).toString()},
                              {QStringLiteral("status"), 0}, {kUniqueId, uid}, {kUserId, m_userId}});
            }
            db.insertRows(c, DbTables::blockTag, links);
        }
        for (const QJsonValue& v : std::as_const(m_merged)) {
            const QJsonObject tag = v.toObject();
            // A tag taken off the note is not made a tag of the user again.
            if (tag.value(kAction).toInt() == BusinessTools::removed) continue;
            const QString name = tag.value(kName).toString();
            const db::Rows known = c.select(
                QStringLiteral("SELECT id FROM TABLE_TAG_LIST WHERE name = ? AND userId = ? LIMIT 1"), {name, m_userId});
            if (!known.isEmpty()) continue;
            db.insertRow(c, DbTables::tagList, ModelCreator::createTagModel(name, tag.value(kAction).toInt()).toDBJson());
            newTags = true;
        }
        QuoteHelper::updateNoteQuote(c, uid, m_model.quotes);
        for (const Media& m : std::as_const(m_setup.images)) {
            const db::Rows file = c.select(
                QStringLiteral("SELECT id FROM TABLE_NOTE_FILE WHERE file_id = ? AND unique_id = ? AND userId = ? LIMIT 1"),
                {m.id, uid, m_userId});
            if (file.isEmpty()) {
                db.insertRows(c, DbTables::noteFile, ContentUtils::updataFileNoteList(uid, {m}, m_userId));
            } else {
                db.updateRows(c, DbTables::noteFile, {{kAction, actionOf(m)}},
                              {{QStringLiteral("file_id"), m.id}, {kUniqueId, uid}, {kUserId, m_userId}});
            }
        }
    });
    if (!stored) {
        LogUtils::e(QStringLiteral("编辑笔记存储失败 =======> ") + uid);
        return false;
    }
    m_setup.note.isUploadSuccess = row.isUploadSuccess;
    m_setup.note.noteStatus = row.noteStatus;
    m_setup.note.isCollect = row.isCollect;
    m_setup.note.isTodo = row.isTodo;
    m_setup.note.status = row.status;
    if (newTags && m_setup.page) m_setup.page->rechPageTag();
    return true;
}

// ---- the network part, one save of the note at a time ------------------------------

std::optional<QString> EditContentSave::textOf(const std::optional<ContentBean>& row) {
    if (!row) return std::nullopt;
    return QString::fromUtf8(QJsonDocument(contentToJson(row->content)).toJson(QJsonDocument::Compact));
}

std::optional<QString> EditContentSave::storedText() const {
    return textOf(ShorthandActionHelper::instance().findNoteByUniqueId(m_setup.note.uniqueId));
}

// While this save waited behind an earlier one, the service's newer form
// was pulled or pushed over the row, or a tag operation rewrote its text:
// the row is no longer this save's, and sent now the save's older text
// would win over that form on the service. The row goes out, if at all, as
// it now is (a change still pending there is the edit replay's).
bool EditContentSave::replacedWhileWaiting() {
    if (m_wasNew) return false;
    const std::optional<ContentBean> row = ShorthandActionHelper::instance().findNoteByUniqueId(m_setup.note.uniqueId);
    if (textOf(row) == m_storedText) return false;
    LogUtils::i(QStringLiteral("等待发送期间笔记已被替换，本次保存不再发送 =======> ") + m_setup.note.uniqueId);
    if (row) m_setup.note = *row;
    refreshContentUI();
    end();
    return true;
}

void EditContentSave::sendQueued(std::function<void()> done) {
    m_queueDone = std::move(done);
    if (replacedWhileWaiting()) return;
    // A note the service holds is being sent from here on; a new one is
    // sent by its own upload, which this request does not claim.
    if (!m_wasNew) moveState(NoteSyncState::Event::sendStarted);
    if (m_setup.uploads.isEmpty()) {
        bool changesFiles = false;
        for (const Media& m : std::as_const(m_setup.images)) changesFiles = changesFiles || isChange(m);
        // A change pending before this save (a star, to-do or move to the bin
        // whose own request failed, or an earlier send not yet answered when
        // this one was saved) goes only with the whole note: "update_content"
        // would be answered 200 without it, and the note would count as in
        // step while the service lacks it.
        return changesFiles || m_heldPending ? updateBlockInstruction() : updateContentInstruction();
    }
    upLoadFile([this](std::optional<QList<Media>> uploaded) {
        if (!uploaded) return onUploadFailed();
        takeUploaded(*uploaded);
        updateBlockInstruction();
    });
}

void EditContentSave::upLoadFile(Completion<std::optional<QList<Media>>> done) {
    const QString event = OfflineData::progressEvent(m_setup.note.uniqueId);
    UploadOSSHelper::Options options;
    options.uniqueId = m_setup.note.uniqueId;
    options.flieUploadProgress = [event](double fraction) { EventBus::instance().emit(event, fraction); };
    UploadOSSHelper::getOssPaths(
        m_setup.uploads, QStringLiteral("image"), this,
        [event, done](std::optional<QList<Media>> uploaded) {
            if (!uploaded || uploaded->isEmpty()) {
                EventBus::instance().off(event);
                return done(std::nullopt);
            }
            done(uploaded);
        },
        options);
}

void EditContentSave::onUploadFailed() {
    if (superseded()) return settleSuperseded(false);
    if (overtaken(false, Clock::instance().serviceSeconds())) return;
    // Every strip entry, removed ones too, so that the next save sends them all.
    markFailed(m_setup.images);
    end();
}

void EditContentSave::takeUploaded(const QList<Media>& uploaded) {
    Utils::updataFileNoteStatus(m_setup.note.uniqueId, uploaded, {QStringLiteral("path"), QStringLiteral("url")});
    for (Media& kept : m_kept) {
        for (const Media& up : uploaded) {
            if (up.id != kept.id) continue;
            kept.url = up.url;
            kept.path = up.path;
            kept.size = up.size;
        }
    }
}

QJsonObject EditContentSave::payload(bool withAttachments) const {
    const ContentBean& note = m_setup.note;
    QJsonObject body{{kUniqueId, note.uniqueId},
                     {QStringLiteral("parent_id"), note.parentId.isEmpty() ? QJsonValue() : QJsonValue(note.parentId)},
                     {QStringLiteral("content"), contentToJson(m_model.content)},
                     {QStringLiteral("type"), UICons::getBlockTypeInt(m_type)},
                     {QStringLiteral("create_time"), note.createTime.value_or(nowSeconds())},
                     {QStringLiteral("attr"), note.attr}};
    if (!m_blockTags.isEmpty()) body.insert(QStringLiteral("block_tags"), m_blockTags);
    if (!m_model.quotes.isEmpty()) body.insert(QStringLiteral("quotes"), m_model.quotes);
    if (!withAttachments) return body;
    body.insert(QStringLiteral("is_collect"), note.isCollect.value_or(0));
    body.insert(QStringLiteral("is_todo"), note.isTodo.value_or(0));
    body.insert(QStringLiteral("status"), note.status.value_or(1));
    QJsonArray forms;
    for (const Media& entry : m_setup.images) {
        if (!isChange(entry)) continue;
        Media sent = entry;
        // An added file goes out with the place the upload gave it.
        for (const Media& kept : m_kept)
            if (kept.id == entry.id) sent = kept;
        UpdateMedia form = ModelCreator::CreateUpMedia(sent);
        form.createTime = nowSeconds();
        form.action = actionOf(entry);
        forms.append(form.toJson());
    }
    body.insert(QStringLiteral("attachment"), forms);
    return body;
}

void EditContentSave::updateContentInstruction() {
    const SendRequestModel request = ScoketHepper::getSendRequestModel(QStringLiteral("update_content"),
                                                                       QStringLiteral("edit"), compact(payload(false)));
    channel().sendMessage(request, this, [this](const SendResponseModel& reply) { onContentReply(reply); });
}

void EditContentSave::updateBlockInstruction() {
    // The flags go as the row holds them now: the other device's star pushed
    // while the editor was open (or this save waited its turn) is the note's.
    takeStoredFlags(m_setup.note);
    m_sentFlags = m_setup.note;
    const SendRequestModel request = ScoketHepper::getSendRequestModel(QStringLiteral("update_block"),
                                                                       QStringLiteral("edit"), compact(payload(true)));
    channel().sendMessage(request, this, [this](const SendResponseModel& reply) { onBlockReply(reply); });
}

void EditContentSave::onContentReply(const SendResponseModel& reply) {
    if (superseded()) return settleSuperseded(reply.code.value_or(0) == 200);
    if (overtaken(reply.code.value_or(0) == 200, replyTime(reply))) return;
    if (reply.code.value_or(0) != 200) {
        markFailed(m_setup.note.attachment);
        return end();
    }
    ContentBean& note = m_setup.note;
    note.updateTime = replyTime(reply);
    note.content = m_model.content;
    moveState(NoteSyncState::Event::accepted);
    writeNote();
    updateBlockAndTag();
    setFileSaveLoca();
    refreshContentUI();
    end();
}

void EditContentSave::onBlockReply(const SendResponseModel& reply) {
    const bool accepted = reply.code.value_or(0) == 200;
    markFlagsMovedOn();
    if (superseded()) {
        // The server holds these files now: their rows say so; the note
        // itself is the newer save's.
        if (accepted) setFileSaveLoca();
        return settleSuperseded(accepted);
    }
    if (overtaken(accepted, replyTime(reply))) return;
    if (!accepted) {
        markFailed(m_kept);
        return end();
    }
    ContentBean& note = m_setup.note;
    note.type = m_type;
    note.content = m_model.content;
    note.updateTime = replyTime(reply);
    for (Media& m : m_kept) m.action = 0;
    note.attachment = m_kept;
    moveState(NoteSyncState::Event::accepted);
    writeNote();
    setFileSaveLoca();
    refreshContentUI();
    updateBlockAndTag();
    end();
}

void EditContentSave::markFailed(const QList<Media>& attachments) {
    ContentBean& note = m_setup.note;
    // Offered for sending again; a note the server never had stays new.
    moveState(NoteSyncState::Event::refused);
    note.updateTime = Clock::instance().serviceSeconds();
    note.type = m_type;
    note.content = m_model.content;
    note.attachment = attachments;
    writeNote();
    refreshContentUI();
    ToastExt::toast(kUpdateFailed);
}

// The row is no longer this save's: the service's newer form was pulled or
// pushed over it while the save was out (the table moved it from sending to
// pending). That form is what the note is now, and it goes out again, since
// this save's form reached the service after it (or may have): only the
// state moves, the row keeps that form with an update time at least the
// service's for this save, and the card shows the row.
bool EditContentSave::overtaken(bool accepted, qint64 serviceTime) {
    const QString uid = m_setup.note.uniqueId;
    if (m_wasNew || NoteSyncState::stillSending(uid, m_userId)) return false;
    LogUtils::i(QStringLiteral("编辑发送期间笔记已被更新的版本取代 =======> ") + uid);
    const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
        NoteSyncState::record(c, uid, m_userId, accepted ? NoteSyncState::Event::accepted : NoteSyncState::Event::refused);
        NoteSyncState::outgrown(c, uid, m_userId, serviceTime);
    });
    if (!stored) LogUtils::e(QStringLiteral("笔记同步状态存储失败 =======> ") + uid);
    if (accepted) setFileSaveLoca();
    if (std::optional<ContentBean> row = ShorthandActionHelper::instance().findNoteByUniqueId(uid)) m_setup.note = *row;
    refreshContentUI();
    if (!accepted) ToastExt::toast(kUpdateFailed);
    end();
    return true;
}

// A newer save owns the note's text; the state still follows this reply, so
// a row this send left "uploading" never stays so (the table keeps a newer
// pending change pending).
void EditContentSave::settleSuperseded(bool accepted) {
    if (!m_wasNew) NoteSyncState::record(m_setup.note.uniqueId, m_userId,
                                         accepted ? NoteSyncState::Event::accepted : NoteSyncState::Event::refused);
    end();
}

void EditContentSave::moveState(NoteSyncState::Event event) {
    ContentBean& note = m_setup.note;
    if (const auto state = NoteSyncState::record(note.uniqueId, m_userId, event)) {
        note.isUploadSuccess = state->upload;
        note.noteStatus = state->pending;
        // A star, to-do or move to the bin that waited with the edit goes by
        // its own request now: a peer takes no flag from the edit's push.
        ContentController* page = m_setup.page.data();
        if (page && NoteSyncState::phaseOf(*state) == NoteSyncState::Phase::inStep)
            page->noteReplay().sendPendingFlags(note.uniqueId);
    }
}

bool EditContentSave::superseded() const {
    if (EditSaveQueue::isLatest(m_setup.note.uniqueId, m_ticket)) return false;
    LogUtils::i(QStringLiteral("已有更新的保存，本次回复不再写入 =======> ") + m_setup.note.uniqueId);
    return true;
}

// The editor edits the text, tags, quotes and files; the star, the to-do
// and the status are the row's (a push or a card operation may have changed
// them since the editor opened, or while the save waited its turn).
namespace {
const QString kFlagsQuery = QStringLiteral(
    "SELECT is_collect, is_todo, status FROM TABLE_NOTE_LIST WHERE unique_id = ? AND userId = ? LIMIT 1");

void takeFlags(const db::Rows& rows, ContentBean& note) {
    if (rows.isEmpty()) return;
    const ContentBean flags = ContentBean::fromJson(rows.first());
    note.isCollect = flags.isCollect;
    note.isTodo = flags.isTodo;
    note.status = flags.status;
}
}  // namespace

void EditContentSave::takeStoredFlags(db::Connection& connection, ContentBean& note) const {
    takeFlags(connection.select(kFlagsQuery, {note.uniqueId, m_userId}), note);
}

void EditContentSave::takeStoredFlags(ContentBean& note) const {
    bool ok = false;
    const db::Rows rows = DBManager::instance().selectSql(kFlagsQuery, {note.uniqueId, m_userId}, &ok);
    if (!ok) LogUtils::e(QStringLiteral("读取笔记状态失败 =======> ") + note.uniqueId);
    takeFlags(rows, note);
}

// The request carried the star, to-do and status as the row held them when
// it left. One the row took from the other device meanwhile (a push) may
// have reached the service before this request, which then set it back
// there; the peers, which take no flag from an edit's push, keep the newer
// one. It goes again by its own request once the edit is in (answered or
// not: a lost answer may hide a request that landed).
void EditContentSave::markFlagsMovedOn() {
    if (!m_sentFlags) return;
    const std::optional<ContentBean> row = ShorthandActionHelper::instance().findNoteByUniqueId(m_setup.note.uniqueId);
    if (!row) return;
    int moved = 0;
    for (const NoteSyncState::Flag flag :
         {NoteSyncState::collectFlag, NoteSyncState::todoFlag, NoteSyncState::statusFlag}) {
        if (NoteSyncState::flagValue(*row, flag) != NoteSyncState::flagValue(*m_sentFlags, flag)) moved |= flag;
    }
    m_sentFlags.reset();
    if (moved == 0) return;
    const QString uid = m_setup.note.uniqueId;
    if (!DBManager::instance().outsideSql(
            [&](db::Connection& c) { NoteSyncState::markFlags(c, uid, m_userId, moved); }))
        LogUtils::e(QStringLiteral("笔记状态存储失败 =======> ") + uid);
}

void EditContentSave::writeNote() {
    takeStoredFlags(m_setup.note);
    ContentBean row = m_setup.note;
    if (!DBManager::instance().updateById(row.toDBJson()))
        LogUtils::e(QStringLiteral("编辑笔记存储失败 =======> ") + row.uniqueId);
}

// After the server took the note: its links are the kept and added tags,
// all in step.
void EditContentSave::updateBlockAndTag() {
    QList<QVariantMap> links;
    for (const QJsonValue& v : std::as_const(m_merged)) {
        const QJsonObject tag = v.toObject();
        if (tag.value(kAction).toInt() == BusinessTools::removed) continue;
        links.append({{kName, tag.value(kName).toString()}, {kAction, 0}});
    }
    if (!Utils::setTagTableList(m_setup.note.uniqueId, m_userId, links))
        LogUtils::e(QStringLiteral("笔记标签存储失败 =======> ") + m_setup.note.uniqueId);
}

// An added file's row is in step (action 0), a removed file's row goes.
void EditContentSave::setFileSaveLoca() {
    Utils::updataFileNoteStatus(m_setup.note.uniqueId, m_setup.images, {kAction}, true);
}

// ---- what shows the note ------------------------------------------------------------

void EditContentSave::refreshContentUI() {
    ContentBean& note = m_setup.note;
    note.isEditing = false;
    if (!m_editEnded) ContentController::isInPlaceEditing = false;
    if (!m_setup.isAppend || note.parentId.isEmpty()) {
        showInList(note);
        if (m_setup.onSaved) m_setup.onSaved(note);
    } else if (std::optional<ContentBean> parent = ShorthandActionHelper::instance().findNoteByUniqueId(note.parentId)) {
        // A follow-up record shows inside its parent's card.
        showInList(*parent);
        if (m_setup.onSaved) m_setup.onSaved(*parent);
    }
    m_editEnded = true;
}

void EditContentSave::showInList(ContentBean note) {
    ContentListController* listVm = m_setup.listVm;
    if (!listVm) return;
    if (!m_editEnded) {
        listVm->updateConetent(note);
        return;
    }
    // A later step of the save: an edit the user opened since keeps its
    // editor, and the page its in-place flag.
    if (ContentController* page = listVm->page()) {
        page->changeListedNotes([&](ContentBean& n) {
            if (n.id != note.uniqueId) return false;
            const bool editing = n.isEditing;
            n = note;
            n.isEditing = editing;
            return true;
        });
    }
    listVm->update({note.uniqueId});
}

void EditContentSave::end() {
    if (m_queueDone) std::exchange(m_queueDone, {})();
    if (m_finished) std::exchange(m_finished, {})();
    deleteLater();
}
