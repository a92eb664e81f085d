#include "pages/content/widget/content_list_controller.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_services.h"
#include "pages/content/widget/content_utils.h"
#include "config/model_creator.h"
#include "beans/upload_block.h"
#include "config/user_info_manager.h"
#include "utils/app_paths.h"
#include "config/global.h"
#include "constants/ui_cons.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "http/dio_manager.h"
#include "db/shorthand_action_helper.h"
#include "offline/note_sync_state.h"
#include "offline/offline_data.h"
#include "offline/offline_edit.h"
#include "offline/sending_notes.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/date_format_util.h"
#include "connectivity/connectivity_manager.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/path_helper.h"
#include "point/send_point_manager.h"
#include "db/quote_helper.h"
#include "utils/service_registry.h"
#include "oss/signed_url.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"
#include "sync_manager/content_data_utils.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "platform/utils_system.h"
#include "platform/utils_file.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace {
QString noteKey(const ContentBean& n) { return n.id.isEmpty() ? n.uniqueId : n.id; }
qint64 nowSeconds() { return Clock::instance().nowSeconds(); }
bool isOnline() { return ConnectivityManager::getInstance().isConnect(); }
void point(PointActionType type) { SendPointManager::instance().sendPointActionType(type); }

// The condition that names the note's own row.
QVariantMap rowOf(const ContentBean& n) {
    return n.id.isEmpty() ? QVariantMap{{QStringLiteral("unique_id"), n.uniqueId}}
                          : QVariantMap{{QStringLiteral("id"), n.id}};
}

// A note the server has never accepted: changes to it stay here until the
// offline replay sends the note as it then is. A note whose edit failed is
// held by the server and is not one of them.
bool neverUploaded(const ContentBean& n) {
    const std::optional<ContentBean> stored =
        ShorthandActionHelper::instance().findNoteByUniqueId(n.uniqueId.isEmpty() ? n.id : n.uniqueId);
    return NoteSyncState::isNew(stored ? *stored : n);
}

bool isChecklistValue(const QString& v) {
    return v == QLatin1String("checked") || v == QLatin1String("unchecked");
}

bool onlyNewlines(const QString& text) {
    for (const QChar c : text)
        if (c != QLatin1Char('\n')) return false;
    return !text.isEmpty();
}

// The name the copied picture's clipboard item carries.
const QString kClipboardItemName = QStringLiteral("block_collect.png");

// Writes the copied picture as the user's "clipboard/block_collect.png";
// empty when there is no user folder or the file cannot be written.
QString clipboardFile(const QByteArray& png) {
    const QString home = PathHelper::instance().getHomePath();
    const QString folder = home.isEmpty() ? QString() : AppPaths::safeJoin(home, QStringLiteral("clipboard"));
    if (folder.isEmpty() || !AppPaths::ensureDir(folder)) return QString();
    const QString path = AppPaths::safeJoin(folder, kClipboardItemName);
    if (!AtomicFile::write(path, png)) {
        LogUtils::e(QStringLiteral("图片复制失败 =======> the named clipboard item could not be written"));
        return QString();
    }
    return path;
}

// The clipboard, or null when no GUI application runs.
QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
}  // namespace

ContentListController::ContentListController(ContentController* page, QObject* parent, SocketManagerUtil* channel)
    : QObject(parent),
      m_page(page ? page : ServiceRegistry::find<ContentController>()),
      m_channel(channel ? channel : &SocketManagerUtil::instance()) {}

ContentListController::~ContentListController() { onClose(); }

ContentListController* ContentListController::registerInstance() {
    return ServiceRegistry::put(std::make_unique<ContentListController>());
}

void ContentListController::onClose() {
    if (m_closed) return;
    m_closed = true;
    eventBus().off(kAdUpdata);
}

void ContentListController::announce(const ContentBean& note) {
    eventBus().emit(kRelatePageUpdate, QVariant(note.toJson()));
}

void ContentListController::update(const QStringList& ids) { Q_EMIT rebuildRequested(ids); }

void ContentListController::setListedEditing(const ContentBean& note, bool editing) {
    if (!m_page) return;
    const QString key = ContentController::rowKey(note);
    m_page->changeListedNotes([&](ContentBean& n) {
        if (ContentController::rowKey(n) != key || n.isEditing == editing) return false;
        n.isEditing = editing;
        return true;
    });
}

void ContentListController::editContent(ContentBean note) {
    if (NoteSyncState::isSending(note)) return ToastUtil::showWarning(kUploadingText);
    if (!isOnline()) return ToastUtil::showWarning(kOfflineText);
    if (!ContentUtils::getIsEdit(note)) return;
    const QString key = ContentController::rowKey(note);
    if (m_page) {
        bool closedEarlier = false;
        // One pass: the first open editor closes unsaved, this note opens.
        m_page->changeListedNotes([&](ContentBean& n) {
            bool changed = false;
            if (!closedEarlier && n.isEditing) {
                n.isEditing = false;
                closedEarlier = true;
                changed = true;
            }
            if (ContentController::rowKey(n) == key && !n.isEditing) {
                n.isEditing = true;
                changed = true;
            }
            return changed;
        });
    }
    ContentController::isInPlaceEditing = true;
    note.isEditing = true;
    announce(note);
}

