/*
 * Takes a link extraction from the pasted text to the server's answer, and handles retrying,
 * cancelling and dismissing it. A new task passes the checks of extractVideo, becomes a note in
 * insertTextAndSave, and is stored and then sent by executeParseTask. Which tasks are running is
 * held in the isParse column of the stored notes, not in a member, so the limit and the duplicate
 * check read the database. Replies arrive later in lambdas that carry their own copies of the note
 * and the toast owner.
 */
#include "extraction/get_video_voice_helper.h"

#include "config/model_creator.h"
#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/shorthand_action_helper.h"
#include "extraction/extraction_internal.h"
#include "extraction/extraction_rules.h"
#include "extraction/parse_task.h"
#include "offline/note_sync_state.h"
#include "socket/request_ids.h"
#include "socket/scoket_hepper.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"

#include <QJsonDocument>

using namespace ExtractionInternal;

namespace {

bool isOnline() { return ConnectivityManager::getInstance().isConnect(); }

// Answers the words of the first link item, not its link attribute; "" when the note has none, and
// a retry then sends an empty address.
QString firstLink(const QList<ContentItem>& content) {
    for (const ContentItem& item : content)
        if (item.attributes.typeOr() == ElementType::link) return item.insert;
    return QString();
}

}  // namespace

GetVideoVoiceHelper::GetVideoVoiceHelper(ExtractionSend send, std::unique_ptr<ExtractionPage> page, QObject* parent)
    : QObject(parent), m_send(std::move(send)), m_page(std::move(page)) {}

GetVideoVoiceHelper::~GetVideoVoiceHelper() = default;

ExtractionSend GetVideoVoiceHelper::sendOver(SocketManagerUtil& channel) {
    // With the channel gone, the weak pointer turns a request into a not-connected reply, so the
    // caller still gets its callback.
    QPointer<SocketManagerUtil> guard(&channel);
    return [guard](const SendRequestModel& request, QObject* context, SocketManagerUtil::Callback callback) {
        if (!guard) return callback(SendResponseModel::socketNotConnect(request));
        guard->sendMessage(request, context, std::move(callback));
    };
}

void GetVideoVoiceHelper::send(const QString& event, const QJsonObject& payload, SocketManagerUtil::Callback callback,
                               const QString& idPrefix) {
    const QString json = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    const SendRequestModel request = idPrefix.isEmpty()
                                         ? SendRequestModel(event + QString::number(RequestIds::nextMicros()), event, json)
                                         : ScoketHepper::getSendRequestModel(event, idPrefix, json);
    // Event and id only: the request carries the note's text.
    LogUtils::i(QStringLiteral("socket send： event=%1 id=%2").arg(event, request.requestId));
    // This reply runs before send returns, so a caller must have written whatever its reply
    // handler changes before it calls send.
    if (!m_send) return callback(SendResponseModel::socketNotConnect(request));
    // Passing this as the context ties the callback to the helper's life; the reply lambdas
    // capture this and rely on it.
    m_send(request, this, std::move(callback));
}

void GetVideoVoiceHelper::showNewest(const ContentBean& note) {
    if (m_page) m_page->showNewest(note);
}

void GetVideoVoiceHelper::replaceListed(const ContentBean& note) {
    if (m_page) m_page->replace(note);
}

// The caller sets the same values in the note beforehand: values reaches only the row and note
// only the page, and neither is copied into the other. The page takes the note even when the write
// failed.
bool GetVideoVoiceHelper::storeFields(const ContentBean& note, const QVariantMap& values) {
    const bool stored = DBActionHelper::updateByFields(DbTables::noteList, ownRow(note), values);
    if (!stored) LogUtils::e(QStringLiteral("提取笔记状态存储失败 =======> ") + note.uniqueId);
    replaceListed(note);
    return stored;
}

// ---- starting a task -------------------------------------------------------------------

