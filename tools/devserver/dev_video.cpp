/*
 * Builds a small Motion-JPEG AVI in memory. clip draws the frames one by one, compresses each to
 * JPEG and appends it to the frame list, with a matching index entry. Only then does it write the
 * headers, because they need the frame count and the size of the largest frame. The chunk helpers
 * nest the parts, so a part must be complete before it is wrapped and its size taken.
 */
#include "dev_video.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace {

// The length is passed explicitly because the bytes may include zeros, which would end a C string.
void putU32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
void putU16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// A chunk: its four-character code, its size and its data, padded to even.
QByteArray chunk(const char* fourcc, const QByteArray& data) {
    // The stored size leaves out the eight header bytes and the pad: 1001 bytes of data are
    // recorded as 1001 but take up 1010.
    QByteArray out(fourcc, 4);
    putU32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2) out += '\0';
    return out;
}
QByteArray list(const char* type, const QByteArray& data) { return chunk("LIST", QByteArray(type, 4) + data); }

QByteArray frameJpeg(const QColor& ground, double progress) {
    QImage frame(DevVideo::kSize, QImage::Format_RGB32);
    frame.fill(ground.darker(150));
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ground.lighter(130));
    p.drawRect(QRectF(0, 62, DevVideo::kSize.width(), 28));
    p.setBrush(QColor(0xFF, 0xF4, 0xD6));
    // The centre runs from x = 20 to x = 140, so the ball of radius 14 stays inside the 160-pixel
    // picture at both ends.
    p.drawEllipse(QPointF(20 + progress * (DevVideo::kSize.width() - 40), 36), 14, 14);
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "JPEG", 80);
    return jpeg;
}

QByteArray mainHeader(int frames, quint32 largest) {
    QByteArray h;
    putU32(h, 1000000 / DevVideo::kFps);     // microseconds per frame
    putU32(h, largest * DevVideo::kFps);     // max bytes per second
    putU32(h, 0);                            // padding granularity
    putU32(h, 0x10);                         // has an index
    putU32(h, quint32(frames));
    putU32(h, 0);                            // initial frames
    putU32(h, 1);                            // streams
    putU32(h, largest);                      // suggested buffer size
    putU32(h, quint32(DevVideo::kSize.width()));
    putU32(h, quint32(DevVideo::kSize.height()));
    for (int i = 0; i < 4; ++i) putU32(h, 0);
    return chunk("avih", h);
}

QByteArray streamHeaders(int frames, quint32 largest) {
    QByteArray h("vidsMJPG", 8);
    putU32(h, 0);   // flags
    putU16(h, 0);   // priority
    putU16(h, 0);   // language
    putU32(h, 0);   // initial frames
    putU32(h, 1);   // scale
    // Rate over scale gives the frame rate, 2 / 1, which must agree with the 500000 microseconds
    // per frame in the main header.
    putU32(h, DevVideo::kFps);
    putU32(h, 0);   // start
    putU32(h, quint32(frames));
    putU32(h, largest);
    putU32(h, 0xFFFFFFFF);  // quality: default
    putU32(h, 0);           // sample size: varies
    for (int v : {0, 0, DevVideo::kSize.width(), DevVideo::kSize.height()}) putU16(h, quint16(v));
    QByteArray f;
    // The size of this format block itself, counting this field and the four zero words at its
    // end.
    putU32(f, 40);
    putU32(f, quint32(DevVideo::kSize.width()));
    putU32(f, quint32(DevVideo::kSize.height()));
    putU16(f, 1);   // planes
    putU16(f, 24);  // bits per pixel
    f += QByteArray("MJPG", 4);
    putU32(f, quint32(DevVideo::kSize.width() * DevVideo::kSize.height() * 3));
    for (int i = 0; i < 4; ++i) putU32(f, 0);
    return list("strl", chunk("strh", h) + chunk("strf", f));
}

}  // namespace

QByteArray DevVideo::clip(const QString& seed, int seconds) {
    const QByteArray hash = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Md5);
    // The first hash byte is scaled to a hue from 0 to 358 (128 gives 180), so a seed keeps its
    // colour from one call to the next.
    const QColor ground = QColor::fromHsv(quint8(hash.at(0)) * 360 / 256, 140, 190);
    // A zero or negative length still yields one frame, for which the progress is fixed at 0.0 to
    // avoid dividing by zero.
    const int frames = qMax(1, seconds * kFps);
    QByteArray movi;
    QByteArray index;
    quint32 largest = 0;
    for (int i = 0; i < frames; ++i) {
        const QByteArray jpeg = frameJpeg(ground, frames > 1 ? double(i) / (frames - 1) : 0.0);
        // Offsets count from the "movi" code of the list.
        index += QByteArray("00dc", 4);
        putU32(index, 0x10);  // a key frame
        // Read before the frame is appended, so it points at that frame's own chunk header: 4 for
        // the first frame, then 1014 if the first JPEG has 1001 bytes.
        putU32(index, quint32(4 + movi.size()));
        putU32(index, quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
        largest = qMax(largest, quint32(jpeg.size()));
    }
    const QByteArray body = QByteArray("AVI ", 4) + list("hdrl", mainHeader(frames, largest) + streamHeaders(frames, largest)) +
                            list("movi", movi) + chunk("idx1", index);
    return chunk("RIFF", body);
}
