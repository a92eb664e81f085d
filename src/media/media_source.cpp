#include "media/media_source.h"

#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QString kProcessKey = QStringLiteral("x-oss-process");
}

namespace MediaSource {

bool isWebLink(const QString& text) {
    if (text.isEmpty()) return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

Kind kindOf(const QString& text) {
    if (isWebLink(text)) return Kind::web;
    if (text.isEmpty()) return Kind::none;
    // A relative path would depend on the working folder; stored pictures
    // always carry a full path.
    const QFileInfo file(text);
    return file.isAbsolute() && file.isFile() ? Kind::localFile : Kind::none;
}

QString withProcess(const QString& link, const QString& process) {
    if (process.isEmpty()) return link;
    const qsizetype mark = link.indexOf(QLatin1Char('?'));
    if (mark < 0) return link + QLatin1Char('?') + kProcessKey + QLatin1Char('=') + process;
    // The signed part before the query stays exactly as it was made.
    const qsizetype hash = link.indexOf(QLatin1Char('#'), mark);
    QUrlQuery query(link.mid(mark + 1, hash < 0 ? -1 : hash - mark - 1));
    query.removeAllQueryItems(kProcessKey);
    QString rest = query.toString(QUrl::FullyEncoded);
    if (!rest.isEmpty()) rest += QLatin1Char('&');
    return link.left(mark + 1) + rest + kProcessKey + QLatin1Char('=') + process;
}

QString resizeProcess(int width) { return QStringLiteral("image/resize,w_") + QString::number(width); }

}  // namespace MediaSource
