#include "pages/recycle/widget/recycle_content_controller.h"

#include "connectivity/connectivity_manager.h"
#include "constants/nte_operate_event.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/note_removal.h"
#include "db/shorthand_action_helper.h"
#include "offline/note_sync_state.h"
#include "offline/sending_notes.h"
#include "oss/oss_token_manager.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_manager_util.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/date_format_util.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QWidget>

RecycleContentController::RecycleContentController(SocketManagerUtil* channel, AudioPlayerManager::Factory player,
                                                   QObject* parent)
    : QObject(parent), m_channel(channel), m_hasChannel(channel != nullptr), m_player(std::move(player)) {}

RecycleContentController::~RecycleContentController() { onClose(); }

QString RecycleContentController::keyOf(const ContentBean& note) { return note.id.isEmpty() ? note.uniqueId : note.id; }

SocketManagerUtil& RecycleContentController::channel() const {
    return m_hasChannel && m_channel ? *m_channel : SocketManagerUtil::instance();
}

void RecycleContentController::onInit() {
    // The menu first: the first page's cards copy it when they are made.
    m_menu = {NteOperateEventExtension::description(NteOperateEvent::recover),
              NteOperateEventExtension::description(NteOperateEvent::deleteDb)};
    clearData();
    initLocationData();
}

void RecycleContentController::onClose() {
    stopPlayer();
    if (m_countdown) m_countdown->stop();
}

void RecycleContentController::clearData() {
    // A note with a change still to send (or on its way) stays: the service
    // keeps it as it last took it, live perhaps, and only this device can
    // still send the change (a failed send may also have set its time to 0).
    ShorthandActionHelper::instance().deleteRecycleBinData(NoteSyncState::inStepSql());
    m_notes.clear();
    m_page = 1;
    m_removed = 0;
    Q_EMIT notesReset();
}

QList<ContentBean> RecycleContentController::readPage(int page) const {
    const QVariantMap conditions{{QStringLiteral("userId"), AppStorageUtil::getString(QStringLiteral("userId"))},
                                 {QStringLiteral("status"), 2}};
    return ShorthandActionHelper::instance().queryRecycleBinData(conditions, page);
}

void RecycleContentController::initLocationData() {
    // Every note restored or deleted here moved the rows behind it one place
    // up, out of the page about to be read: the pages they moved into are
    // read again (their listed notes are skipped), so none is passed over.
    const int kPage = ShorthandActionHelper::kRecycleBinPageSize;
    const int back = qMin(m_page - 1, (m_removed + kPage - 1) / kPage);
    for (int page = m_page - back; page < m_page; ++page) appendUnseen(readPage(page));
    findLocalHistoryData(readPage(m_page));
}

void RecycleContentController::findLocalHistoryData(const QList<ContentBean>& page) {
    if (page.isEmpty()) return;
    m_page += 1;
    appendUnseen(page);
}

void RecycleContentController::appendUnseen(const QList<ContentBean>& page) {
    QSet<QString> known;
    for (const ContentBean& note : m_notes) known.insert(keyOf(note));
    const int from = int(m_notes.size());
    for (auto it = page.crbegin(); it != page.crend(); ++it) {
        const QString key = keyOf(*it);
        if (key.isEmpty() || known.contains(key)) continue;
        known.insert(key);
        m_notes.append(*it);
    }
    if (m_notes.size() > from) Q_EMIT notesAppended(from);
}

void RecycleContentController::loadMore() {
    if (m_loading) return;
    m_loading = true;
    initLocationData();
    m_loading = false;
}

void RecycleContentController::contentOperation(const ContentBean& note, const QString& key, QWidget* context) {
    if (!ConnectivityManager::getInstance().isConnect()) return ToastUtil::showWaringToast(context, kOffline);
    if (key == kDeleteKey)
        blockDel(note, context);
    else if (key == kRestoreKey)
        noteOperation(note, context);
}

