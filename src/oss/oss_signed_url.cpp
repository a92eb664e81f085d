/*
 * Builds CDN links that carry their expiry stamp and an MD5 hash in the path. The stamp and the
 * encoded URI are made once in build and go unchanged into both the hash and the link, so the two
 * cannot disagree.
 */
#include "oss/oss_signed_url.h"

#include "oss/sts_model.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace {
constexpr qint64 kLinkLifetimeMs = 24LL * 60 * 60 * 1000;
}

namespace OssSignedUrl {

QString objectUri(const QString& objectPath) {
    const qsizetype slash = objectPath.lastIndexOf(QLatin1Char('/'));
    // Without a slash the whole path is the name, so d.png gives /d.png.
    const QString dir = slash < 0 ? QString() : objectPath.left(slash + 1);
    const QString name = slash < 0 ? objectPath : objectPath.mid(slash + 1);
    // Letters, digits and - _ . ! ~ * ' ( ) stay as they are, like a URI component.
    const QByteArray encoded = name.toUtf8().toPercentEncoding(QByteArrayLiteral("!~*'()"));
    return QLatin1Char('/') + dir + QString::fromLatin1(encoded);
}

QString expiryStamp(qint64 nowMs) {
    // Seconds are cut off, not rounded: 10:15:40 is stamped as 10:15.
    return QDateTime::fromMSecsSinceEpoch(nowMs + kLinkLifetimeMs).toString(QStringLiteral("yyyyMMddHHmm"));
}

QString build(const StsModel& sts, const QString& objectPath, const QString& processStr, qint64 nowMs) {
    const QString stamp = expiryStamp(nowMs);
    const QString uri = objectUri(objectPath);
    const QByteArray hash =
        QCryptographicHash::hash((sts.signKey + stamp + uri).toUtf8(), QCryptographicHash::Md5).toHex();
    QString link = sts.cdn + QLatin1Char('/') + stamp + QLatin1Char('/') + QString::fromLatin1(hash) + uri;
    // Added after hashing, so processStr has no influence on the hash.
    if (!processStr.isEmpty()) link += QStringLiteral("?x-oss-process=") + processStr;
    return link;
}

}  // namespace OssSignedUrl
