#pragma once

#include "beans/app_enums.h"
#include "beans/content_bean.h"
#include "beans/tag_list.h"

#include <QList>
#include <optional>

// UploadMaxTimeType (beans/app_enums.h) says which pull a protobuf reply belongs to.

// The result of a protobuf pull: the pulled items, absent when the reply's
// code was not 100. Only the list of the pull's own kind is filled.
struct APIResponse {
    UploadMaxTimeType type = UploadMaxTimeType::block;
    bool hasData = false;
    QList<ContentBean> blocks;
    QList<TagList> tags;
    qint64 maxUpdateTime = 0;  // the newest update time the server holds for the pull, 0 when not sent
};
