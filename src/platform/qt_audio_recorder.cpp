/*
 * Records microphone input to a file: start opens the audio input and the writer, each readyRead
 * moves the available samples into the writer through drain, and stop ends both. m_recording is
 * set only after both have opened, so pause, resume and stop can use m_audio without a null check.
 */
#include "platform/qt_audio_recorder.h"

#include "utils/log_utils.h"

#include <QIODevice>

QtAudioRecorder::QtAudioRecorder(QObject* parent) : AudioRecorder(parent) {}

QtAudioRecorder::~QtAudioRecorder() { dispose(); }

AudioInput* QtAudioRecorder::input() {
    if (!m_audio) m_audio = AudioInputModule::create();
    return m_audio.get();
}

QList<AudioInputDevice> QtAudioRecorder::listInputDevices() {
    AudioInput* audio = input();
    return audio ? audio->devices() : QList<AudioInputDevice>{};
}

bool QtAudioRecorder::start(const RecordSettings& settings, const QString& path) {
    if (m_recording) stop();
    AudioInput* audio = input();
    if (!audio) return false;  // logged by the loader
    QString error;
    // The input starts before the file is opened, so a failed microphone opens no file; a file
    // that cannot be opened stops the input again.
    m_input = audio->start(settings.sampleRate, settings.channels, &error);
    if (!m_input) {
        LogUtils::e(QStringLiteral("录音失败 =======> ") + error);
        return false;
    }
    if (!m_writer.open(path, settings.sampleRate, settings.channels, 16)) {
        audio->stop();
        return false;
    }
    connect(m_input, &QIODevice::readyRead, this, &QtAudioRecorder::drain);
    m_recording = true;
    m_paused = false;
    return true;
}

void QtAudioRecorder::drain() {
    if (m_input) m_writer.write(m_input->readAll());
}

void QtAudioRecorder::pause() {
    if (!m_recording || m_paused) return;
    // Samples already waiting are written before the input is suspended, so the sync covers them.
    drain();
    m_audio->suspend();
    m_writer.sync();
    m_paused = true;
}

void QtAudioRecorder::resume() {
    if (!m_recording || !m_paused) return;
    m_audio->resume();
    m_paused = false;
}

std::optional<QString> QtAudioRecorder::stop() {
    if (!m_recording) return std::nullopt;
    drain();
    m_audio->stop();
    m_recording = false;
    m_paused = false;
    return m_writer.close();
}

void QtAudioRecorder::dispose() {
    if (m_recording) stop();
}
