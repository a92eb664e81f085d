#include "pages/content/widget/sound_record/sound_record_controller.h"

#include "offline/note_sync_state.h"

#include "config/model_creator.h"
#include "utils/app_paths.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_user.h"
#include "db/db_tables.h"
#include "utils/clock.h"
#include "connectivity/connectivity_manager.h"
#include "utils/log_utils.h"
#include "point/send_point_manager.h"
#include "db/content_utils.h"
#include "utils/toast_util.h"
#include "utils/ulid.h"
#include "utils/utils.h"
#include "platform/utils_file.h"

#include <QFileInfo>
#include <QJsonArray>
#include <exception>

SoundRecordController::SoundRecordController(std::unique_ptr<AudioRecorder> recorder, SocketManagerUtil* channel,
                                             QObject* parent)
    : QObject(parent), m_recorder(recorder ? std::move(recorder) : AudioRecorder::create()), m_channel(channel) {}

SoundRecordController::~SoundRecordController() { dispose(); }

QString SoundRecordController::formatElapsed(qint64 total) {
    total = qMax<qint64>(0, total);
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(total / 3600) + QLatin1Char(':') + two((total % 3600) / 60) + QLatin1Char(':') + two(total % 60);
}

QString SoundRecordController::newFilePath() {
    const QString dir = Utils::getSaveDirPath(QStringLiteral("voice"));
    if (dir.isEmpty()) return QString();
    // Qt's "/" is the separator on every platform, Windows included; a
    // literal backslash would name a file "voice\..." elsewhere.
    return AppPaths::safeJoin(dir, Ulid::generate() + QStringLiteral(".wav"));
}

void SoundRecordController::failToast() {
    if (soundRecordContext) ToastUtil::showErrorToast(soundRecordContext.data(), kFailText);
    else ToastUtil::showError(kFailText);
}

void SoundRecordController::initRecord(QObject* context, SoundRecordCallbacks panelCallbacks) {
    soundRecordContext = context;
    callbacks = std::move(panelCallbacks);
    try {
        if (m_recorder->listInputDevices().isEmpty()) {
            if (context) ToastUtil::showErrorToast(context, kNoDeviceText);
            else ToastUtil::showError(kNoDeviceText);
            if (callbacks.close) callbacks.close();
            return;
        }
        if (m_recorder->hasPermission()) startRecording();
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("录音初始化失败 =======> ") + QString::fromUtf8(e.what()));
    }
}

void SoundRecordController::startRecording() {
    try {
        if (!m_recorder->hasPermission()) return;
        if (m_recorder->isPaused()) {
            m_recorder->resume();
        } else {
            filePath.clear();
            const QString path = newFilePath();
            // A recorder that cannot start would leave the clock counting
            // over nothing: the user is told and the panel closes.
            if (path.isEmpty() || !m_recorder->start(recordSettings(), path)) {
                LogUtils::e(QStringLiteral("录音开始失败 =======> ") + path);
                failToast();
                recordingState.set(0);
                Q_EMIT updated();
                if (callbacks.close) callbacks.close();
                return;
            }
        }
        m_segmentStartMs = Clock::instance().monotonicMs();
        stopTimer();
        m_timer = Clock::instance().createTimer(this);
        m_timer->setCallback([this] { tick(); });
        m_timer->start(kTickMs);
    } catch (const std::exception& e) {
        LogUtils::e(QStringLiteral("录音开始失败 =======> ") + QString::fromUtf8(e.what()));
    }
}

qint64 SoundRecordController::runningSegmentSeconds() const {
    if (!m_segmentStartMs) return 0;
    return qMax<qint64>(0, Clock::instance().monotonicMs() - *m_segmentStartMs) / 1000;
}

void SoundRecordController::tick() {
    if (!m_segmentStartMs) return stopTimer();
    elapsedLabel.set(formatElapsed(runningSegmentSeconds() + accumulatedSeconds));
}

void SoundRecordController::stopTimer() {
    if (m_timer) m_timer->stop();
}

bool SoundRecordController::isTicking() const { return m_timer && m_timer->isActive(); }

