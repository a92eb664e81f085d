#include "offline/offline_data.h"

#include "config/global.h"
#include "config/model_creator.h"
#include "config/user_info_manager.h"
#include "constants/ui_cons.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/utils_db.h"
#include "offline/note_sync_state.h"
#include "offline/offline_edit.h"
#include "offline/sending_notes.h"
#include "oss/upload_oss_helper.h"
#include "oss/upload_path_guard.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/server_time.h"

#include <QJsonDocument>
#include <memory>

namespace {
qint64 nowSeconds() { return Clock::instance().nowSeconds(); }

QVariantMap noteKey(const QString& uniqueId) {
    return {{QStringLiteral("unique_id"), uniqueId}, {QStringLiteral("userId"), UserInfoManager::getUserId()}};
}

// What the log keeps of a replayed request: its event, request id, note and
// size. The text, tags and file addresses are the user's and stay out.
QString sentSummary(const QString& uniqueId, const SendRequestModel& request) {
    return QStringLiteral("%1 %2 note %3, %4 bytes")
        .arg(request.event, request.requestId, uniqueId)
        .arg(request.request.toUtf8().size());
}

QJsonObject updateMedia(const Media& media) {
    UpdateMedia u = ModelCreator::CreateUpMedia(media);
    u.action = 1;
    u.createTime = nowSeconds();
    return u.toJson();
}

// A failed video note waits for the retry button of its card; it is not
// picked up by the replay while its file is still local.
bool isFailedVideo(const ContentBean& note) {
    return note.type == QLatin1String("video") && note.isUploadSuccess == UploadStatusType::uploadFail;
}

// A file row lacks some of what the note's own list knows (size, name, duration).
void completeFromNote(Media& file, const ContentBean& note) {
    for (const Media& known : note.attachment) {
        if (known.id != file.id) continue;
        if (file.size == 0) file.size = known.size;
        if (file.name.isEmpty()) file.name = known.name;
        if (!file.duration) file.duration = known.duration;
    }
}

bool needsUpload(const Media& m) { return !m.url.isEmpty() && !m.url.contains(QLatin1String("http")); }

bool isVoice(const QString& type) { return type == QLatin1String("voice"); }

// The kind the upload token is asked for: the recording's own mime for a
// voice note, as its first send asks, the picture kind for every other file.
QString uploadMime(const QString& noteType) {
    return isVoice(noteType) ? QStringLiteral("audio/x-wav") : QStringLiteral("image");
}

// A file change of an edit as it goes out: its own pending action.
QJsonObject changeForm(const Media& media) {
    UpdateMedia u = ModelCreator::CreateUpMedia(media);
    u.createTime = nowSeconds();
    return u.toJson();
}
}  // namespace

OfflineData& OfflineData::instance() {
    static OfflineData* data = new OfflineData(SocketManagerUtil::instance());
    return *data;
}

OfflineData::OfflineData(SocketManagerUtil& channel, QObject* parent) : QObject(parent), m_channel(channel) {}

QString OfflineData::progressEvent(const QString& uniqueId) { return uniqueId + QStringLiteral("_upload_progress_id"); }

QList<ContentBean> OfflineData::findNoteData(bool mayHaveLanded) {
    const db::Rows rows = DBManager::instance().selectSql(
        QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? AND ") + NoteSyncState::awaitsUploadSql(),
        {UserInfoManager::getUserId()});
    QList<ContentBean> notes;
    for (const db::Row& row : rows) {
        ContentBean note = ContentBean::fromJson(row);
        if (mayHaveLanded || NoteSyncState::neverSent(note)) notes.append(std::move(note));
    }
    return notes;
}

QJsonArray OfflineData::getTagList(const QString& uniqueId) {
    QVariantMap conditions = noteKey(uniqueId);
    conditions.insert(QStringLiteral("action"), QVariantList{1, 2});
    QJsonArray tags;
    for (const db::Row& row : DBActionHelper::findOrcondition(DbTables::blockTag, conditions)) {
        const QVariant created = row.value(QStringLiteral("create_time"));
        // QJsonObject keeps its keys sorted, as the payload needs.
        tags.append(QJsonObject{{"action", QJsonValue::fromVariant(row.value(QStringLiteral("action")))},
                                {"create_time", created.isNull() || created.toString().isEmpty()
                                                    ? QJsonValue(double(nowSeconds()))
                                                    : QJsonValue::fromVariant(created)},
                                {"name", row.value(QStringLiteral("name")).toString()},
                                {"unique_id", uniqueId},
                                {"userId", row.value(QStringLiteral("userId")).toString()}});
    }
    return tags;
}