void RecycleContentController::sendStatus(const ContentBean& note, int status, QWidget* context,
                                          std::function<void(const QString& key)> store,
                                          std::function<void()> answered) {
    const QString key = keyOf(note);
    if (key.isEmpty()) return;
    const QJsonObject body{{QStringLiteral("status"), status}, {QStringLiteral("unique_id"), key}};
    const QString text = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    QPointer<QWidget> view(context);
    QPointer<RecycleContentController> self(this);
    // A refused or unanswered request changes nothing here: the note stays
    // in the bin, listed, as stored. An accepted one is stored even when the
    // page closed meanwhile, so the row stays like the service's.
    channel().sendMessage(ScoketHepper::getSendRequestModel(QStringLiteral("update_status"), QStringLiteral("todo"), text),
                          QCoreApplication::instance(),
                          [self, key, view, store, answered](const SendResponseModel& reply) {
                              if (answered) answered();
                              if (reply.code.value_or(0) != 200) {
                                  // The service may have made it all the same (an answer lost
                                  // or failed after the change): the replay after a failed send
                                  // pulls on this connection, and the row learns what it holds.
                                  EventBus::instance().emit(NoteSyncState::sendRefusedEvent(), key);
                                  if (self) ToastUtil::showWaringToast(view.data(), kFailed);
                                  return;
                              }
                              store(key);
                              if (!self) return;
                              ToastUtil::showWaringToast(view.data(), kDone);
                              self->removeListed(key);
                          });
}

// While the restore is on its way the note is claimed: another sender (the
// edit replay of a change still waiting here) would send the row as it is,
// in the bin, after the restore, and the service would bin it again. A note
// being sent already is waited for.
void RecycleContentController::noteOperation(const ContentBean& note, QWidget* context) {
    if (keyOf(note).isEmpty()) return;
    const QString uniqueId = note.uniqueId.isEmpty() ? keyOf(note) : note.uniqueId;
    const QString userId = AppStorageUtil::getString(QStringLiteral("userId"));
    if (NoteSyncState::stillSending(uniqueId, userId) || !SendingNotes::tryBegin(uniqueId))
        return ToastUtil::showWaringToast(context, kUploading);
    sendStatus(
        note, 1, context,
        [uniqueId, userId](const QString& key) {
            // Only the status: the rest of the row may have been synced since
            // the page read it. A change still waiting here goes out with the
            // edit replay, the note live now; the service's copy, stamped as
            // it took the restore, lacks that change and must not replace it.
            const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
                const db::Rows rows = c.select(
                    QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE id = ? LIMIT 1"), {key});
                if (rows.isEmpty()) return;
                const ContentBean row = ContentBean::fromJson(rows.first());
                NoteSyncState::recordTaken(c, uniqueId, userId, NoteSyncState::Event::restored,
                                           {{QStringLiteral("status"), 1}});
                // The service took the status from this request: a move to
                // the bin that waited here is undone, and sent again it would
                // set back a later move to the bin by the other device.
                NoteSyncState::settleFlag(c, uniqueId, userId, NoteSyncState::statusFlag, 1);
                if (NoteSyncState::awaitsEdit(row))
                    NoteSyncState::outgrown(c, uniqueId, userId, Clock::instance().serviceSeconds());
            });
            if (!stored) LogUtils::e(QStringLiteral("recycle restore not stored: ") + key);
        },
        [uniqueId] { SendingNotes::end(uniqueId); });
}

void RecycleContentController::blockDel(const ContentBean& note, QWidget* context) {
    QPointer<SocketManagerUtil> ws(&channel());
    sendStatus(note, -1, context, [ws](const QString& key) { deleteStoredForGood(ws, key); });
}

// The service deleted the note for good: here it goes with its own rows.
// Its follow-up records are notes of their own on the service, and left
// there they would stay under a parent nobody can see any more: each goes
// for good too, by its own "update_status" -1 (one the service never had
// goes here only). Until the service takes it, a record stays marked
// (status -1, the status change waiting), so the replay sends it again.
void RecycleContentController::deleteStoredForGood(QPointer<SocketManagerUtil> ws, const QString& key) {
    const QString userId = AppStorageUtil::getString(QStringLiteral("userId"));
    const QVariantMap gone{{QStringLiteral("status"), -1}, {QStringLiteral("update_time"), Clock::instance().serviceSeconds()}};
    QStringList claimed;
    const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
        for (const QString& id : NoteRemoval::recordIds(c, userId, key)) {
            const db::Rows rows = c.select(
                QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? AND unique_id = ? LIMIT 1"), {userId, id});
            if (rows.isEmpty()) continue;
            const ContentBean record = ContentBean::fromJson(rows.first());
            if (NoteSyncState::neverSent(record)) {
                NoteRemoval::removeNote(c, userId, id);
                continue;
            }
            const auto state = NoteSyncState::record(c, id, userId, NoteSyncState::Event::deleted, gone);
            NoteSyncState::markFlags(c, id, userId, NoteSyncState::statusFlag);
            // A record in step is claimed by this deletion; one with a
            // change waiting goes after that change, with the replay.
            if (state && NoteSyncState::isInStep(record)) claimed << id;
        }
        NoteRemoval::removeNote(c, userId, key, false);
    });
    if (!stored) return LogUtils::e(QStringLiteral("Failed to remove for good: ") + key);
    for (const QString& id : claimed) {
        if (ws) sendRecordDeletion(*ws, id, userId);
        else NoteSyncState::record(id, userId, NoteSyncState::Event::refused);
    }
}

