#include "pages/content/widget/sound_record/voice_note_sender.h"

#include "config/global.h"
#include "config/model_creator.h"
#include "constants/ui_cons.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/db_user.h"
#include "db/utils_db.h"
#include "offline/note_sync_state.h"
#include "offline/offline_edit.h"
#include "offline/sending_notes.h"
#include "oss/upload_oss_helper.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"
#include "voice/asr_util.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
int g_running = 0;

qint64 nowSeconds() { return Clock::instance().nowSeconds(); }

void call(const std::function<void(const ContentBean&)>& fn, const ContentBean& note) {
    if (fn) fn(note);
}

// Only the columns this send decides: a star or to-do set meanwhile, and
// the sync columns, which only NoteSyncState writes, keep what is stored.
QVariantMap fieldsOf(const ContentBean& note, const QStringList& columns) {
    const QVariantMap row = ContentBean(note).toDBJson();
    QVariantMap out;
    for (const QString& column : columns) out.insert(column, row.value(column));
    return out;
}

const QStringList kTranscriptColumns{QStringLiteral("content"), QStringLiteral("searchStr"),
                                     QStringLiteral("voiceConvertText"), QStringLiteral("isTranslationText"),
                                     QStringLiteral("attachment")};

// Moves the stored note on by the event, with the given columns of it, and
// gives the listed copy what was stored; false when the database refused it.
bool settle(ContentBean& note, NoteSyncState::Event event, const QStringList& columns = {}) {
    const std::optional<NoteSyncState::Columns> state =
        NoteSyncState::record(note.uniqueId, DbUser::currentUserId(), event, fieldsOf(note, columns));
    if (!state) return false;
    note.isUploadSuccess = state->upload;
    note.noteStatus = state->pending;
    return true;
}

// The stored note, or the given one when it is not stored.
ContentBean storedOr(const ContentBean& note) {
    const db::Rows rows = DBActionHelper::findOne(
        DbTables::noteList, {{QStringLiteral("unique_id"), note.uniqueId}, {QStringLiteral("userId"), DbUser::currentUserId()}});
    return rows.isEmpty() ? note : ContentBean::fromJson(rows.first());
}
}  // namespace

VoiceNoteSender::VoiceNoteSender(ContentBean note, SoundRecordCallbacks callbacks, SocketManagerUtil* channel)
    : m_note(std::move(note)), m_callbacks(std::move(callbacks)), m_channel(channel), m_ownChannel(!channel) {
    ++g_running;
}

VoiceNoteSender::~VoiceNoteSender() {
    if (!m_finished) --g_running;
}

int VoiceNoteSender::running() { return g_running; }

SocketManagerUtil& VoiceNoteSender::channel() const {
    return m_channel ? *m_channel : SocketManagerUtil::instance();
}

void VoiceNoteSender::finish() {
    if (m_finished) return;
    m_finished = true;
    --g_running;
    deleteLater();
}

bool VoiceNoteSender::deletedMeanwhile() {
    if (!Global::UnUpdateList.contains(m_note.uniqueId)) return false;
    Global::UnUpdateList.removeOne(m_note.uniqueId);
    LogUtils::i(QStringLiteral("语音笔记已删除，不再发送 =======> ") + m_note.uniqueId);
    SendingNotes::end(m_note.uniqueId);
    finish();
    return true;
}

void VoiceNoteSender::start() {
    // The offline replay may be sending it already: one sender per note.
    if (!SendingNotes::tryBegin(m_note.uniqueId)) return finish();
    // Claimed: the card says it is on its way, and a quit before the reply
    // leaves it to the recovery at the next start.
    if (!settle(m_note, NoteSyncState::Event::sendStarted))
        LogUtils::e(QStringLiteral("语音笔记同步状态存储失败 =======> ") + m_note.uniqueId);
    UploadOSSHelper::Options options;
    options.uniqueId = m_note.uniqueId;
    options.voiceTime = m_note.fileDuration;
    UploadOSSHelper::getOssPaths(m_note.attachment, kMime, this,
                                 [this](std::optional<QList<Media>> uploaded) { onUploaded(std::move(uploaded)); },
                                 options);
}

void VoiceNoteSender::onUploaded(std::optional<QList<Media>> uploaded) {
    if (deletedMeanwhile()) return;
    ContentBean note = m_note;
    if (!uploaded || uploaded->size() != 1) {
        SendingNotes::end(note.uniqueId);
        note.isTranslationText = TransTexting::unTransText;
        // The card offers sending again, and the offline replay takes it.
        if (!settle(note, NoteSyncState::Event::refused, {QStringLiteral("isTranslationText")})) note = storedOr(note);
        call(m_callbacks.created, note);
        return finish();
    }
    Utils::updataFileNoteStatus(note.uniqueId, *uploaded, {QStringLiteral("path"), QStringLiteral("url")});
    note.attachment = *uploaded;
    UpdateMedia media = ModelCreator::CreateUpMedia(uploaded->first());
    media.createTime = nowSeconds();
    sendVoiceToText(uploaded->first().id, note, *uploaded, media);
}

