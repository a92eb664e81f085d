#pragma once

#include "utils/async.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// Fetches and decodes pictures from the sources MediaSource allows: a link
// through the HTTP client (a bare fetch, no sign-in headers), a local file
// straight from disk. Every call completes once, on the event loop; a source
// of another kind fails at once without being touched.
namespace ImageLoader {

// The picture, decoded on a worker thread no wider than `decodeWidth` pixels
// (0: full size) and within 24 MiB of pixels;
// a null image when it cannot be had. A link is tried again up to `retries`
// times, `retryDelayMs` apart on the application clock.
void load(const QString& source, int decodeWidth, QObject* context, Completion<QImage> done, int retries = 0,
          int retryDelayMs = 100);

// The picture's pixel size; nullopt when it cannot be had or decoded. A local
// file is measured from its header, on a worker thread.
void measure(const QString& source, QObject* context, Completion<std::optional<QSize>> done);

// Decodes encoded bytes, no wider than `decodeWidth` (0: full size), on the
// calling thread.
QImage decode(const QByteArray& bytes, int decodeWidth);
QImage decodeFile(const QString& path, int decodeWidth);

}  // namespace ImageLoader