void ContentListController::updateConetent(ContentBean note) {
    note.isEditing = false;
    if (m_page) {
        bool replaced = false;
        m_page->changeListedNotes([&](ContentBean& n) {
            if (replaced || n.id != note.uniqueId) return false;
            replaced = true;
            n = note;
            return true;
        });
    }
    ContentController::isInPlaceEditing = false;
    update({note.uniqueId});
}

void ContentListController::editContentSave(ContentBean listed, ContentBean edited) {
    // Through the JSON form and back: the listed note shares nothing with the editor's.
    QList<ContentItem> copy;
    copy.reserve(edited.content.size());
    for (const ContentItem& item : edited.content) copy.append(ContentItem::fromJson(item.toJson()));
    if (m_page) {
        const QString key = ContentController::rowKey(listed);
        m_page->changeListedNotes([&](ContentBean& n) {
            if (ContentController::rowKey(n) != key) return false;
            n.content = copy;
            n.isEditing = false;
            return true;
        });
    }
    update({listed.uniqueId});
    announce(edited);
}

void ContentListController::cancelEdit(ContentBean note) {
    setListedEditing(note, false);
    update({note.uniqueId});
    note.isEditing = false;
    announce(note);
}

void ContentListController::closeEditor(ContentBean note) {
    setListedEditing(note, false);
    ContentController::isInPlaceEditing = false;
    update({note.uniqueId});
}

// ---- listed notes ----------------------------------------------------------

std::optional<ContentBean> ContentListController::findListed(const ContentBean& note) const {
    if (!m_page) return std::nullopt;
    const QString key = noteKey(note);
    for (const ContentBean& n : m_page->noteList.value())
        if (noteKey(n) == key) return n;
    return std::nullopt;
}

void ContentListController::replaceListed(const ContentBean& note) {
    if (!m_page) return;
    const QString key = noteKey(note);
    m_page->changeListedNotes([&](ContentBean& n) {
        if (noteKey(n) != key) return false;
        n = note;
        return true;
    });
}

void ContentListController::replaceListedRecord(const ContentBean& record) {
    if (!m_page) return;
    m_page->changeListedNotes([&](ContentBean& parent) {
        if (parent.uniqueId != record.parentId) return false;
        bool changed = false;
        for (ContentBean& r : parent.appendRecords) {
            if (noteKey(r) != noteKey(record)) continue;
            r = record;
            changed = true;
        }
        return changed;
    });
}

void ContentListController::rebuildPage() {
    if (m_page) Q_EMIT m_page->rebuildRequested({});
}

void ContentListController::removeItemAndRefresh(const ContentBean& note) {
    if (!m_page) return;
    const QString key = noteKey(note);
    QList<ContentBean> list = m_page->noteList.value();
    QStringList removed;
    for (const ContentBean& n : std::as_const(list)) {
        if (noteKey(n) != key) continue;
        if (!removed.contains(ContentController::rowKey(n))) removed << ContentController::rowKey(n);
        // A removed editor row must not keep the page from reloading.
        if (n.isEditing) ContentController::isInPlaceEditing = false;
    }
    if (!removed.isEmpty()) {
        list.removeIf([&](const ContentBean& n) { return noteKey(n) == key; });
        m_page->noteList.setAndNotify(list);
        Q_EMIT m_page->notesRemoved(removed);
    }
    rebuildPage();
}

// ---- the dispatcher --------------------------------------------------------

void ContentListController::contentOperation(ContentBean note, const QString& key, QWidget* context,
                                             std::optional<CopyType> copyType) {
    static const QStringList needsNetwork{QStringLiteral("favor"),     QStringLiteral("edit"),
                                          QStringLiteral("delete"),    QStringLiteral("cancelCollect"),
                                          QStringLiteral("tranText"),  QStringLiteral("todo"),
                                          QStringLiteral("cancelTodo"), QStringLiteral("downOther")};
    if (needsNetwork.contains(key) && !isOnline()) return ToastUtil::showWarning(kOfflineText);

    if (key == QLatin1String("favor")) {
        noteOperation(note, context, QStringLiteral("favor"), 1);
        point(PointActionType::clickCollect);
    } else if (key == QLatin1String("cancelCollect")) {
        noteOperation(note, context, QStringLiteral("favor"), 0);
        point(PointActionType::clickCancelCollect);
    } else if (key == QLatin1String("todo")) {
        noteOperation(note, context, QStringLiteral("todo"), -1, 1);
        point(PointActionType::clickTodo);
    } else if (key == QLatin1String("cancelTodo")) {
        noteOperation(note, context, QStringLiteral("todo"), -1, 0);
        point(PointActionType::clickCancelTodo);
    } else if (key == QLatin1String("delete")) {
        noteOperation(note, context, QStringLiteral("delete"), -1, -1, 1);
        point(PointActionType::clickDelete);
    } else if (key == QLatin1String("edit")) {
        editContent(note);
    } else if (key == QLatin1String("copy")) {
        if (copyType == CopyType::image && !isOnline()) return ToastUtil::showWarning(kImageOfflineText);
        copyOperation(note, copyType, context);
        point(PointActionType::clickCopy);
    } else if (key == QLatin1String("tranText")) {
        audioAsr(note);
    } else if (key == QLatin1String("downOther")) {
        ContentUtils::downloadFile(note, context, savingIds, fileId, imageBytes);
    } else if (key == QLatin1String("related")) {
        if (auto* relate = ServiceRegistry::find<RelateHelper>()) relate->showRelateNote(note, context);
        point(PointActionType::clickRelatedNote);
    } else if (key == QLatin1String("share")) {
        if (auto* share = ServiceRegistry::find<ShareHelper>()) share->showSharePage(note, context);
        point(PointActionType::clickShare);
    } else if (key == QLatin1String("append")) {
        if (auto* dialog = ServiceRegistry::find<AppendRecordDialog>()) dialog->showAppendRecordDialog(context, note);
        point(PointActionType::appendRecord);
    }
}