QList<Media> OfflineData::getImageLsit(const QString& uniqueId) {
    QVariantMap conditions = noteKey(uniqueId);
    conditions.insert(QStringLiteral("action"), QVariantList{1, 2});
    QList<Media> files;
    for (db::Row row : DBActionHelper::findOrcondition(DbTables::noteFile, conditions)) {
        // The row's own number is not the file id; that comes from "file_id".
        row.remove(QStringLiteral("id"));
        files.append(Media::fromJson(row));
    }
    return files;
}

QJsonArray OfflineData::findQuoteData(const QString& uniqueId) {
    QJsonArray quotes;
    for (const db::Row& row : DBActionHelper::findOrcondition(DbTables::noteQuote, noteKey(uniqueId))) {
        quotes.append(QJsonObject::fromVariantMap(row));
    }
    return quotes;
}

namespace {
struct ReplayRun {
    QList<ContentBean> notes;
    qsizetype next = 0;
    Completion<> done;
};

// Sends the notes one after the other. A note that is done at once (left out,
// or sent without uploads) continues the loop here rather than recursing, so
// a long backlog cannot exhaust the stack.
void replayFrom(OfflineData* self, const std::shared_ptr<ReplayRun>& run) {
    while (run->next < run->notes.size()) {
        const qsizetype index = run->next++;
        const ContentBean& note = run->notes.at(index);
        if (Global::UnUpdateList.contains(note.uniqueId)) continue;
        enum { inside, doneInside, waiting };
        auto state = std::make_shared<int>(inside);
        auto sent = [self, run, state] {
            if (*state == inside) *state = doneInside;
            else replayFrom(self, run);
        };
        if (note.noteStatus == BlockActiveType::edit)
            self->executeEditUpload(note, int(index), sent);
        else
            self->executeNewUpload(note, int(index), sent);
        if (*state == doneInside) continue;
        *state = waiting;
        return;
    }
    if (run->done) run->done();
}

// What a note that does not go out this run does: it is no longer being
// sent, why is logged, and the run goes on.
std::function<void(const QString&)> leaver(const QString& uniqueId, std::function<void()> sent, const QString& heading,
                                          std::shared_ptr<bool> started) {
    return [uniqueId, sent = std::move(sent), heading, started](const QString& why) {
        SendingNotes::end(uniqueId);
        // Claimed and not sent: it waits for the next run.
        if (*started) NoteSyncState::record(uniqueId, UserInfoManager::getUserId(), NoteSyncState::Event::refused);
        LogUtils::e(heading + QStringLiteral(" =======> ") + uniqueId + QLatin1Char(' ') + why);
        sent();
    };
}
}  // namespace

namespace {
// An accepted answer whose state could not be stored: the row waits as if
// half-sent, and the replay on this connection is asked for, since nothing
// else sends it before the next connection.
void leftFailedUnstored(const QString& uniqueId, const QString& userId) {
    NoteSyncState::record(uniqueId, userId, NoteSyncState::Event::foundUploading);
    EventBus::instance().emit(NoteSyncState::sendRefusedEvent(), uniqueId);
}
}  // namespace

void OfflineData::uploadNewData(QObject* context, Completion<> done, bool pulled) {
    // Rows a quit left half-sent are sent again by this run.
    NoteSyncState::recoverInterrupted(UserInfoManager::getUserId());
    auto run = std::make_shared<ReplayRun>();
    // New notes first, then the edits the server has not taken.
    run->notes = findNoteData(pulled) + OfflineEdit::findEditData();
    // An empty completion stays empty: guarded would call it.
    run->done = context && done ? guarded<>(context, std::move(done)) : std::move(done);
    LogUtils::d(QStringLiteral("获取数据的长 ：") + QString::number(run->notes.size()));
    replayFrom(this, run);
}

