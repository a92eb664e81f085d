#pragma once

#include <QString>

struct StsModel;

// Signed CDN links: cdn/<stamp>/<md5(signKey + stamp + uri)><uri>, valid
// until the stamp (local time, yyyyMMddHHmm), which lies one day ahead.
namespace OssSignedUrl {

// "/" + the directory part of the path + the file name percent-encoded as a
// URI component: a/b/c d.png gives /a/b/c%20d.png.
QString objectUri(const QString& objectPath);

// The expiry stamp of a link made at nowMs.
QString expiryStamp(qint64 nowMs);

QString build(const StsModel& sts, const QString& objectPath, const QString& processStr, qint64 nowMs);

}  // namespace OssSignedUrl