// ---- favourite, to-do and delete ---------------------------------------------

void ContentListController::noteOperation(ContentBean note, QWidget* context, const QString& key, int isCollect,
                                          int isTodo, int status, Completion<> done) {
    Q_UNUSED(context);
    auto finish = [&done] {
        if (done) done();
    };
    if (auto listed = findListed(note)) note = *listed;
    const bool isDelete = key == QLatin1String("delete");
    if (!isDelete && key != QLatin1String("favor") && key != QLatin1String("todo")) return finish();
    // A note whose first upload is running would reach the server without the change.
    if (NoteSyncState::isSending(note) || SendingNotes::contains(note.uniqueId)) {
        ToastUtil::showWarning(kUploadingText);
        return finish();
    }
    if (neverUploaded(note)) {
        localNoteOperation(note, key, isCollect, isTodo, status);
        return finish();
    }

    QJsonObject body{{QStringLiteral("unique_id"), noteKey(note)}};
    QString event, prefix;
    if (isDelete) {
        body.insert(QStringLiteral("status"), 2);
        event = QStringLiteral("update_status");
        prefix = QStringLiteral("delete");
        note.status = 2;
    } else if (key == QLatin1String("favor")) {
        body.insert(QStringLiteral("is_collect"), isCollect);
        event = QStringLiteral("update_collect");
        prefix = QStringLiteral("cancelCollect");
    } else {
        body.insert(QStringLiteral("is_todo"), isTodo);
        event = QStringLiteral("update_todo");
        prefix = QStringLiteral("todo");
    }
    if (isTodo != -1) note.isTodo = isTodo;
    if (isCollect != -1) note.isCollect = isCollect;

    // Stored before the request leaves, so the change survives a restart
    // whatever the reply. Only the changed fields are written (the listed
    // copy may lag behind the row), with the time of the change: should
    // the request fail, the service's older form must not win the next pull.
    note.updateTime = Clock::instance().serviceSeconds();
    QVariantMap values{{QStringLiteral("update_time"), *note.updateTime}};
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != QLatin1String("unique_id")) values.insert(it.key(), it.value().toInt());
    const QString uniqueId = note.uniqueId.isEmpty() ? note.id : note.uniqueId;
    const QString userId = UserInfoManager::getUserId();
    const NoteSyncState::Flag flag = isDelete                          ? NoteSyncState::statusFlag
                                     : key == QLatin1String("favor") ? NoteSyncState::collectFlag
                                                                     : NoteSyncState::todoFlag;
    std::optional<NoteSyncState::Columns> state;
    // The flag waits for its own request until the service takes it.
    const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
        state = NoteSyncState::record(c, uniqueId, userId,
                                      isDelete ? NoteSyncState::Event::deleted : NoteSyncState::Event::flagChanged,
                                      values);
        if (state) NoteSyncState::markFlags(c, uniqueId, userId, flag);
    });
    // A change this device does not hold must not go out: the service and
    // the other device would take it, and the answer would mark the older
    // row here in step. The card stays as it was and the user is told.
    if (!stored || !state) {
        LogUtils::e(QStringLiteral("笔记操作存储失败 =======> ") + noteKey(note));
        ToastUtil::showWarning(kFailedText);
        return finish();
    }
    note.isUploadSuccess = state->upload;
    note.noteStatus = state->pending;
    const bool editPending = NoteSyncState::phaseOf(*state) == NoteSyncState::Phase::waitingEdit;

    const bool leavesFavourites = m_page && m_page->currentView.value() == ElementEvent::needBtn && isCollect == 0;
    if (leavesFavourites) removeItemAndRefresh(note);
    handleStatusAndTodo(isDelete ? 1 : -1, isTodo, note);
    replaceListed(note);
    if (isDelete)
        rebuildPage();
    else
        update({ContentController::rowKey(note)});
    announce(note);

    // The service's copy lacks an earlier change of this note: a request of
    // the flag alone would give that copy a newer time than the change, and
    // the next pull would take the change back. The pending edit goes first;
    // once it is answered, the flag's own request (a peer takes no flag from
    // an edit's push).
    if (editPending && m_page) {
        m_page->noteReplay().executeEditUpload(note, 0, [done] {
            if (done) done();
        });
        return;
    }
    const SendRequestModel request = ScoketHepper::getSendRequestModel(event, prefix, compact(body));
    const qint64 carried = body.value(NoteSyncState::flagColumn(flag)).toInteger();
    m_channel->sendMessage(request, this, [this, note, done, flag, carried](const SendResponseModel& reply) {
        onOperationReply(note, reply.code.value_or(0), flag, carried);
        if (done) done();
    });
}