void OfflineData::executeNewUpload(const ContentBean& listed, int index, std::function<void()> sent) {
    const QString uniqueId = listed.uniqueId;
    if (!SendingNotes::tryBegin(uniqueId)) {
        sent();
        return;
    }
    auto started = std::make_shared<bool>(false);
    const auto leaveOut = leaver(uniqueId, sent, QStringLiteral("离线数据未发送"), started);
    // The run read its notes when it started, and this one waited behind the
    // earlier notes' uploads: it goes as it is now (a star or to-do set
    // meanwhile is in it), and not at all once it is gone or no longer new.
    const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, noteKey(uniqueId));
    if (rows.isEmpty()) return leaveOut(QStringLiteral("gone"));
    const ContentBean note = ContentBean::fromJson(rows.first());
    if (!NoteSyncState::awaitsUpload(note)) return leaveOut(QStringLiteral("no longer pending"));

    QJsonArray attachments;
    QList<Media> toUpload;
    QList<Media> sentFiles;  // every file that goes with the note, for the reply
    if (!note.attachment.isEmpty()) {
        // The file rows say what is pending; a note whose rows are missing
        // falls back to its own list rather than going out without files.
        QList<Media> files = getImageLsit(uniqueId);
        if (files.isEmpty()) files = note.attachment;
        for (Media m : files) {
            completeFromNote(m, note);
            if (!needsUpload(m)) {
                attachments.append(updateMedia(m));
                sentFiles.append(m);
                continue;
            }
            if (isFailedVideo(note)) return leaveOut(QStringLiteral("failed video waits for its retry"));
            if (!UploadPathGuard::isAllowed(m.path)) return leaveOut(QStringLiteral("file outside the data folders"));
            m.action = 1;
            m.createTime = QString::number(nowSeconds());
            toUpload.append(m);
        }
    }
    // From here on a change made to the note is not in what goes out.
    if (!NoteSyncState::record(uniqueId, UserInfoManager::getUserId(), NoteSyncState::Event::sendStarted))
        return leaveOut(QStringLiteral("gone"));
    *started = true;
    if (toUpload.isEmpty()) {
        sendPrepared(note, attachments, sentFiles, index);
        sent();
        return;
    }
    uploadStored(toUpload, note, leaveOut, [=, this](const QList<Media>& uploaded) mutable {
        for (const Media& m : uploaded) attachments.append(updateMedia(m));
        sendPrepared(note, attachments, sentFiles + uploaded, index);
        sent();
    });
}

void OfflineData::sendPrepared(const ContentBean& note, QJsonArray attachments, const QList<Media>& sentFiles,
                               int index) {
    UploadBlock payload;
    payload.uniqueId = note.uniqueId;
    payload.parentId = note.parentId;
    for (const ContentItem& item : note.content) payload.content.append(item.toJson());
    payload.type = UICons::getBlockTypeInt(note.type);
    payload.createTime = note.createTime.value_or(0);
    payload.status = note.status.value_or(1);
    payload.isCollect = note.isCollect.value_or(0);
    payload.isTodo = note.isTodo.value_or(0);
    payload.isParse = note.isParse;
    payload.attachment = attachments;
    payload.blockTags = getTagList(note.uniqueId);
    payload.quotes = findQuoteData(note.uniqueId);
    executeAddWs(sentFiles, note, payload, index);
}

void OfflineData::upLoadFile(const QList<Media>& files, const QString& uniqueId, const QString& type,
                             std::optional<qint64> duration, Completion<std::optional<QList<Media>>> done) {
    if (files.isEmpty()) {
        postToLoop(this, [done] { done(std::nullopt); });
        return;
    }
    UploadOSSHelper::Options options;
    options.uniqueId = uniqueId;
    options.voiceTime = duration;
    const QString event = progressEvent(uniqueId);
    options.flieUploadProgress = [event](double fraction) { EventBus::instance().emit(event, fraction); };
    UploadOSSHelper::getOssPaths(
        files, uploadMime(type), this,
        [event, done](std::optional<QList<Media>> uploaded) {
            if (!uploaded) EventBus::instance().off(event);
            done(uploaded);
        },
        options);
}