void VoiceNoteSender::sendVoiceToText(const QString& fileId, ContentBean note, const QList<Media>& uploaded,
                                      const UpdateMedia& media) {
    note.isTranslationText = TransTexting::transTexting;
    call(m_callbacks.changed, note);
    AsrUtil::instance().start(
        fileId, media.path, AsrType::shortVoice, note.fileDuration, this,
        [this, note, uploaded, media](std::optional<QString> text) mutable {
            if (deletedMeanwhile()) return;
            if (text) {
                ContentItem item;
                item.insert = *text;
                note.content = {item};
                note.searchStr = note.voiceConvertText = *text;
                note.isTranslationText = TransTexting::transTextSuccess;
            } else {
                note.isTranslationText = TransTexting::transTextFail;
            }
            // The transcript is sent from the stored row: one the database
            // refused is neither shown nor sent, and the note waits, as
            // stored, for the replay.
            if (!DBActionHelper::updateByFields(
                    DbTables::noteList,
                    {{QStringLiteral("unique_id"), note.uniqueId}, {QStringLiteral("userId"), DbUser::currentUserId()}},
                    fieldsOf(note, kTranscriptColumns))) {
                LogUtils::e(QStringLiteral("语音笔记存储失败 =======> ") + note.uniqueId);
                ToastUtil::showError(kStoreFailed);
                SendingNotes::end(note.uniqueId);
                ContentBean kept = storedOr(m_note);
                settle(kept, NoteSyncState::Event::refused);
                call(m_callbacks.changed, kept);
                return finish();
            }
            uploadBlock(note, uploaded, media);
            call(m_callbacks.changed, note);
        });
}

QJsonObject VoiceNoteSender::uploadBlockRequest(const QVariantMap& row, const ContentBean& note, const UpdateMedia& media) {
    // QJsonObject keeps its keys sorted, as the server expects them.
    QJsonObject out{{QStringLiteral("attachment"), QJsonArray{media.toJson()}},
                    {QStringLiteral("attr"), QJsonObject()},
                    {QStringLiteral("create_time"), double(note.createTime.value_or(nowSeconds()))},
                    {QStringLiteral("is_collect"), 0},
                    {QStringLiteral("is_todo"), 0},
                    {QStringLiteral("status"), 1},
                    {QStringLiteral("type"), UICons::getBlockTypeInt(QStringLiteral("voice"))},
                    {QStringLiteral("unique_id"), note.id.isEmpty() ? note.uniqueId : note.id}};
    if (row.contains(QStringLiteral("content"))) {
        const QJsonDocument stored = QJsonDocument::fromJson(row.value(QStringLiteral("content")).toString().toUtf8());
        out.insert(QStringLiteral("content"), stored.isArray() ? stored.array() : QJsonArray());
    }
    return out;
}

void VoiceNoteSender::uploadBlock(ContentBean note, const QList<Media>& uploaded, const UpdateMedia& media) {
    const db::Rows rows = DBActionHelper::findOne(DbTables::noteList, {{QStringLiteral("unique_id"), note.uniqueId}});
    if (rows.isEmpty()) {
        SendingNotes::end(note.uniqueId);
        return finish();
    }
    if (!m_ownChannel && !m_channel) {
        // The channel given to this send is gone (its page closed): the
        // note stays pending for the offline replay.
        SendingNotes::end(note.uniqueId);
        settle(note, NoteSyncState::Event::refused);
        return finish();
    }
    const QString json =
        QString::fromUtf8(QJsonDocument(uploadBlockRequest(rows.first(), note, media)).toJson(QJsonDocument::Compact));
    const SendRequestModel request =
        ScoketHepper::getSendRequestModel(QStringLiteral("upload_block"), QStringLiteral("edit"), json);
    channel().sendMessage(request, this, [this, note, uploaded](const SendResponseModel& reply) {
        onBlockReply(note, uploaded, reply);
    });
}

void VoiceNoteSender::onBlockReply(ContentBean note, const QList<Media>& uploaded, const SendResponseModel& reply) {
    SendingNotes::end(note.uniqueId);
    const bool accepted = reply.code.value_or(0) == 200;
    note.updateTime = accepted ? OfflineEdit::replyTime(reply) : Clock::instance().serviceSeconds();
    // Refused, the card offers sending again and the offline replay takes
    // it; accepted, a change made meanwhile still waits to go out. A row the
    // database would not move on stays claimed until the next start's recovery.
    if (!settle(note, accepted ? NoteSyncState::Event::accepted : NoteSyncState::Event::refused,
                {QStringLiteral("update_time")}))
        LogUtils::e(QStringLiteral("语音笔记同步状态存储失败 =======> ") + note.uniqueId);
    if (accepted) Utils::updataFileNoteStatus(note.uniqueId, uploaded, {QStringLiteral("action")}, true);
    // The card shows what the reply left, no longer "on its way".
    call(m_callbacks.created, note);
    if (!accepted && m_callbacks.close) m_callbacks.close();
    finish();
}