void ContentListController::onOperationReply(ContentBean note, int code, NoteSyncState::Flag flag, qint64 carried) {
    const bool accepted = code == 200;
    // Only the state the reply decides: anything changed meanwhile stays,
    // and a refused change leaves the note (and its flag) for the edit replay.
    const QString uniqueId = note.uniqueId.isEmpty() ? note.id : note.uniqueId;
    const QString userId = UserInfoManager::getUserId();
    std::optional<NoteSyncState::Columns> state;
    bool movedOn = false;
    DBManager::instance().outsideSql([&](db::Connection& c) {
        if (!accepted) {
            state = NoteSyncState::record(c, uniqueId, userId, NoteSyncState::Event::refused);
            // An earlier request of the flag may have settled it meanwhile.
            if (state) NoteSyncState::markFlags(c, uniqueId, userId, flag);
            return;
        }
        // The flag was changed again while this request was out: the row is
        // no longer this request's (its own state says what goes next), and
        // the newer value still waits to go.
        movedOn = !NoteSyncState::holdsFlag(c, uniqueId, userId, flag, carried);
        if (movedOn) return;
        state = NoteSyncState::record(c, uniqueId, userId, NoteSyncState::Event::accepted);
        if (state) NoteSyncState::settleFlag(c, uniqueId, userId, flag, carried);
    });
    if (!state && !movedOn) LogUtils::e(QStringLiteral("笔记操作状态存储失败 =======> ") + noteKey(note));
    if (auto listed = findListed(note); listed && state) {
        listed->isUploadSuccess = state->upload;
        listed->noteStatus = state->pending;
        replaceListed(*listed);
    }
    if (!accepted) ToastUtil::showWarning(kFailedText);
}

void ContentListController::handleStatusAndTodo(int status, int isTodo, const ContentBean& note) {
    if (status == 1) {
        // The in-place editor of a deleted note listens under its id.
        eventBus().off(note.id);
        removeItemAndRefresh(note);
    }
    if (isTodo == 0 && m_page && m_page->currentView.value() == ElementEvent::todoBtn) removeItemAndRefresh(note);
}

void ContentListController::localNoteOperation(ContentBean note, const QString& key, int isCollect, int isTodo,
                                               int status) {
    if (key == QLatin1String("delete") && status == 1) {
        if (!deleteNewNote(note)) return ToastUtil::showWarning(kFailedText);
        eventBus().off(note.id);
        removeItemAndRefresh(note);
        return;
    }
    if (isTodo != -1) note.isTodo = isTodo;
    if (isCollect != -1) note.isCollect = isCollect;
    note.updateTime = Clock::instance().serviceSeconds();
    // The row is what the offline replay sends, so the change is written there.
    const QVariantMap values{{QStringLiteral("is_collect"), note.isCollect.value_or(0)},
                             {QStringLiteral("is_todo"), note.isTodo.value_or(0)},
                             {QStringLiteral("update_time"), *note.updateTime}};
    // Marked too: should the service hold the note already (a first upload
    // whose answer was lost), it goes as an edit, and the flag by its request.
    const int flag = isCollect != -1 ? NoteSyncState::collectFlag : NoteSyncState::todoFlag;
    const QString uniqueId = note.uniqueId.isEmpty() ? note.id : note.uniqueId;
    const bool written = DBManager::instance().outsideSql([&](db::Connection& c) {
        DBManager::instance().updateRows(c, DbTables::noteList, values, rowOf(note));
        NoteSyncState::markFlags(c, uniqueId, UserInfoManager::getUserId(), flag);
    });
    if (!written) {
        LogUtils::e(QStringLiteral("未上传笔记操作存储失败 =======> ") + noteKey(note));
        return ToastUtil::showWarning(kFailedText);
    }
    if (m_page && m_page->currentView.value() == ElementEvent::needBtn && isCollect == 0) removeItemAndRefresh(note);
    replaceListed(note);
    update({ContentController::rowKey(note)});
    announce(note);
}