void OfflineData::executeAddWs(const QList<Media>& sentFiles, const ContentBean& note, const UploadBlock& payload,
                               int index) {
    const SendRequestModel request =
        ScoketHepper::getSendRequestModel(QStringLiteral("upload_block"), QStringLiteral("edit"), payload.toJsonText(), index);
    LogUtils::i(QStringLiteral(" =====离线数据发送> ") + sentSummary(note.uniqueId, request));
    const QString uniqueId = note.uniqueId;
    const NoteSyncState::TagChanges sentTags = NoteSyncState::tagChangesOf(payload.blockTags);
    m_channel.sendMessage(request, this, [this, sentFiles, uniqueId, sentTags](const SendResponseModel& reply) {
        onReply(sentFiles, uniqueId, sentTags, reply);
    });
}

void OfflineData::onReply(const QList<Media>& sentFiles, const QString& uniqueId,
                          const NoteSyncState::TagChanges& sentTags, const SendResponseModel& reply) {
    SendingNotes::end(uniqueId);
    const int code = reply.code.value_or(0);
    const QString userId = UserInfoManager::getUserId();

    const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, noteKey(uniqueId));
    if (rows.isEmpty()) return;  // deleted for good meanwhile
    // Only the fields the send decides are written, so an edit made while the
    // request was out survives (and stays pending: see NoteSyncState).
    if (code != 200) {
        // 423: the service left the note as it was, so it is as if never
        // sent (waiting, its own time); any other answer marks it failed.
        QVariantMap values;
        if (code != 423) values.insert(QStringLiteral("update_time"), 0);
        const auto event = code == 423 ? NoteSyncState::Event::untouched : NoteSyncState::Event::refused;
        if (!NoteSyncState::record(uniqueId, userId, event, values))
            LogUtils::e(QStringLiteral("离线数据状态存储失败 =======> ") + uniqueId);
        return;
    }
    // The service's stamp of the note it took (see OfflineEdit::replyTime).
    QVariantMap values{{QStringLiteral("update_time"), OfflineEdit::replyTime(reply)}};
    if (!sentFiles.isEmpty()) {
        ContentBean stored = ContentBean::fromJson(rows.first());
        for (Media& m : stored.attachment) {
            for (const Media& up : sentFiles) {
                if (up.id != m.id) continue;
                m = up;
                m.action = 0;
            }
        }
        values.insert(QStringLiteral("attachment"), stored.toDBJson().value(QStringLiteral("attachment")));
    }
    // The note's row and its file rows are one unit, and the page refreshes
    // the note only for a state the database holds. Rolled back, the note
    // stays pending and the next replay sends it again (the server takes a
    // note it already has as the same note).
    DBManager& manager = DBManager::instance();
    const bool stored = manager.outsideSql([&](db::Connection& connection) {
        const auto state = NoteSyncState::record(connection, uniqueId, userId, NoteSyncState::Event::accepted, values);
        // The upload carried the flags; changed since, they go with the edit.
        if (state && NoteSyncState::phaseOf(*state) == NoteSyncState::Phase::inStep)
            NoteSyncState::settleFlags(connection, uniqueId, userId, 7);
        Utils::updataFileNoteStatus(connection, uniqueId, sentFiles, {QStringLiteral("action")}, true);
        // The service holds the note now, with the tags the upload carried.
        NoteSyncState::settleUploadedTags(connection, uniqueId, userId, sentTags);
    });
    if (!stored) {
        // Not sent, as far as the row knows: it waits for the next run.
        leftFailedUnstored(uniqueId, userId);
        LogUtils::e(QStringLiteral("离线数据状态存储失败 =======> ") + uniqueId);
        return;
    }
    EventBus::instance().emit(QStringLiteral("offdataUpdataSuccess"), uniqueId);
}

// ---- a failed edit of a note the server holds ---------------------------------------

