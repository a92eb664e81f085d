#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <optional>

// What the header of a PCM WAV file says.
struct WavInfo {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    qint64 dataBytes = 0;  // as the header gives it, cut to the bytes present

    qint64 bytesPerSecond() const { return qint64(sampleRate) * channels * (bitsPerSample / 8); }
    qint64 durationMs() const { return bytesPerSecond() > 0 ? dataBytes * 1000 / bytesPerSecond() : 0; }

    // Reads the RIFF header of a PCM WAV file (format 1, with a "data"
    // chunk); nothing for anything else. The bytes come from outside, so
    // every size is checked against what is there.
    static std::optional<WavInfo> parse(const QByteArray& bytes);
    static std::optional<WavInfo> read(const QString& path);
};

// Writes 16-bit PCM samples into a WAV file. The header goes first with
// empty sizes; `sync` writes the true sizes (a pause does it, so a file cut
// off later still plays up to there) and `close` writes them a last time.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates or truncates the file and writes the header.
    bool open(const QString& path, int sampleRate, int channels, int bitsPerSample = 16);
    bool isOpen() const { return m_file.isOpen(); }
    bool write(const QByteArray& samples);
    bool sync();
    // The path when the file was complete and closed, else nothing.
    std::optional<QString> close();
    qint64 dataBytes() const { return m_dataBytes; }
    QString path() const { return m_file.fileName(); }

private:
    QFile m_file;
    qint64 m_dataBytes = 0;
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_bits = 16;
    bool m_failed = false;
};
