#pragma once

#include "platform/audio_recorder.h"
#include "platform/wav_writer.h"

#include <QPointer>

class QAudioSource;
class QIODevice;

// The system's default microphone through QtMultimedia's QAudioSource, in
// 16-bit PCM, written by our own WavWriter. Qt 6.4 has no permission API:
// the system asks the user itself, so permission reads as granted.
class QtAudioRecorder : public AudioRecorder {
    Q_OBJECT
public:
    explicit QtAudioRecorder(QObject* parent = nullptr);
    ~QtAudioRecorder() override;

    QList<AudioInputDevice> listInputDevices() override;
    bool hasPermission() override { return true; }
    bool isPaused() const override { return m_paused; }
    bool isRecording() const override { return m_source != nullptr; }
    bool start(const RecordSettings& settings, const QString& path) override;
    void pause() override;
    void resume() override;
    std::optional<QString> stop() override;
    void dispose() override;

private:
    void drain();

    QAudioSource* m_source = nullptr;
    QPointer<QIODevice> m_input;
    WavWriter m_writer;
    bool m_paused = false;
};
