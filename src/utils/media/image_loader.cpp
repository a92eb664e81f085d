/*
 * Turns a picture source, a local path or a web link, into a decoded image or just its pixel size,
 * and hands the answer to a callback. Both entry points first ask MediaSource for the kind of
 * source: a file is read on the spot and its answer posted to the event loop, while a link is
 * downloaded through DioManager and its bytes are read from memory. Loading retries a failed
 * download; measuring tries once. Failure reaches the caller as a null image or as nullopt.
 */
#include "utils/media/image_loader.h"

#include "http/dio_manager.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/media/media_source.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkRequest>
#include <memory>

namespace {

// Only ever shrinks: a decodeWidth of 0 or less, a header without a size, or a picture already
// narrow enough leaves the reader as it was.
void scaleDown(QImageReader& reader, int decodeWidth) {
    const QSize size = reader.size();
    if (decodeWidth <= 0 || !size.isValid() || size.width() <= decodeWidth) return;
    // Keeps the proportions: 4000x3000 at a decodeWidth of 1000 becomes 1000x750. The floor of 1
    // is for very flat pictures: 3000x10 at 100 would round to a height of 0.
    reader.setScaledSize(QSize(decodeWidth, qMax(1, qRound(double(size.height()) * decodeWidth / size.width()))));
}

QImage read(QImageReader& reader, int decodeWidth) {
    // Both settings must be in place before read(), which applies the stored orientation and the
    // reduced size while producing the image.
    reader.setAutoTransform(true);
    scaleDown(reader, decodeWidth);
    QImage image = reader.read();
    if (image.isNull()) LogUtils::d(QStringLiteral("图片解码失败 =======> ") + reader.errorString());
    return image;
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
        // A 200 with an empty body still counts as a body here, so it is not retried; it fails
        // later, when it is decoded.
        if (reply.error || reply.status != 200) return done(std::nullopt);
        done(reply.body);
    });
}

// Makes up to retriesLeft + 1 requests, waiting delayMs between them: with 2 retries, three GETs
// at most. The callback captures by value, because it runs after this call has returned and passes
// the arguments on to the next round.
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

void load(const QString& source, int decodeWidth, QObject* context, Completion<QImage> done, int retries,
          int retryDelayMs) {
    switch (MediaSource::kindOf(source)) {
        case MediaSource::Kind::localFile: {
            // Answered on the next turn, as a download would be.
            const QImage image = decodeFile(source, decodeWidth);
            return postToLoop(context, [done, image] { done(image); });
        }
        case MediaSource::Kind::web:
            return fetchWithRetries(source, retries, retryDelayMs, context,
                                    [done, decodeWidth](std::optional<QByteArray> body) {
                                        // Retries cover the download alone: bytes that arrive but
                                        // do not decode give a null image at once.
                                        done(body ? decode(*body, decodeWidth) : QImage());
                                    });
        case MediaSource::Kind::none:
            break;
    }
    if (!source.isEmpty()) LogUtils::d(QStringLiteral("图片地址不可用，未加载"));
    postToLoop(context, [done] { done(QImage()); });
}

void measure(const QString& source, QObject* context, Completion<std::optional<QSize>> done) {
    const auto sizeOf = [](QImageReader& reader) -> std::optional<QSize> {
        reader.setAutoTransform(true);
        QSize size = reader.size();
        // A header that gives no pixels has nothing to measure; decoding it
        // anyway can paint the file's whole canvas (a few bytes of GIF can
        // ask for 65,533 columns) and hold the caller for a second or more.
        if (size.isValid() && size.isEmpty()) return std::nullopt;
        // The header gives the size before rotation, so a 4000x3000 photo stored with a quarter
        // turn is reported as 3000x4000. The image read in the fallback below is already turned
        // and needs no swap.
        if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90)) size.transpose();
        if (!size.isValid()) {
            const QImage image = reader.read();  // a format that keeps no size in its header
            if (image.isNull()) return std::nullopt;
            size = image.size();
        }
        return size;
    };
    switch (MediaSource::kindOf(source)) {
        case MediaSource::Kind::localFile: {
            QImageReader reader(source);
            const std::optional<QSize> size = sizeOf(reader);
            return postToLoop(context, [done, size] { done(size); });
        }
        case MediaSource::Kind::web:
            return fetch(source, context, [done, sizeOf](std::optional<QByteArray> body) {
                if (!body) return done(std::nullopt);
                // The buffer reads the body in place, so the body has to outlive the reader; both
                // end with this callback.
                QBuffer buffer(&*body);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                done(sizeOf(reader));
            });
        case MediaSource::Kind::none:
            break;
    }
    postToLoop(context, [done] { done(std::nullopt); });
}

}  // namespace ImageLoader