// A new note none of whose sends went out goes for good. One whose first
// upload failed or was cut off may be held by the service, live: deleted
// here only, the next pull would bring it back. It goes to the recycle bin,
// and the upload replay gives it to the service with its status.
bool ContentListController::deleteNewNote(const ContentBean& note) {
    const QString uniqueId = note.uniqueId.isEmpty() ? note.id : note.uniqueId;
    const std::optional<ContentBean> stored = ShorthandActionHelper::instance().findNoteByUniqueId(uniqueId);
    if (!stored || NoteSyncState::neverSent(*stored)) return deleteLocalNote(note);
    const QVariantMap values{{QStringLiteral("status"), 2}, {QStringLiteral("update_time"), Clock::instance().serviceSeconds()}};
    const QString userId = UserInfoManager::getUserId();
    std::optional<NoteSyncState::Columns> state;
    const bool written = DBManager::instance().outsideSql([&](db::Connection& c) {
        state = NoteSyncState::record(c, uniqueId, userId, NoteSyncState::Event::deleted, values);
        if (state) NoteSyncState::markFlags(c, uniqueId, userId, NoteSyncState::statusFlag);
    });
    if (written && state) return true;
    LogUtils::e(QStringLiteral("未上传笔记删除失败 =======> ") + uniqueId);
    return false;
}

// The note never reached the server: it goes for good with its side rows,
// and no upload that is on its way may send it.
bool ContentListController::deleteLocalNote(const ContentBean& note) {
    const QString uniqueId = note.uniqueId.isEmpty() ? note.id : note.uniqueId;
    if (!Global::UnUpdateList.contains(uniqueId)) Global::UnUpdateList.append(uniqueId);
    DBManager& db = DBManager::instance();
    const bool deleted = db.outsideSql([&](db::Connection& c) {
        db.deleteWhere(c, DbTables::noteList, rowOf(note));
        for (const QString& table : {DbTables::blockTag, DbTables::noteFile, DbTables::noteQuote})
            db.deleteWhere(c, table, {{QStringLiteral("unique_id"), uniqueId}});
    });
    if (!deleted) {
        Global::UnUpdateList.removeAll(uniqueId);
        LogUtils::e(QStringLiteral("未上传笔记删除失败 =======> ") + uniqueId);
    }
    return deleted;
}

// ---- content ----------------------------------------------------------------

std::optional<QJsonArray> ContentListController::storedContent(const ContentBean& note) {
    const std::optional<ContentBean> stored =
        ShorthandActionHelper::instance().findNoteByUniqueId(note.uniqueId.isEmpty() ? note.id : note.uniqueId);
    if (!stored) return std::nullopt;
    return contentToJson(stored->content);
}

void ContentListController::audioAsr(ContentBean note) {
    if (note.attachment.isEmpty()) return;
    note.isTranslationText = TransTexting::transTexting;
    replaceListed(note);
    update({ContentController::rowKey(note)});
    const Media& file = note.attachment.first();
    // The transcript comes seconds later; the text it would replace is the
    // one stored when it was asked for.
    const std::optional<QJsonArray> asked = storedContent(note);
    AsrUtil::instance().start(file.id, file.path, AsrType::shortVoice, note.fileDuration, this,
               [this, note, asked](std::optional<QString> text) mutable {
                   if (auto listed = findListed(note)) note = *listed;
                   replaceListed(storedContent(note) == asked ? transcribed(note, text) : outrun(note));
                   update({ContentController::rowKey(note)});
               });
}

// The note's text changed while its transcript was on the way (edited here,
// or a polish or transcript of the other device pushed in): that change is
// the later one, so the transcript is dropped and the card shows the note's
// stored transcription state again.
ContentBean ContentListController::outrun(ContentBean note) {
    LogUtils::i(QStringLiteral("语音转文字结果晚于笔记的修改，已丢弃 =======> ") + noteKey(note));
    const std::optional<ContentBean> stored =
        ShorthandActionHelper::instance().findNoteByUniqueId(note.uniqueId.isEmpty() ? note.id : note.uniqueId);
    note.isTranslationText = stored ? stored->isTranslationText : TransTexting::unTransText;
    return note;
}

// The transcript's columns only: the listed copy may lag behind the row
// (its sync state above all). A transcript is a change of the note's text
// and goes out with its pending state; without one only the state of the
// transcription is stored, and nothing is sent.
ContentBean ContentListController::transcribed(ContentBean note, const std::optional<QString>& text) {
    if (!text) {
        note.isTranslationText = TransTexting::transTextFail;
        if (!DBActionHelper::updateByFields(DbTables::noteList, rowOf(note),
                                            NoteSyncState::rowColumns(note, {QStringLiteral("isTranslationText")})))
            LogUtils::e(QStringLiteral("语音转文字存储失败 =======> ") + noteKey(note));
        return note;
    }
    ContentItem item;
    item.insert = *text;
    note.content = {item};
    note.searchStr = note.voiceConvertText = *text;
    note.isTranslationText = TransTexting::transTextSuccess;
    uploadContentText(note, {}, false,
                      NoteSyncState::rowColumns(note, {QStringLiteral("content"), QStringLiteral("searchStr"),
                                                       QStringLiteral("voiceConvertText"),
                                                       QStringLiteral("isTranslationText")}));
    return note;
}

