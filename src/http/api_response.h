#pragma once

#include "beans/content_bean.h"
#include "beans/tag_list.h"

#include <QList>
#include <optional>

// Which pull a protobuf reply belongs to.
enum class UploadMaxTimeType { block = 0, tag = 1 };

// The result of a protobuf pull: the pulled items, absent when the reply's
// code was not 100. Only the list of the pull's own kind is filled.
struct APIResponse {
    UploadMaxTimeType type = UploadMaxTimeType::block;
    bool hasData = false;
    QList<ContentBean> blocks;
    QList<TagList> tags;
    qint64 maxUpdateTime = 0;  // the newest update time the server holds for the pull, 0 when not sent
};