void GetVideoVoiceHelper::extractVideo(const QString& text, QObject* page, QObject* dialog, Observable<bool>& isLoading,
                                       Completion<bool> resultCallback) {
    isLoading.set(true);
    const ToastOwner owner(dialog, page);
    // The callback can only be tied to a dialog that was given; without one it is passed on
    // unguarded.
    Completion<bool> done = dialog && resultCallback ? guarded<bool>(dialog, std::move(resultCallback))
                                                     : std::move(resultCallback);
    const auto refuse = [&](const QString& why) {
        owner.error(why);
        if (done) done(false);
    };
    // The first check that applies decides the message: with three tasks running and no network,
    // the user reads only the limit text.
    if (loadingNum()) return refuse(kLimitText);
    if (!isOnline()) return refuse(kOfflineText);
    if (checkIsParse(text)) return refuse(kSameText);
    const QJsonObject attributes{{QStringLiteral("type"), QStringLiteral("text")}};
    const QJsonArray ops{QJsonObject{{QStringLiteral("insert"), text}, {QStringLiteral("attributes"), attributes}}};
    insertTextAndSave(ops, dialog, std::move(done), page);
}

bool GetVideoVoiceHelper::loadingNum() {
    // Two running notes still let a third start; with three stored as running the answer is true.
    return DBActionHelper::getCountByInfo({{QStringLiteral("isParse"), int(IsParse::parse)}}) >= kMaxRunning;
}

bool GetVideoVoiceHelper::checkIsParse(const QString& text) {
    const QString link = ExtractionRules::linkOf(text);
    // A text without a link matches nothing; an empty item is no duplicate.
    if (link.isEmpty()) return false;
    // linkOf gives the last link of the text, so of two pasted links only the second is looked
    // for. The comparison is exact, letter case included.
    for (const db::Row& row : ShorthandActionHelper::instance().query({{QStringLiteral("isParse"), int(IsParse::parse)}})) {
        for (const ContentItem& item : ContentBean::fromJson(row).content)
            if (item.insert == link) return true;
    }
    return false;
}

void GetVideoVoiceHelper::insertTextAndSave(const QJsonArray& ops, QObject* context, Completion<bool> resultCallback,
                                            QObject* fallback) {
    QString error;
    std::optional<ContentBean> note =
        ModelCreator::createContentModel(ops, ExtractionRules::patternsVideo(), QStringLiteral("text"), &error);
    if (!note) {
        LogUtils::e(QStringLiteral("提取内容无法读取 =======> ") + error);
        ToastOwner(context, fallback).error(kParseFailText);
        if (resultCallback) resultCallback(false);
        return;
    }
    NoteSyncState::apply(*note, NoteSyncState::Event::created);
    // Set before the note is inserted, so that its row counts in loadingNum and checkIsParse while
    // the reply is still out.
    note->isParse = IsParse::parse;
    executeParseTask(*note, context, std::move(resultCallback), fallback);
}

void GetVideoVoiceHelper::executeParseTask(ContentBean note, QObject* context, Completion<bool> resultCallback,
                                           QObject* fallback) {
    const ToastOwner owner(context, fallback);
    // The server makes the note with its task: the note's first upload is
    // on its way from here, and a quit before the reply leaves it to the
    // recovery at the next start.
    NoteSyncState::apply(note, NoteSyncState::Event::sendStarted);
    if (!DBActionHelper::insert(DbTables::noteList, note.toDBJson())) {
        // A task of a note this client does not hold would be lost with its result.
        LogUtils::e(QStringLiteral("提取笔记存储失败 =======> ") + note.uniqueId);
        owner.error(kStoreFailText);
        if (resultCallback) resultCallback(false);
        return;
    }
    // The handler outlives this call, so it holds the note and the owner by value; the owner's
    // weak pointers decide at the time of the reply where a toast goes.
    send(QStringLiteral("parse_task"), ParseTask{note.uniqueId, note.content}.toJson(),
         [this, note, owner, done = std::move(resultCallback)](const SendResponseModel& reply) mutable {
             // A reply without a code counts as 0 and is handled as a refusal.
             if (reply.code.value_or(0) != 200) {
                 // The server has no task: nothing of the note is kept.
                 if (!DBActionHelper::deleteRows(DbTables::noteList, ownRow(note)))
                     LogUtils::e(QStringLiteral("提取笔记删除失败 =======> ") + note.uniqueId);
                 // The callback runs before the toast: if it destroys the dialog, the owner
                 // already answers with the fallback when the error is shown.
                 if (done) done(false);
                 owner.error(reply.message.isEmpty() ? kParseFailText : reply.message);
                 return;
             }
             if (done) done(true);
             // The page hears of the note only now, although its row has existed since before the
             // request.
             showNewest(note);
         });
}

