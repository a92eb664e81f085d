#include "media/image_loader.h"

#include "http/dio_manager.h"
#include "utils/clock.h"
#include "utils/worker.h"
#include "utils/log_utils.h"
#include "media/media_source.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkRequest>
#include <cmath>
#include <memory>

namespace {

// A decoded picture is kept within this many bytes (a quarter of the
// store's budget): a larger one is decoded smaller straight away rather than
// decoded whole and scaled afterwards.
constexpr qint64 kMaxDecodedBytes = 24LL * 1024 * 1024;

// The size to decode at: no wider than `decodeWidth` (0: any width) and
// within kMaxDecodedBytes; the reader then decodes no more than that where
// the format allows, and scales as it reads otherwise.
void scaleDown(QImageReader& reader, int decodeWidth) {
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return;
    QSize target = size;
    if (decodeWidth > 0 && target.width() > decodeWidth)
        target = QSize(decodeWidth, qMax(1, qRound(double(size.height()) * decodeWidth / size.width())));
    const double bytes = 4.0 * target.width() * target.height();
    if (bytes > double(kMaxDecodedBytes)) {
        const double shrink = std::sqrt(double(kMaxDecodedBytes) / bytes);
        target = QSize(qMax(1, int(target.width() * shrink)), qMax(1, int(target.height() * shrink)));
    }
    if (target != size) reader.setScaledSize(target);
}

QImage read(QImageReader& reader, int decodeWidth) {
    reader.setAutoTransform(true);
    scaleDown(reader, decodeWidth);
    QImage image = reader.read();
    if (image.isNull()) LogUtils::d(QStringLiteral("图片解码失败 =======> ") + reader.errorString());
    return image;
}

std::optional<QSize> sizeOf(QImageReader& reader) {
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // A header that gives no pixels has nothing to measure; decoding it
    // anyway can paint the file's whole canvas (a few bytes of GIF can ask
    // for 65,533 columns) and hold the thread for a second or more.
    if (size.isValid() && size.isEmpty()) return std::nullopt;
    if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90)) size.transpose();
    if (!size.isValid()) {
        const QImage image = reader.read();  // a format that keeps no size in its header
        if (image.isNull()) return std::nullopt;
        size = image.size();
    }
    return size;
}

std::optional<QSize> sizeOfBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return sizeOf(reader);
}

// One GET of a link without the API's headers; the body, or nullopt.
void fetch(const QString& link, QObject* context, Completion<std::optional<QByteArray>> done) {
    DioManager& dio = DioManager::getInstance();
    DioManager::RawRequest raw;
    raw.request = QNetworkRequest(QUrl(link));
    raw.connectMs = dio.timeouts().connectMs;
    raw.receiveMs = dio.timeouts().receiveMs;
    raw.withInterceptor = false;
    dio.send(std::move(raw), context, [done](const DioManager::RawReply& reply) {
        if (reply.error || reply.status != 200) return done(std::nullopt);
        done(reply.body);
    });
}

void fetchWithRetries(const QString& link, int retriesLeft, int delayMs, QObject* context,
                      Completion<std::optional<QByteArray>> done) {
    fetch(link, context, guarded<std::optional<QByteArray>>(context, [=](std::optional<QByteArray> body) {
              if (body || retriesLeft <= 0) return done(std::move(body));
              AppTimer::singleShot(delayMs, context,
                                   [=] { fetchWithRetries(link, retriesLeft - 1, delayMs, context, done); });
          }));
}

}  // namespace

namespace ImageLoader {

QImage decode(const QByteArray& bytes, int decodeWidth) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read(reader, decodeWidth);
}

QImage decodeFile(const QString& path, int decodeWidth) {
    QImageReader reader(path);
    return read(reader, decodeWidth);
}

// Decoding is pure work and may take long (a 100 KB PNG of 5,600 x 5,600
// pixels takes about half a second): it runs on a worker, and the picture
// comes back on the event loop.
void load(const QString& source, int decodeWidth, QObject* context, Completion<QImage> done, int retries,
          int retryDelayMs) {
    switch (MediaSource::kindOf(source)) {
        case MediaSource::Kind::localFile:
            return runOnWorker<QImage>(context, [source, decodeWidth] { return decodeFile(source, decodeWidth); },
                                       std::move(done));
        case MediaSource::Kind::web:
            return fetchWithRetries(source, retries, retryDelayMs, context,
                                    [context, done, decodeWidth](std::optional<QByteArray> body) {
                                        if (!body) return done(QImage());
                                        runOnWorker<QImage>(
                                            context, [bytes = *std::move(body), decodeWidth] { return decode(bytes, decodeWidth); },
                                            done);
                                    });
        case MediaSource::Kind::none:
            break;
    }
    if (!source.isEmpty()) LogUtils::d(QStringLiteral("图片地址不可用，未加载"));
    postToLoop(context, [done] { done(QImage()); });
}

void measure(const QString& source, QObject* context, Completion<std::optional<QSize>> done) {
    switch (MediaSource::kindOf(source)) {
        case MediaSource::Kind::localFile:
            return runOnWorker<std::optional<QSize>>(
                context,
                [source] {
                    QImageReader reader(source);
                    return sizeOf(reader);
                },
                std::move(done));
        case MediaSource::Kind::web:
            return fetch(source, context, [context, done](std::optional<QByteArray> body) {
                if (!body) return done(std::nullopt);
                runOnWorker<std::optional<QSize>>(context, [bytes = *std::move(body)] { return sizeOfBytes(bytes); },
                                                  done);
            });
        case MediaSource::Kind::none:
            break;
    }
    postToLoop(context, [done] { done(std::nullopt); });
}

}  // namespace ImageLoader