void OfflineData::executeEditUpload(const ContentBean& listed, int index, std::function<void()> sent,
                                    std::function<void(int)> answered) {
    const QString uniqueId = listed.uniqueId;
    if (!answered) answered = [](int) {};
    if (!SendingNotes::tryBegin(uniqueId)) {
        sent();
        answered(0);
        return;
    }
    auto started = std::make_shared<bool>(false);
    const auto leaveOut = leaver(uniqueId, [sent, answered] {
        sent();
        answered(0);
    }, QStringLiteral("离线编辑未发送"), started);
    // The run read its notes when it started; the note goes as it is now.
    db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, noteKey(uniqueId));
    if (rows.isEmpty()) return leaveOut(QStringLiteral("gone"));
    const ContentBean note = ContentBean::fromJson(rows.first());
    if (!NoteSyncState::awaitsEdit(note)) return leaveOut(QStringLiteral("no longer pending"));
    // Only the file rows with a pending action are changes of the edit; a
    // note without any sends its text and tags alone.
    QList<Media> changes;
    QList<Media> toUpload;
    for (Media m : getImageLsit(uniqueId)) {
        completeFromNote(m, note);
        if (m.action.value_or(0) == 1 && needsUpload(m)) {
            if (!UploadPathGuard::isAllowed(m.path)) return leaveOut(QStringLiteral("file outside the data folders"));
            toUpload.append(m);
        } else {
            changes.append(m);
        }
    }
    if (!NoteSyncState::record(uniqueId, UserInfoManager::getUserId(), NoteSyncState::Event::sendStarted))
        return leaveOut(QStringLiteral("gone"));
    *started = true;
    const QString sentAs = storedFingerprint(uniqueId);
    if (toUpload.isEmpty()) {
        sendEdit(note, changes, index, sentAs, answered);
        sent();
        return;
    }
    uploadStored(toUpload, note, leaveOut, [=, this](const QList<Media>& uploaded) {
        // Saved again during the upload: the text read before it is old, and
        // the newer save sends its own.
        if (storedFingerprint(uniqueId) != sentAs) return leaveOut(QStringLiteral("saved again meanwhile"));
        sendEdit(note, changes + uploaded, index, sentAs, answered);
        sent();
    });
}

namespace {
// A note of the user the service holds in an older form: its edit waits for
// a replay (but the service said it holds no such note), or is on its way in
// a send other than the caller's own.
bool editsUnsettled(const QSet<QString>& notHeld, const QSet<QString>& ownSends) {
    const QString userId = UserInfoManager::getUserId();
    const QString select = QStringLiteral("SELECT unique_id FROM TABLE_NOTE_LIST WHERE userId = ? AND ");
    auto anyBut = [&](const QString& condition, const QSet<QString>& excused) {
        for (const db::Row& row : DBManager::instance().selectSql(select + condition, {userId}))
            if (!excused.contains(row.value(QStringLiteral("unique_id")).toString())) return true;
        return false;
    };
    return anyBut(NoteSyncState::awaitsEditSql(), notHeld) || anyBut(NoteSyncState::sendingEditSql(), ownSends);
}

// The notes whose edit another sender has on its way now.
QSet<QString> othersInFlight(const QSet<QString>& ownSends) {
    QSet<QString> ids;
    const db::Rows rows = DBManager::instance().selectSql(
        QStringLiteral("SELECT unique_id FROM TABLE_NOTE_LIST WHERE userId = ? AND ") + NoteSyncState::sendingEditSql(),
        {UserInfoManager::getUserId()});
    for (const db::Row& row : rows) {
        const QString id = row.value(QStringLiteral("unique_id")).toString();
        if (!ownSends.contains(id) && SendingNotes::contains(id)) ids.insert(id);
    }
    return ids;
}

struct EditRound {
    qsizetype left = 0;
    QSet<QString> notHeld;  // answered that the service holds no such note
};
}  // namespace

void OfflineData::sendPendingEdits(const QSet<QString>& ownSends, QObject* context, Completion<bool> settled) {
    auto done = guarded<bool>(context, std::move(settled));
    const QList<ContentBean> notes = OfflineEdit::findEditData();
    auto round = std::make_shared<EditRound>();
    round->left = notes.size();
    auto decide = [this, round, done, ownSends, guard = QPointer<QObject>(context)] {
        // Another sender's edit still on its way is waited for, and what
        // it left pending is sent again.
        const QSet<QString> others = othersInFlight(ownSends);
        if (!others.isEmpty() && guard) {
            return SendingNotes::whenNoneOf(others, guard, [this, ownSends, guard, done] {
                sendPendingEdits(ownSends, guard, done);
            });
        }
        done(!editsUnsettled(round->notHeld, ownSends));
    };
    if (notes.isEmpty()) return decide();
    for (const ContentBean& note : notes) {
        auto answered = [round, decide, id = note.uniqueId](int code) {
            if (code == kNoSuchNote) round->notHeld.insert(id);
            if (--round->left == 0) decide();
        };
        // As in the replay: a note open in the editor is not sent under it.
        if (Global::UnUpdateList.contains(note.uniqueId)) answered(0);
        else executeEditUpload(note, 0, [] {}, answered);
    }
}

