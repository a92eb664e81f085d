/*
 * Converts the upload-token reply between JSON and a struct, leniently: a missing or mistyped text
 * becomes empty instead of failing the read. The local path takes part in neither direction, so
 * whoever posts the file sets it after fromJson.
 */
#include "oss/upload_oss_bean.h"

namespace {
QString text(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}
}  // namespace

UploadOssBean UploadOssBean::fromJson(const QJsonObject& json) {
    UploadOssBean b;
    const QJsonValue expire = json.value(QLatin1String("expire"));
    // Any fraction is dropped; a missing or non-numeric value leaves expire unset.
    if (expire.isDouble()) b.expire = qint64(expire.toDouble());
    b.policy = text(json, "policy");
    b.host = text(json, "host");
    b.path = text(json, "path");
    b.mime = text(json, "mime");
    b.dir = text(json, "dir");
    b.accessKey = text(json, "access_key");
    b.signature = text(json, "signature");
    b.callback = text(json, "callback");
    return b;
}

QJsonObject UploadOssBean::toJson() const {
    // An unset expire is written as null, which fromJson reads back as unset.
    return QJsonObject{{"expire", expire ? QJsonValue(double(*expire)) : QJsonValue()},
                       {"policy", policy},
                       {"host", host},
                       {"path", path},
                       {"mime", mime},
                       {"dir", dir},
                       {"access_key", accessKey},
                       {"signature", signature},
                       {"callback", callback}};
}
