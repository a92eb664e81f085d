/*
 * Turns a path or link into the source to measure and passes the answer on as a QSizeF.
 */
#include "media/utils_image.h"

#include "media/image_loader.h"
#include "media/media_source.h"

namespace {
constexpr int kMeasureWidth = 100;
}

void Utils::getImageDimensions(const QString& pathOrLink, bool isThumbnail, QObject* context,
                               Completion<std::optional<QSizeF>> done) {
    // Through the small copy, the size given is the copy's: 2000 x 1000 comes back as 100 x 50, so
    // only the ratio holds.
    QString source = pathOrLink;
    if (isThumbnail && MediaSource::isWebLink(source))
        source = MediaSource::withProcess(source, MediaSource::resizeProcess(kMeasureWidth));
    ImageLoader::measure(source, context, [done](std::optional<QSize> size) {
        done(size ? std::optional<QSizeF>(QSizeF(*size)) : std::nullopt);
    });
}
