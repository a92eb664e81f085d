#include "utils/path_helper.h"

#include "utils/app_paths.h"
#include "utils/app_storage_util.h"
#include "utils/log_utils.h"

namespace {
PathHelper::UserIdProvider& provider() {
    static PathHelper::UserIdProvider p;
    return p;
}

QString currentUserId() {
    if (provider()) return provider()();
    return AppStorageUtil::getString(QStringLiteral("userId"));
}
}  // namespace

PathHelper& PathHelper::instance() {
    static PathHelper helper;
    return helper;
}

void PathHelper::setUserIdProvider(UserIdProvider p) { provider() = std::move(p); }

QString PathHelper::getHomePath() const {
    const QString userId = currentUserId();
    if (userId.isEmpty()) {
        LogUtils::e(QStringLiteral("PathHelper.getHomePath =======> no signed-in user"));
        return QString();
    }
    // The id names a folder: one that is not a plain name (a separator,
    // "..") would point elsewhere, so it gives no folder at all.
    if (AppPaths::safeBaseName(userId) != userId) {
        LogUtils::e(QStringLiteral("PathHelper.getHomePath =======> unusable user id"));
        return QString();
    }
    const QString app = AppPaths::appFolder();
    if (app.isEmpty()) return QString();  // logged by AppPaths
    return AppPaths::safeJoin(app, userId);
}
