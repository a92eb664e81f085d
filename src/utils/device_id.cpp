/*
 * Hands out a device id from process memory, and reads the stored one while that memory is empty.
 */
#include "utils/device_id.h"

#include "utils/app_storage_util.h"

namespace {
QString& held() {
    static QString id;
    return id;
}
}  // namespace

QString DeviceId::current() {
    if (!held().isEmpty()) return held();
    return AppStorageUtil::getString(QStringLiteral("WEBSCOKET_ID"), QString());
}

void DeviceId::set(const QString& id) { held() = id; }
