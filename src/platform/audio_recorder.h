#pragma once

#include "platform/audio_input.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// How a recording is made. WAV holds plain 16-bit PCM, so the bit rate is
// what the format gives (16000 × 2 × 16 = 512 kbit/s); it is kept for the
// platforms whose recorders take one.
struct RecordSettings {
    QString encoder = QStringLiteral("wav");
    int bitRate = 128000;
    int sampleRate = 16000;
    int channels = 2;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
};

// A recorder of the microphone into a WAV file: start a file, pause and
// resume into the same file, stop. Everything runs on the UI thread.
class AudioRecorder : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<AudioRecorder>()>;

    using QObject::QObject;
    ~AudioRecorder() override = default;

    virtual QList<AudioInputDevice> listInputDevices() = 0;
    virtual bool hasPermission() = 0;
    virtual bool isPaused() const = 0;
    virtual bool isRecording() const = 0;
    // False (logged) when no file could be started: no device, a format
    // the device cannot take, or a file that cannot be written.
    virtual bool start(const RecordSettings& settings, const QString& path) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // The finished file's path, or nothing when there was no complete file.
    virtual std::optional<QString> stop() = 0;
    virtual void dispose() = 0;

    // A new recorder of the installed factory (the system's microphone by
    // default); tests install one that is fed samples.
    static std::unique_ptr<AudioRecorder> create();
    static void setFactory(Factory factory);
};
