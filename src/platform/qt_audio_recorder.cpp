#include "platform/qt_audio_recorder.h"

#include "utils/log_utils.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

QtAudioRecorder::QtAudioRecorder(QObject* parent) : AudioRecorder(parent) {}

QtAudioRecorder::~QtAudioRecorder() { dispose(); }

QList<AudioInputDevice> QtAudioRecorder::listInputDevices() {
    QList<AudioInputDevice> out;
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        out.append({QString::fromUtf8(d.id()), d.description()});
    return out;
}

bool QtAudioRecorder::start(const RecordSettings& settings, const QString& path) {
    if (m_source) stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        LogUtils::e(QStringLiteral("录音失败 =======> no input device"));
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(settings.sampleRate);
    format.setChannelCount(settings.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    // Qt would otherwise record in whatever the device offers, and the WAV
    // header would lie about the samples.
    if (!device.isFormatSupported(format)) {
        LogUtils::e(QStringLiteral("录音失败 =======> %1 cannot record %2 Hz, %3 channels, 16-bit")
                        .arg(device.description())
                        .arg(settings.sampleRate)
                        .arg(settings.channels));
        return false;
    }
    if (!m_writer.open(path, settings.sampleRate, settings.channels, 16)) return false;
    m_source = new QAudioSource(device, format, this);
    m_input = m_source->start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        LogUtils::e(QStringLiteral("录音失败 =======> the device did not start, error %1").arg(int(m_source->error())));
        delete m_source;
        m_source = nullptr;
        m_writer.close();
        return false;
    }
    connect(m_input, &QIODevice::readyRead, this, &QtAudioRecorder::drain);
    m_paused = false;
    return true;
}

void QtAudioRecorder::drain() {
    if (m_input) m_writer.write(m_input->readAll());
}

void QtAudioRecorder::pause() {
    if (!m_source || m_paused) return;
    drain();
    m_source->suspend();
    m_writer.sync();
    m_paused = true;
}

void QtAudioRecorder::resume() {
    if (!m_source || !m_paused) return;
    m_source->resume();
    m_paused = false;
}

std::optional<QString> QtAudioRecorder::stop() {
    if (!m_source) return std::nullopt;
    drain();
    m_source->stop();
    delete m_source;
    m_source = nullptr;
    m_paused = false;
    return m_writer.close();
}

void QtAudioRecorder::dispose() {
    if (m_source) stop();
}
