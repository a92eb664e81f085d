#pragma once

#include "platform/audio_recorder.h"
#include "platform/wav_writer.h"

#include <QPointer>
#include <memory>

class QIODevice;

// The system's default microphone through QtMultimedia (its audio module,
// loaded on the first use, platform/audio_input.h), in 16-bit PCM, written
// by our own WavWriter. Qt 6.4 has no permission API: the system asks the
// user itself, so permission reads as granted.
class QtAudioRecorder : public AudioRecorder {
    Q_OBJECT
public:
    explicit QtAudioRecorder(QObject* parent = nullptr);
    ~QtAudioRecorder() override;

    QList<AudioInputDevice> listInputDevices() override;
    bool hasPermission() override { return true; }
    bool isPaused() const override { return m_paused; }
    bool isRecording() const override { return m_recording; }
    bool start(const RecordSettings& settings, const QString& path) override;
    void pause() override;
    void resume() override;
    std::optional<QString> stop() override;
    void dispose() override;

private:
    AudioInput* input();
    void drain();

    std::unique_ptr<AudioInput> m_audio;
    QPointer<QIODevice> m_input;
    WavWriter m_writer;
    bool m_recording = false;
    bool m_paused = false;
};
