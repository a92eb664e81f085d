#pragma once

#include "utils/async.h"

#include <QSizeF>
#include <QString>
#include <optional>

class QObject;

// Picture helpers of the media views, in the shared Utils namespace.
namespace Utils {

// The pixel width and height of a picture. An http or https link is fetched;
// with `isThumbnail` through the object store's copy 100 px wide
// ("x-oss-process=image/resize,w_100"), which keeps the ratio at a fraction
// of the bytes. An existing local file is read from its header. Anything
// else, and a picture that cannot be loaded or decoded, gives nullopt.
void getImageDimensions(const QString& pathOrLink, bool isThumbnail, QObject* context,
                        Completion<std::optional<QSizeF>> done);

}  // namespace Utils
