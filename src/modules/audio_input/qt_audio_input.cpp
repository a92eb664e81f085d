// The microphone through QtMultimedia's QAudioSource, loaded by the client
// on its first recording (platform/audio_input.h).
#include "platform/audio_input.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtGlobal>

namespace {

// Holds at most one QAudioSource, and a non-null m_source is what marks a recording as open, so
// suspend, resume and stop do nothing before a successful start.
class QtAudioInput : public AudioInput {
public:
    ~QtAudioInput() override { stop(); }

    QList<AudioInputDevice> devices() override {
        QList<AudioInputDevice> out;
        for (const QAudioDevice& d : QMediaDevices::audioInputs()) out.append({QString::fromUtf8(d.id()), d.description()});
        return out;
    }

    // Records from the system default input. The returned device belongs to the QAudioSource, so
    // the caller must not delete it or use it after stop or another start. On failure it returns
    // null and writes through error, which must therefore point to a string.
    QIODevice* start(int sampleRate, int channels, QString* error) override {
        // Ends a recording still open, which also invalidates the device an earlier start
        // returned.
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            *error = QStringLiteral("no input device");
            return nullptr;
        }
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        // Qt would otherwise record in whatever the device offers, and the WAV
        // header would lie about the samples.
        if (!device.isFormatSupported(format)) {
            *error = QStringLiteral("%1 cannot record %2 Hz, %3 channels, 16-bit")
                         .arg(device.description())
                         .arg(sampleRate)
                         .arg(channels);
            return nullptr;
        }
        m_source = std::make_unique<QAudioSource>(device, format);
        QIODevice* input = m_source->start();
        // The error text is built before the reset, since it reads the code from the source.
        if (!input || m_source->error() != QAudio::NoError) {
            *error = QStringLiteral("the device did not start, error %1").arg(int(m_source->error()));
            m_source.reset();
            return nullptr;
        }
        return input;
    }

    void suspend() override {
        if (m_source) m_source->suspend();
    }
    void resume() override {
        if (m_source) m_source->resume();
    }
    void stop() override {
        if (!m_source) return;
        m_source->stop();
        m_source.reset();
    }

private:
    std::unique_ptr<QAudioSource> m_source;
};

}  // namespace

// C linkage keeps the symbol name unmangled, so it can be looked up by name. The caller owns the
// returned object.
extern "C" Q_DECL_EXPORT AudioInput* parvokCreateAudioInput() { return new QtAudioInput; }