void OfflineData::uploadStored(const QList<Media>& files, const ContentBean& note,
                               std::function<void(const QString&)> leaveOut, std::function<void(const QList<Media>&)> then) {
    upLoadFile(files, note.uniqueId, note.type, note.fileDuration,
               [uniqueId = note.uniqueId, leaveOut, then](std::optional<QList<Media>> uploaded) {
                   if (!uploaded) return leaveOut(QStringLiteral("file upload failed"));
                   // Sent with addresses its file rows do not hold, the note's files
                   // would look local for good once the server accepted it.
                   if (!Utils::updataFileNoteStatus(uniqueId, *uploaded, {QStringLiteral("path"), QStringLiteral("url")}))
                       return leaveOut(QStringLiteral("the uploaded files could not be stored"));
                   then(*uploaded);
               });
}

QString OfflineData::storedFingerprint(const QString& uniqueId) {
    const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, noteKey(uniqueId));
    return rows.isEmpty() ? QString() : OfflineEdit::fingerprint(rows.first());
}

void OfflineData::sendEdit(const ContentBean& note, const QList<Media>& changes, int index, const QString& sentAs,
                           std::function<void(int)> answered) {
    QJsonArray forms;
    for (const Media& m : changes) forms.append(changeForm(m));
    // "update_block" with the changed files only, and without the flags:
    // the service would take the row's flags over the other device's newer
    // ones, which no peer takes from an edit's push. A star, to-do or move
    // to the bin still to send goes by its own request once this one is
    // answered (see sendPendingFlags).
    const QJsonObject body = OfflineEdit::payload(note, forms, true, false);
    const SendRequestModel request = ScoketHepper::getSendRequestModel(
        QStringLiteral("update_block"), QStringLiteral("edit"),
        QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)), index);
    LogUtils::i(QStringLiteral(" =====离线编辑发送> ") + sentSummary(note.uniqueId, request));
    const QString uniqueId = note.uniqueId;
    m_channel.sendMessage(request, this, [this, changes, uniqueId, sentAs, answered](const SendResponseModel& reply) {
        onEditReply(changes, uniqueId, sentAs, reply);
        answered(reply.code.value_or(0));
    });
}

void OfflineData::onEditReply(const QList<Media>& sentFiles, const QString& uniqueId, const QString& sentAs,
                              const SendResponseModel& reply) {
    SendingNotes::end(uniqueId);
    const int code = reply.code.value_or(0);
    const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, noteKey(uniqueId));
    if (rows.isEmpty()) return;  // deleted for good meanwhile
    // Changed while the request was out (saved again, or the service's newer
    // form pulled or pushed over it): what went is not what the row holds,
    // and the service may hold what went, stamped after the row's own time.
    const bool changed = OfflineEdit::fingerprint(rows.first()) != sentAs;
    const QString userId = UserInfoManager::getUserId();
    auto settle = [&](NoteSyncState::Event event, qint64 serviceTime) {
        DBManager::instance().outsideSql([&](db::Connection& connection) {
            NoteSyncState::record(connection, uniqueId, userId, event);
            if (changed) NoteSyncState::outgrown(connection, uniqueId, userId, serviceTime);
        });
    };
    // A refused or unanswered edit stays pending (uploadFail, pending edit,
    // its own update time, so a pull cannot put the older text back), and
    // the next run sends it again.
    if (code != 200) {
        settle(NoteSyncState::Event::refused, Clock::instance().serviceSeconds());
        LogUtils::e(QStringLiteral("离线编辑发送失败 =======> ") + uniqueId + QLatin1Char(' ') + QString::number(code));
        return;
    }
    if (changed) {
        // A save being sent owns the note; otherwise the change stays
        // pending for the next run.
        if (NoteSyncState::isSending(ContentBean::fromJson(rows.first())))
            DBManager::instance().outsideSql([&](db::Connection& connection) {
                NoteSyncState::outgrown(connection, uniqueId, userId, OfflineEdit::replyTime(reply));
            });
        else
            settle(NoteSyncState::Event::edited, OfflineEdit::replyTime(reply));
        LogUtils::i(QStringLiteral("离线编辑回复时笔记已再次保存 =======> ") + uniqueId);
        return;
    }
    if (!OfflineEdit::storeAccepted(rows.first(), sentFiles, OfflineEdit::replyTime(reply))) {
        leftFailedUnstored(uniqueId, UserInfoManager::getUserId());
        LogUtils::e(QStringLiteral("离线编辑状态存储失败 =======> ") + uniqueId);
        return;
    }
    EventBus::instance().emit(QStringLiteral("offdataUpdataSuccess"), uniqueId);
    sendPendingFlags(uniqueId);
}