void RecycleContentController::sendRecordDeletion(SocketManagerUtil& ws, const QString& uniqueId, const QString& userId) {
    if (!SendingNotes::tryBegin(uniqueId)) {
        NoteSyncState::record(uniqueId, userId, NoteSyncState::Event::refused);
        return;
    }
    const QJsonObject body{{QStringLiteral("status"), -1}, {QStringLiteral("unique_id"), uniqueId}};
    const QString text = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    ws.sendMessage(ScoketHepper::getSendRequestModel(QStringLiteral("update_status"), QStringLiteral("todo"), text),
                   QCoreApplication::instance(), [uniqueId, userId](const SendResponseModel& reply) {
                       SendingNotes::end(uniqueId);
                       const bool accepted = reply.code.value_or(0) == 200;
                       // A refusal leaves the record for the replay (its
                       // change waiting); an answer to a row changed
                       // meanwhile does not put it in step.
                       const bool stored = DBManager::instance().outsideSql([&](db::Connection& c) {
                           const auto state = NoteSyncState::record(
                               c, uniqueId, userId,
                               accepted ? NoteSyncState::Event::accepted : NoteSyncState::Event::refused);
                           if (state && accepted) NoteSyncState::settleFlags(c, uniqueId, userId, NoteSyncState::statusFlag);
                       });
                       if (!stored) LogUtils::e(QStringLiteral("recycle record deletion not stored: ") + uniqueId);
                   });
}

ContentBean* RecycleContentController::listed(const QString& key) {
    for (ContentBean& note : m_notes)
        if (keyOf(note) == key) return &note;
    return nullptr;
}

void RecycleContentController::removeListed(const QString& key) {
    if (m_playing && keyOf(*m_playing) == key) {
        stopPlayer();
        if (m_countdown) m_countdown->stop();
        m_playing.reset();
        countdownLabel.set(kIdle);
    }
    if (m_notes.removeIf([&](const ContentBean& n) { return keyOf(n) == key; }) > 0) {
        ++m_removed;
        Q_EMIT noteRemoved(key);
    }
}

void RecycleContentController::stopPlayer() {
    if (m_player.isPlaying()) m_player.stop();
}

void RecycleContentController::endPlaying(const QString& key) {
    if (m_countdown) m_countdown->stop();
    if (ContentBean* note = listed(key)) note->isPlaying = false;
    if (m_playing && keyOf(*m_playing) == key) m_playing->isPlaying = false;
}

void RecycleContentController::playVoice(const ContentBean& note, int seconds) {
    const QString key = keyOf(note);
    m_secondsLeft = seconds;
    if (m_playing && m_playing->isPlaying) {
        stopPlayer();
        const QString before = keyOf(*m_playing);
        const ContentBean* shown = listed(key);
        const bool isStop = before == key && (note.isPlaying || (shown && shown->isPlaying));
        endPlaying(before);
        Q_EMIT noteRefreshed(before);
        if (isStop) {
            countdownLabel.set(kIdle);
            return;
        }
    }
    ContentBean playing = note;
    playing.isPlaying = true;
    m_playing = playing;
    if (ContentBean* shown = listed(key)) shown->isPlaying = true;
    countdownLabel.set(DateFormatUtil::formatSeconds(seconds));
    const Media media = note.attachment.isEmpty() ? Media() : note.attachment.first();
    if (media.url.contains(QLatin1String("http")) || media.path.isEmpty()) {
        m_player.play(media.url);
    } else {
        // A stored object path: played through a signed link, as on the notes page.
        OssTokenManager::instance().getOssUrl(media.path, QString(), this, [this, key](std::optional<QString> url) {
            if (m_playing && keyOf(*m_playing) == key && m_playing->isPlaying) m_player.play(url.value_or(QString()));
        });
    }
    getCountdown(key);
    Q_EMIT noteRefreshed(key);
}

void RecycleContentController::getCountdown(const QString& key) {
    m_countdown = Clock::instance().createTimer(this);
    m_countdown->setSingleShot(false);
    m_countdown->setCallback([this, key] {
        m_secondsLeft -= 1;
        countdownLabel.set(DateFormatUtil::formatSeconds(qMax(m_secondsLeft, 0)));
        if (m_secondsLeft < 1) {
            stopPlayer();
            endPlaying(key);
            Q_EMIT noteRefreshed(key);
        }
    });
    m_countdown->start(1000);
}
