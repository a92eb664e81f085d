/*
 * Takes a snapshot of the login state from app storage at each call.
 */
#include "config/window_config.h"

#include "config/global.h"
#include "utils/app_storage_util.h"

void WindowConfig::isLoginFuc() {
    isLoginPage = AppStorageUtil::getString(QStringLiteral("authToken")).isEmpty();
}