void SoundRecordController::onRecordPause() {
    stopTimer();
    if (m_segmentStartMs) accumulatedSeconds += runningSegmentSeconds();
    m_segmentStartMs.reset();
    // The label shows what the note will hold.
    elapsedLabel.set(formatElapsed(accumulatedSeconds));
    m_recorder->pause();
}

bool SoundRecordController::onRecordStop() {
    stopTimer();
    const std::optional<QString> path = m_recorder->stop();
    if (!path) {
        failToast();
        return false;
    }
    filePath = *path;
    m_segmentStartMs.reset();
    return true;
}

bool SoundRecordController::createVoiceNode() {
    if (!onRecordStop()) return false;
    fileSize = QFileInfo(filePath).size();
    const qint64 duration = accumulatedSeconds;
    std::optional<ContentBean> made =
        ModelCreator::createContentModel(QJsonArray(), QList<RuleBean>(), QStringLiteral("voice"));
    if (!made) return false;
    ContentBean note = *made;
    note.content.clear();
    NoteSyncState::apply(note, NoteSyncState::Event::created);
    note.fileDuration = duration;
    Media media = ModelCreator::CreateMedia(filePath);
    media.action = 1;
    media.size = fileSize;
    media.duration = duration;
    note.attachment = {media};

    // Closing the panel may delete this controller: what the send needs is
    // taken first, and nothing below touches a member.
    const SoundRecordCallbacks page = callbacks;
    SocketManagerUtil* channel = m_channel.data();
    resetPage();

    // The note and its file row are one unit: never a voice note without its
    // recording's row, nor a file row of a note that is not there.
    DBManager& db = DBManager::instance();
    const bool stored = db.outsideSql([&](db::Connection& c) {
        for (const db::Row& row : ContentUtils::updataFileNoteList(note.uniqueId, note.attachment, DbUser::currentUserId()))
            db.insertRow(c, DbTables::noteFile, row);
        db.insertRow(c, DbTables::noteList, ContentBean(note).toDBJson());
    });
    if (!stored) {
        // Not listed and not sent: a note the database lacks would be gone at the next start.
        LogUtils::e(QStringLiteral("语音笔记存储失败 =======> ") + note.uniqueId);
        ToastUtil::showError(kStoreFailed);
        if (page.close) page.close();
        return false;
    }
    if (page.created) page.created(note);

    if (!ConnectivityManager::getInstance().isConnect()) {
        // Left for the offline replay, which uploads it once the channel is back.
        note.isTranslationText = TransTexting::unTransText;
        if (page.created) page.created(note);
        DBActionHelper::updateById(ContentBean(note).toDBJson());
        if (page.close) page.close();
    } else {
        auto* sender = new VoiceNoteSender(note, page, channel);
        sender->start();
    }
    SendPointManager::instance().sendPointActionType(PointActionType::recordAudioSuccess);
    return true;
}

void SoundRecordController::resetPage() {
    const QPointer<SoundRecordController> self(this);
    if (callbacks.close) callbacks.close();
    // The panel may be gone by now, and this controller with it.
    if (!self || m_disposed) return;
    recordingState.set(0);
    m_segmentStartMs.reset();
    stopTimer();
    m_timer.reset();
    fileSize = 0;
    closeHover.set(false);
    filePath.clear();
    Q_EMIT updated();
}

void SoundRecordController::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    stopTimer();
    m_timer.reset();
    // Only a recorder still holding a recording is stopped; after a send
    // it has stopped already, and asking again would report a failure.
    const int state = recordingState.value();
    if ((state == 1 || state == 2) && m_recorder->isRecording()) m_recorder->stop();
    m_recorder->dispose();
}

void SoundRecordController::tapStart() {
    recordingState.set(1);
    startRecording();
    Q_EMIT updated();
}

void SoundRecordController::tapPause() {
    onRecordPause();
    recordingState.set(2);
    Q_EMIT updated();
}

void SoundRecordController::tapContinue() { tapStart(); }

void SoundRecordController::tapSend() { createVoiceNode(); }
