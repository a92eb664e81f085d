#pragma once

#include "beans/content_bean.h"

#include <QString>

namespace test {

// Stores a plain text note of `userId` straight into the notes table (no
// sender sees it), created a minute before its update time, and returns it.
// A failed insert fails the calling test.
ContentBean storeTextNote(const QString& uniqueId, const QString& userId, qint64 status, qint64 updateTime,
                          const QString& parentId = {});

}  // namespace test