void ContentListController::uploadContentText(ContentBean note, Completion<> done, bool saveAttr,
                                              const QVariantMap& columns) {
    QJsonObject body{{QStringLiteral("attr"), saveAttr ? note.attr : QJsonObject()},
                     {QStringLiteral("content"), contentToJson(note.content)},
                     {QStringLiteral("create_time"), double(note.createTime.value_or(nowSeconds()))},
                     {QStringLiteral("type"), UICons::getBlockTypeInt(note.type)},
                     {QStringLiteral("unique_id"), note.uniqueId}};
    // A text sent without its quotes is taken as one that quotes nothing.
    const QJsonArray quotes = OfflineEdit::storedQuotes(note.uniqueId);
    if (!quotes.isEmpty()) body.insert(QStringLiteral("quotes"), quotes);
    const QString userId = UserInfoManager::getUserId();
    // The new text is stored already; until the server takes it, it is a
    // pending change of the note.
    if (!NoteSyncState::recordPartialEdit(note.uniqueId, userId, columns) && !columns.isEmpty())
        LogUtils::e(QStringLiteral("内容更新存储失败 =======> ") + noteKey(note));
    const SendRequestModel request =
        ScoketHepper::getSendRequestModel(QStringLiteral("update_content"), QStringLiteral("edit"), compact(body));
    m_channel->sendMessage(request, this, [this, note, done, userId](const SendResponseModel& reply) mutable {
        const bool accepted = reply.code.value_or(0) == 200;
        QVariantMap values;
        if (!accepted) {
            note.updateTime = Clock::instance().serviceSeconds();
            values.insert(QStringLiteral("update_time"), *note.updateTime);
        }
        const auto state = NoteSyncState::record(
            note.uniqueId, userId, accepted ? NoteSyncState::Event::accepted : NoteSyncState::Event::refused, values);
        if (!state) LogUtils::e(QStringLiteral("内容更新状态存储失败 =======> ") + noteKey(note));
        if (auto listed = findListed(note); listed && state) {
            listed->isUploadSuccess = state->upload;
            listed->noteStatus = state->pending;
            if (!accepted) listed->updateTime = note.updateTime;
            replaceListed(*listed);
        }
        if (!accepted) ToastExt::toast(kUpdateFailedText);
        if (done) done();
    });
}

std::optional<int> ContentListController::findClosestListAttributeIndex(const QList<ContentItem>& content, int index) {
    if (index < 0) return std::nullopt;
    for (int i = index; i < content.size(); ++i)
        if (isChecklistValue(content.at(i).attributes.list)) return i;
    return std::nullopt;
}

void ContentListController::checkedChange(int opIndex, const QString& value, ContentBean note, QWidget* context) {
    Q_UNUSED(context);
    if (!isOnline()) return ToastUtil::showWarning(kOfflineText);
    if (!isChecklistValue(value) || note.content.isEmpty()) return;
    const std::optional<int> closest = findClosestListAttributeIndex(note.content, opIndex);
    if (!closest) return;
    QList<ContentItem> content = note.content;
    ContentItem& at = content[opIndex];
    if (at.insert == QLatin1String("\n") && isChecklistValue(at.attributes.list)) {
        at.attributes.list = value;
    } else {
        ContentItem& op = content[*closest];
        if (onlyNewlines(op.insert) && op.insert.size() > 1) {
            // One op carries several checklist lines: only the first of them was ticked.
            ContentItem rest = op;
            rest.insert = op.insert.mid(1);
            op.insert = QStringLiteral("\n");
            op.attributes.list = value;
            content.insert(*closest + 1, rest);
        } else {
            op.attributes.list = value;
        }
    }
    note.content = content;
    note.updateTime = Clock::instance().serviceSeconds();
    // Stored before it is sent: a tick never lives only in the request.
    ContentBean stored = note;
    const QVariantMap full = stored.toDBJson();
    const QVariantMap values{{QStringLiteral("content"), full.value(QStringLiteral("content"))},
                             {QStringLiteral("searchStr"), full.value(QStringLiteral("searchStr"))},
                             {QStringLiteral("update_time"), full.value(QStringLiteral("update_time"))}};
    if (!DBActionHelper::updateByFields(DbTables::noteList, rowOf(note), values)) {
        LogUtils::e(QStringLiteral("勾选存储失败 =======> ") + noteKey(note));
        return ToastUtil::showWarning(kFailedText);
    }
    if (!note.parentId.isEmpty()) {
        // A follow-up record is drawn inside its parent's card.
        replaceListedRecord(note);
        rebuildPage();
    } else {
        replaceListed(note);
        update({ContentController::rowKey(note)});
    }
    uploadContentText(note);
}

// ---- copy -------------------------------------------------------------------

