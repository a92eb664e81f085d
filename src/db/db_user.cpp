#include "db/db_user.h"

#include "utils/app_storage_util.h"

#include <QJsonValue>

QString DbUser::currentUserId() {
    // The store keeps the id as text; an older value may be a number.
    const QJsonValue value = AppStorageUtil::get(QStringLiteral("userId"));
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(qint64(value.toDouble()));
    return QString();
}
