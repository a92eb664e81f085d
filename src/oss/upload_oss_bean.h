#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The reply to an upload-token request: where and how to post one file.
struct UploadOssBean {
    std::optional<qint64> expire;
    QString policy;
    QString host;  // the absolute URL the form is posted to
    QString path;  // the object key, and the attachment's new path
    QString mime;
    QString dir;
    QString accessKey;
    QString signature;
    QString callback;

    QString localPath;  // the file to post; not part of the JSON form

    static UploadOssBean fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};