void ContentListController::copyOperation(const ContentBean& note, std::optional<CopyType> copyType,
                                          QWidget* context) {
    Q_UNUSED(context);
    if (copyType == CopyType::image) return copyImage(note);
    if (!copyType || selectedText.isEmpty()) {
        const QString text = getCopyValue(note.content);
        // A note of pictures alone has no text to copy: its picture goes when
        // one is ready, else the user hears that nothing was copied (an empty
        // clipboard reported as "复制成功" hid it).
        if (text.isEmpty()) return copyImage(note);
        return Utils::copyTextToClipboard(text);
    }
    // A selection is copied quietly: the user sees what was highlighted.
    QClipboard* board = clipboard();
    if (!board) {
        LogUtils::e(QStringLiteral("copyTextToClipboard=======>no clipboard"));
        return;
    }
    board->setText(selectedText);
    point(PointActionType::copyText);
}

void ContentListController::copyImage(const ContentBean& note) {
    // Only the image prepared for this very note's attachment is copied.
    bool ours = false;
    for (const Media& m : note.attachment) ours = ours || (!fileId.isEmpty() && m.id == fileId);
    const QImage image = ours ? QImage::fromData(imageBytes) : QImage();
    QClipboard* board = clipboard();
    if (image.isNull() || !board) {
        LogUtils::e(QStringLiteral("图片复制失败 =======> ") + (ours ? QStringLiteral("undecodable image")
                                                                : QStringLiteral("no prepared image of the note")));
        return ToastUtil::showError(kCopyFailedText);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto* mime = new QMimeData;
    mime->setImageData(image);
    mime->setData(QStringLiteral("image/png"), png);
    // The item is named: a file of that name beside the picture, so a paste
    // into a folder or a mail gets "block_collect.png" rather than a made-up name.
    const QString named = clipboardFile(png);
    if (!named.isEmpty()) mime->setUrls({QUrl::fromLocalFile(named)});
    board->setMimeData(mime);
    point(PointActionType::imageCopy);
    ToastUtil::showSuccess(kCopiedText);
}

QString ContentListController::cachedImageName(const QString& path, qint64 ms) {
    const QString base = path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    QString ext = dot < 0 ? QString() : base.mid(dot + 1);
    const bool plain = !ext.isEmpty() && ext.size() <= 8 &&
                       std::all_of(ext.begin(), ext.end(), [](QChar c) {
                           return c.unicode() < 128 && c.isLetterOrNumber();
                       });
    return QString::number(ms) + (plain ? QLatin1Char('.') + ext : QString());
}

void ContentListController::keepImage(int request, const QString& id, const QByteArray& bytes) {
    // A late answer for an image the user has since left is not taken.
    if (request != m_imageRequest || bytes.isEmpty()) return;
    imageBytes = bytes;
    fileId = id;
}

void ContentListController::imageCopy(const QString& path, const QString& id) {
    const int request = ++m_imageRequest;
    imageBytes.clear();
    fileId.clear();
    if (path.isEmpty()) return;
    if (QFileInfo(path).isFile()) return keepImage(request, id, Utils::getFileBytesData(path));

    const QString userId = UserInfoManager::getUserId();
    if (!id.isEmpty()) {
        const db::Rows cached = DBActionHelper::findOrcondition(
            DbTables::fileCache, {{QStringLiteral("fileId"), id}, {QStringLiteral("userId"), userId}});
        const QString cachedPath = cached.isEmpty() ? QString() : cached.first().value(QStringLiteral("path")).toString();
        if (!cachedPath.isEmpty() && QFileInfo(cachedPath).isFile())
            return keepImage(request, id, Utils::getFileBytesData(cachedPath));
    }
    SignedUrl::getOssUrl(path, this, [this, request, path, id](const QString& link) {
        if (link.isEmpty()) return;
        DioManager::getInstance().download(link, this, [this, request, path, id](std::optional<QByteArray> bytes) {
            if (!bytes || bytes->isEmpty()) return;
            keepImage(request, id, *bytes);
            cacheImage(path, id, *bytes);
        });
    });
}

void ContentListController::cacheImage(const QString& path, const QString& id, const QByteArray& bytes) {
    if (id.isEmpty()) return;
    const QString dir = Utils::getSaveDirPath(QStringLiteral("image"));
    const QString name = cachedImageName(path, DateFormatUtil::currentMs());
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString target = dir.isEmpty() ? QString()
                                         : AppPaths::uniqueFilePath(dir, dot < 0 ? name : name.left(dot),
                                                                    dot < 0 ? QString() : name.mid(dot + 1));
    const QString saved = target.isEmpty() ? QString()
                                           : Utils::saveFile(QFileInfo(target).fileName(), QStringLiteral("image"), bytes);
    if (saved.isEmpty()) return;
    // The table keeps one picture per user: the newest replaces the last.
    const QString userId = UserInfoManager::getUserId();
    DBManager& db = DBManager::instance();
    const bool stored = db.outsideSql([&](db::Connection& c) {
        db.deleteWhere(c, DbTables::fileCache, {{QStringLiteral("userId"), userId}});
        db.insertRow(c, DbTables::fileCache,
                     {{QStringLiteral("fileId"), id}, {QStringLiteral("path"), saved}, {QStringLiteral("userId"), userId}});
    });
    if (!stored) LogUtils::e(QStringLiteral("图片缓存存储失败 =======> ") + id);
}

// ---- a text saved as a new note ---------------------------------------------

void ContentListController::createNewNote(QWidget* context, const ContentBean& source, Completion<> done) {
    Q_UNUSED(context);
    std::optional<ContentBean> made = ModelCreator::createContentModel(QJsonArray());
    if (!made) {
        if (done) done();
        return;
    }
    ContentBean note = *made;
    if (note.userId.isEmpty()) note.userId = UserInfoManager::getUserId();
    note.searchStr = source.searchStr;
    note.content = source.content;
    NoteSyncState::apply(note, NoteSyncState::Event::created);

    const db::Rows quoteRows = ContentDataUtils::findQuoteData(source.uniqueId);
    QJsonArray quotes;
    for (const db::Row& q : quoteRows) quotes.append(QJsonObject::fromVariantMap(q));
    QStringList names;
    QJsonArray blockTags;
    for (const db::Row& link : ContentDataUtils::findTagData({0, 1}, source.uniqueId)) {
        const QString name = link.value(QStringLiteral("name")).toString();
        if (name.isEmpty() || names.contains(name)) continue;
        names << name;
        blockTags.append(QJsonObject{{QStringLiteral("action"), 1},
                                     {QStringLiteral("create_time"), double(nowSeconds())},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("unique_id"), note.uniqueId}});
    }
    note.tags = names;

    // The note, its quotes and its tag links are one unit: never a note
    // without its tags, nor tags of a note that is not there.
    DBManager& db = DBManager::instance();
    ContentBean row = note;
    const bool stored = db.outsideSql([&](db::Connection& c) {
        QuoteHelper::updateNoteQuote(c, note.uniqueId, quotes);
        for (const QString& name : names)
            db.insertRow(c, DbTables::blockTag, {{QStringLiteral("unique_id"), note.uniqueId},
                                                 {QStringLiteral("name"), name},
                                                 {QStringLiteral("userId"), note.userId},
                                                 {QStringLiteral("action"), int(ActionType::add)},
                                                 {QStringLiteral("status"), 0}});
        db.insertRow(c, DbTables::noteList, row.toDBJson());
    });
    if (!stored) {
        LogUtils::e(QStringLiteral("保存为笔记失败 =======> ") + note.uniqueId);
        ToastUtil::showWarning(kFailedText);
        if (done) done();
        return;
    }
    if (m_page && m_page->currentView.value() == ElementEvent::mainBtn) {
        m_page->prependListed(note);
        m_page->scrollToBottom();
        rebuildPage();
    }
    ToastUtil::showSuccess(kSavedText);

    UploadBlock block;
    block.uniqueId = noteKey(note);
    block.content = contentToJson(note.content);
    block.type = UICons::getBlockTypeInt(QStringLiteral("text"));
    block.status = 1;
    block.quotes = quotes;
    block.blockTags = blockTags;
    block.createTime = note.createTime.value_or(Clock::instance().serviceSeconds());
    block.isParse = IsParse::unParse;
    // Offline the note waits, stored as new, for the offline replay.
    if (!isOnline()) {
        if (done) done();
        return;
    }
    sendNewNote(note, NoteSyncState::tagChangesOf(block.blockTags), block.toJsonText(), std::move(done));
}

