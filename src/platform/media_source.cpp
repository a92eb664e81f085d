#include "platform/media_source.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace MediaSource {

namespace {
bool isWebLink(const QUrl& url) {
    const QString scheme = url.scheme();  // QUrl keeps schemes lower-cased
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}
}  // namespace

Checked check(const QString& source) {
    const QString trimmed = source.trimmed();
    if (trimmed.isEmpty()) return {};
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (isWebLink(url)) return {Kind::link, url.toString(QUrl::FullyEncoded)};
    // A local file by its absolute, cleaned path: the player never reads
    // such a path as a protocol ("x://"), a device or standard input ("-").
    const QFileInfo file(trimmed);
    if (!file.isFile()) return {};
    return {Kind::localFile, QDir::cleanPath(file.absoluteFilePath())};
}

}  // namespace MediaSource