namespace {
struct FlagRound {
    int left = 0;
    QList<QPair<NoteSyncState::Flag, qint64>> taken;  // each flag taken with the value it carried
    int refused = 0;
    QString sentAs;  // the row as the claim left it
};

struct FlagRequest {
    NoteSyncState::Flag flag;
    const char* event;
    const char* prefix;
};
constexpr FlagRequest kFlagRequests[] = {{NoteSyncState::collectFlag, "update_collect", "cancelCollect"},
                                         {NoteSyncState::todoFlag, "update_todo", "todo"},
                                         {NoteSyncState::statusFlag, "update_status", "delete"}};
}  // namespace

void OfflineData::sendPendingFlags(const QString& uniqueId) {
    const QString userId = UserInfoManager::getUserId();
    const int flags = NoteSyncState::pendingFlags(uniqueId, userId);
    if (flags == 0) return;
    const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, noteKey(uniqueId));
    if (rows.isEmpty() || !NoteSyncState::isInStep(ContentBean::fromJson(rows.first()))) return;
    // Claimed like any send. Another send of the note leaves them to the
    // next run, which only takes a note that is not in step: it is marked so.
    if (!SendingNotes::tryBegin(uniqueId)) {
        NoteSyncState::record(uniqueId, userId, NoteSyncState::Event::refused);
        return;
    }
    if (!NoteSyncState::record(uniqueId, userId, NoteSyncState::Event::sendStarted)) {
        SendingNotes::end(uniqueId);
        return;
    }
    auto round = std::make_shared<FlagRound>();
    round->sentAs = storedFingerprint(uniqueId);
    for (const FlagRequest& r : kFlagRequests) round->left += (flags & r.flag) ? 1 : 0;
    for (const FlagRequest& r : kFlagRequests) {
        if (!(flags & r.flag)) continue;
        const QString column = NoteSyncState::flagColumn(r.flag);
        const qint64 carried = NoteSyncState::flagValue(ContentBean::fromJson(rows.first()), r.flag);
        const QJsonObject body{{QStringLiteral("unique_id"), uniqueId}, {column, carried}};
        const SendRequestModel request = ScoketHepper::getSendRequestModel(
            QString::fromLatin1(r.event), QString::fromLatin1(r.prefix),
            QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        LogUtils::i(QStringLiteral(" =====离线操作发送> ") + sentSummary(uniqueId, request));
        m_channel.sendMessage(request, this,
                              [round, uniqueId, userId, flag = r.flag, carried](const SendResponseModel& reply) {
            if (reply.code.value_or(0) == 200) round->taken.append({flag, carried});
            else round->refused |= flag;
            if (--round->left > 0) return;
            SendingNotes::end(uniqueId);
            // A change made meanwhile (or another sender's claim) is not
            // these requests': they mark it in step only while the row is
            // still what they claimed, and a refusal leaves it pending. A
            // flag changed again while its request was out still waits.
            const bool same = storedFingerprint(uniqueId) == round->sentAs;
            const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
                for (const auto& [taken, value] : std::as_const(round->taken))
                    NoteSyncState::settleFlag(c, uniqueId, userId, taken, value);
                if (round->refused) NoteSyncState::record(c, uniqueId, userId, NoteSyncState::Event::refused);
                else if (same) NoteSyncState::record(c, uniqueId, userId, NoteSyncState::Event::accepted);
            });
            if (!stored) LogUtils::e(QStringLiteral("离线操作状态存储失败 =======> ") + uniqueId);
        });
    }
}