void ContentListController::sendNewNote(ContentBean note, const NoteSyncState::TagChanges& sentTags,
                                        const QString& blockJson, Completion<> done) {
    // One sender per note: the offline replay may be sending it already.
    if (!SendingNotes::tryBegin(note.uniqueId)) {
        if (done) done();
        return;
    }
    const QString userId = UserInfoManager::getUserId();
    NoteSyncState::record(note.uniqueId, userId, NoteSyncState::Event::sendStarted);
    const SendRequestModel request =
        ScoketHepper::getSendRequestModel(QStringLiteral("upload_block"), QStringLiteral("edit"), blockJson);
    m_channel->sendMessage(request, this, [this, note, sentTags, done, userId](const SendResponseModel& reply) mutable {
        SendingNotes::end(note.uniqueId);
        const bool accepted = reply.code.value_or(0) == 200;
        std::optional<NoteSyncState::Columns> state;
        const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
            state = NoteSyncState::record(c, note.uniqueId, userId,
                                          accepted ? NoteSyncState::Event::accepted : NoteSyncState::Event::refused);
            if (state && accepted) NoteSyncState::settleUploadedTags(c, note.uniqueId, userId, sentTags);
        });
        if (!stored) LogUtils::e(QStringLiteral("笔记同步状态存储失败 =======> ") + note.uniqueId);
        if (stored && state) {
            note.isUploadSuccess = state->upload;
            note.noteStatus = state->pending;
        }
        refreshContentList(note);
        update({ContentController::rowKey(note)});
        if (done) done();
    });
}

// The listed card shows the note's state as the reply left it (stored already).
void ContentListController::refreshContentList(ContentBean note) {
    if (auto listed = findListed(note)) {
        listed->isUploadSuccess = note.isUploadSuccess;
        listed->noteStatus = note.noteStatus;
        replaceListed(*listed);
    }
}
