#pragma once

#include <QJsonObject>
#include <QString>

// The form of the upload-token request ("/v1/getUploadToken").
struct GetUploadTokenBean {
    QString type = QStringLiteral("tessik-user-upload");
    qint64 fileSize = 0;
    QString mime;
    QString fileName;  // last segment of the local path
    QString blockId;   // the note's unique id, "" when it has none
    QString fileId;
    qint64 usedFor = 1;
    qint64 ord = 1;
    // {"block_time": a voice recording's duration, or null}
    QJsonObject metaInfo{{QStringLiteral("block_time"), QJsonValue(QJsonValue::Null)}};

    // Every key; "url" is always "".
    QJsonObject toJson() const;
};
