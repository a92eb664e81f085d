/*
 * Writes PCM recordings as WAV files and reads the format and length of existing ones. WavWriter
 * puts down a 44-byte header with a data size of zero, appends samples while counting them, and
 * goes back to fill in the two size fields in sync, which close also runs. Calls go open, then
 * write and sync as often as needed, then close; after a failed write further samples are refused
 * until the next open. On the reading side parse and read share parseChunks, which walks the
 * chunks up to "data".
 */
#include "platform/wav_writer.h"

#include "utils/log_utils.h"

#include <QtEndian>
#include <limits>

namespace {
constexpr int kHeaderBytes = 44;
// Leaves room for the header, so that the RIFF size, 36 plus the data bytes, also fits its 32-bit
// field: at the limit of 4,294,967,251 data bytes it is 4,294,967,287.
constexpr qint64 kMaxDataBytes = std::numeric_limits<quint32>::max() - kHeaderBytes;

void putU32(QByteArray& out, int at, quint32 v) { qToLittleEndian(v, out.data() + at); }
void putU16(QByteArray& out, int at, quint16 v) { qToLittleEndian(v, out.data() + at); }
quint32 u32(const QByteArray& in, qsizetype at) { return qFromLittleEndian<quint32>(in.constData() + at); }
quint16 u16(const QByteArray& in, qsizetype at) { return qFromLittleEndian<quint16>(in.constData() + at); }

QByteArray header(int sampleRate, int channels, int bits, qint64 dataBytes) {
    QByteArray h(kHeaderBytes, '\0');
    // Bytes of one sample across the channels: stereo at 16 bits gives 2 * 16 / 8 = 4, and at
    // 44,100 Hz the byte rate below becomes 176,400.
    const int blockAlign = channels * bits / 8;
    h.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the samples.
    putU32(h, 4, quint32(36 + dataBytes));
    h.replace(8, 8, "WAVEfmt ");
    putU32(h, 16, 16);
    putU16(h, 20, 1);  // PCM
    putU16(h, 22, quint16(channels));
    putU32(h, 24, quint32(sampleRate));
    putU32(h, 28, quint32(sampleRate * blockAlign));
    putU16(h, 32, quint16(blockAlign));
    putU16(h, 34, quint16(bits));
    h.replace(36, 4, "data");
    putU32(h, 40, quint32(dataBytes));
    return h;
}
}  // namespace

namespace {
// The chunks of a RIFF WAVE file whose first bytes are `bytes` and whose
// whole length is `total`: the format, and the data size cut to what the
// file holds.
std::optional<WavInfo> parseChunks(const QByteArray& bytes, qint64 total) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return std::nullopt;
    bool haveFormat = false;
    WavInfo out;
    qint64 at = 12;
    // Runs only while a full 8-byte chunk head is present. If "data" does not begin within the
    // given bytes, the result is empty, even when the file goes on.
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = u32(bytes, at + 4);
        const qint64 body = at + 8;
        if (id == "fmt ") {
            // The 16 bytes of format fields must be there before they are read; a longer "fmt "
            // chunk is accepted and its extra bytes are skipped.
            if (size < 16 || body + 16 > bytes.size() || u16(bytes, body) != 1) return std::nullopt;
            out.channels = u16(bytes, body + 2);
            out.sampleRate = int(u32(bytes, body + 4));
            out.bitsPerSample = u16(bytes, body + 14);
            haveFormat = out.channels > 0 && out.sampleRate > 0 && out.bitsPerSample > 0 && out.bitsPerSample % 8 == 0;
            if (!haveFormat) return std::nullopt;
        } else if (id == "data") {
            if (!haveFormat) return std::nullopt;
            // A header that promises 1000 bytes where 600 follow gives 600.
            out.dataBytes = qBound<qint64>(0, size, total - body);
            return out;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: a body at 20
        // with size 5 leads to 26.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}
}  // namespace

std::optional<WavInfo> WavInfo::parse(const QByteArray& bytes) { return parseChunks(bytes, bytes.size()); }

std::optional<WavInfo> WavInfo::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The header and any chunks before the samples are small; the samples
    // themselves are only counted.
    return parseChunks(file.read(4096), file.size());
}

// A writer dropped without close still gets its true sizes written.
WavWriter::~WavWriter() {
    if (m_file.isOpen()) close();
}

bool WavWriter::open(const QString& path, int sampleRate, int channels, int bitsPerSample) {
    if (m_file.isOpen()) close();
    m_file.setFileName(path);
    m_dataBytes = 0;
    m_failed = false;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        LogUtils::e(QStringLiteral("录音文件无法创建 =======> ") + m_file.errorString());
        return false;
    }
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_bits = bitsPerSample;
    if (m_file.write(header(sampleRate, channels, bitsPerSample, 0)) != kHeaderBytes) {
        m_failed = true;
        LogUtils::e(QStringLiteral("录音文件写入失败 =======> ") + m_file.errorString());
        return false;
    }
    return true;
}

bool WavWriter::write(const QByteArray& samples) {
    // An empty block writes nothing and only reports whether the writer can still take samples.
    if (!m_file.isOpen() || m_failed || samples.isEmpty()) return !m_failed && m_file.isOpen();
    if (m_dataBytes + samples.size() > kMaxDataBytes || m_file.write(samples) != samples.size()) {
        // A WAV file holds at most 4 GiB; past that, or on a full disk, the
        // recording ends at what was written.
        m_failed = true;
        LogUtils::e(QStringLiteral("录音文件写入失败 =======> ") + m_file.errorString());
        return false;
    }
    // Counted only after the whole block went out, so a partly written block stays out of the size
    // in the header.
    m_dataBytes += samples.size();
    return true;
}

bool WavWriter::sync() {
    if (!m_file.isOpen()) return false;
    const QByteArray h = header(m_sampleRate, m_channels, m_bits, m_dataBytes);
    // Later samples go to the current position. Without the seek back to it they would overwrite
    // the recording from byte 44 on.
    const qint64 end = m_file.pos();
    bool ok = m_file.seek(4) && m_file.write(h.mid(4, 4)) == 4 && m_file.seek(40) && m_file.write(h.mid(40, 4)) == 4 &&
              m_file.seek(end) && m_file.flush();
    if (!ok) LogUtils::e(QStringLiteral("录音文件写入失败 =======> ") + m_file.errorString());
    return ok;
}

std::optional<QString> WavWriter::close() {
    if (!m_file.isOpen()) return std::nullopt;
    const bool synced = sync();
    m_file.close();
    // Samples that could not be written end the file early; what is there
    // is still a valid recording.
    if (!synced) return std::nullopt;
    return m_file.fileName();
}
