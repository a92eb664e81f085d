#pragma once

#include "pages/content/widget/sound_record/voice_note_sender.h"
#include "platform/audio_recorder.h"
#include "socket/socket_manager_util.h"
#include "utils/observable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class AppTimer;
class SocketManagerUtil;

// The voice recorder's logic, registered while its panel is shown. States:
// 0 idle, 1 recording, 2 paused. It records one WAV file in the user's
// "voice" folder, counts the recorded seconds over every pause, and on
// "发送" makes the voice note and hands it to a VoiceNoteSender.
class SoundRecordController : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoDeviceText = QStringLiteral("未找到录音设备，请确认！");
    static inline const QString kFailText = QStringLiteral("语音输入失败");
    static inline const QString kStoreFailed = QStringLiteral("保存失败，请重试");
    static inline const QString kBuilderId = QStringLiteral("SOUNDRECORDWIDGET");
    static constexpr int kTickMs = 1000;

    // Without a recorder, AudioRecorder::create(); without a channel, the
    // process's.
    explicit SoundRecordController(std::unique_ptr<AudioRecorder> recorder = {}, SocketManagerUtil* channel = nullptr,
                                   QObject* parent = nullptr);
    ~SoundRecordController() override;

    static RecordSettings recordSettings() { return {}; }
    // "HH:MM:SS", the hours growing past two digits when they must.
    static QString formatElapsed(qint64 totalSeconds);
    // A new file of the user's "voice" folder; "" without one.
    static QString newFilePath();

    Observable<int> recordingState{1};
    Observable<QString> elapsedLabel{QStringLiteral("00:00:00")};
    Observable<bool> closeHover{false};
    qint64 accumulatedSeconds = 0;
    qint64 fileSize = 0;
    QString filePath;
    QPointer<QObject> soundRecordContext;
    SoundRecordCallbacks callbacks;

    // The panel opened: checks for a device and the permission, then starts.
    void initRecord(QObject* context, SoundRecordCallbacks panelCallbacks);
    void startRecording();
    void onRecordPause();
    // False (with the failure toast) when the recorder gave no file.
    bool onRecordStop();
    // "发送": the recording becomes a voice note. False when no file came
    // back; the panel then stays paused.
    bool createVoiceNode();
    void resetPage();
    // The panel went: a recording that runs or is paused is stopped
    // without a word; one that was sent is left alone.
    void dispose();

    // The panel's buttons.
    void tapStart();
    void tapPause();
    void tapContinue();
    void tapSend();

    bool isTicking() const;
    AudioRecorder* recorder() const { return m_recorder.get(); }

Q_SIGNALS:
    // The panel rebuilds (builder id kBuilderId).
    void updated();

private:
    void tick();
    void stopTimer();
    qint64 runningSegmentSeconds() const;
    void failToast();

    std::unique_ptr<AudioRecorder> m_recorder;
    QPointer<SocketManagerUtil> m_channel;
    std::unique_ptr<AppTimer> m_timer;
    // When the running segment began, on the monotonic clock: a change of
    // the wall clock must not change a recording's length.
    std::optional<qint64> m_segmentStartMs;
    bool m_disposed = false;
};