// ---- retry, cancel and dismissal -----------------------------------------------------------

void GetVideoVoiceHelper::reParseTask(ContentBean note, QObject* context) {
    // Asked before the note is marked as running, or it would count itself: with two others
    // running, its own row would make three and stop the retry.
    if (loadingNum()) return;
    const ToastOwner owner(context);
    if (!isOnline()) return owner.error(kOfflineText);
    const QString url = firstLink(note.content);
    note.isParse = IsParse::parse;
    // Written before the request, because the reply may come while send is still running; a later
    // write would put a refused note back to running.
    storeFields(note, {{QStringLiteral("isParse"), int(IsParse::parse)}});
    send(QStringLiteral("retry_parse"), ReParseTask{note.uniqueId, url}.toJson(),
         [this, note, owner](const SendResponseModel& reply) mutable {
             if (reply.code.value_or(0) == 200) {
                 // A result in the reply is applied now; none leaves the note waiting for its push.
                 const QJsonObject result = QJsonDocument::fromJson(reply.content.toUtf8()).object();
                 // Content that is not a JSON object also comes out empty here.
                 if (result.isEmpty()) return;
                 // syncParse has already stored the note and sent its text, so only the list is
                 // left to update; when it answers none, the listed note stays as it is.
                 if (const std::optional<ContentBean> applied = syncParse(result, Clock::instance().nowSeconds()))
                     replaceListed(*applied);
                 return;
             }
             owner.error(kRetryFailText);
             // Refused: the note no longer counts as running.
             note.isParse = IsParse::parseFail;
             storeFields(note, {{QStringLiteral("isParse"), int(IsParse::parseFail)}});
         });
}

void GetVideoVoiceHelper::cancelParseTask(ContentBean note, QObject* context) {
    const ToastOwner owner(context);
    send(QStringLiteral("cancel_parse"), CancelParseTask{note.uniqueId}.toJson(),
         [this, note, owner](const SendResponseModel& reply) mutable {
             // Nothing has been written up to here, so after a refused cancel the note is still
             // running and still takes a place under the limit.
             if (reply.code.value_or(0) != 200) return owner.error(kCancelFailText);
             owner.success(kCancelledText);
             note.isParse = IsParse::cancelParse;
             // The server keeps the note as it was pasted: the upload its task
             // made is done, and a change made here meanwhile still waits.
             const std::optional<NoteSyncState::Columns> state = NoteSyncState::record(
                 note.uniqueId, userId(), NoteSyncState::Event::accepted,
                 {{QStringLiteral("isParse"), int(IsParse::cancelParse)}});
             // The captured note dates from before the request, so it takes over the sync columns
             // that record answers before it is listed.
             if (state) {
                 note.isUploadSuccess = state->upload;
                 note.noteStatus = state->pending;
             }
             replaceListed(note);
         });
}

void GetVideoVoiceHelper::dismissStrip(ContentBean note) {
    // Only the strip's flag changes; isParse keeps telling how the extraction ended.
    note.isShowParseFail = 0;
    storeFields(note, {{QStringLiteral("isShowParseFail"), 0}});
}

// ---- shared by both halves ---------------------------------------------------------------

namespace ExtractionInternal {

QString userId() { return UserInfoManager::getUserId(); }

QVariantMap ownRow(const ContentBean& note) {
    // A note without an id is found by its unique id, the same value syncParse looks up in the id
    // column: an empty id with unique id "n1" gives the condition id = "n1". The user is read anew
    // at each call.
    return {{QStringLiteral("id"), note.id.isEmpty() ? note.uniqueId : note.id}, {QStringLiteral("userId"), userId()}};
}

void ToastOwner::error(const QString& text) const {
    // object() is null both when no owner was given and when the given ones are gone; m_given
    // tells the two apart, and only the first case takes the branch without an owner.
    if (m_given) ToastUtil::showErrorToast(object(), text);
    else ToastUtil::showError(text);
}

void ToastOwner::success(const QString& text) const {
    if (m_given) ToastUtil::showSuccessToast(object(), text);
    else ToastUtil::showSuccess(text);
}

}  // namespace ExtractionInternal
