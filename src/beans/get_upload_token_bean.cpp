/*
 * Builds the JSON object of the upload-token request, with the same ten keys whatever the fields
 * hold.
 */
#include "beans/get_upload_token_bean.h"

// The mime, file name, block id and file id are replaced by "" when null, so fields nobody set
// still go out as texts.
QJsonObject GetUploadTokenBean::toJson() const {
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("file_size"), fileSize},
                       {QStringLiteral("mime"), mime.isNull() ? QStringLiteral("") : mime},
                       {QStringLiteral("file_name"), fileName.isNull() ? QStringLiteral("") : fileName},
                       {QStringLiteral("blockId"), blockId.isNull() ? QStringLiteral("") : blockId},
                       {QStringLiteral("file_id"), fileId.isNull() ? QStringLiteral("") : fileId},
                       {QStringLiteral("used_for"), usedFor},
                       {QStringLiteral("ord"), ord},
                       {QStringLiteral("meta_info"), metaInfo},
                       {QStringLiteral("url"), QStringLiteral("")}};
}
