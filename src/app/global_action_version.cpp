// The version part of GlobalAction: the server's answer on versions, the
// update flags it sets and the manual check.
#include "app/global_action.h"

#include "app/download_update_helper.h"
#include "config/global.h"
#include "http/dio_manager.h"
#include "utils/app_storage_util.h"
#include "utils/lenient_json.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"
#include "utils/utils_version.h"

#include <QJsonObject>
#include <QPointer>
#include <exception>

namespace {
// Stands in for an empty latest or minimum version in checkUpdate, so a reply that omits one can
// still be compared.
const QString kFallbackVersion = QStringLiteral("1.0.0");

HttpOptions quietOptions() {
    HttpOptions options;
    options.withLoading = false;
    // The check reports its own outcome; the HTTP layer shows nothing.
    options.fail = [](std::optional<int>, const QString&) {};
    return options;
}

// Applies one reply; false when it could not be used.
bool applyReply(const QJsonValue& result) {
    // A request that brought no JSON object ends here with the flags and Global::profile
    // untouched.
    if (!result.isObject()) {
        LogUtils::e(QStringLiteral("版本检查失败 =======> no reply"));
        return false;
    }
    const QVariantMap map = result.toObject().toVariantMap();
    QString error;
    const auto version = SysVersion::fromJson(map, &error);
    if (!version) {
        LogUtils::e(QStringLiteral("版本检查失败 =======> ") + error);
        return false;
    }
    // An empty address withdraws every offer; an absent one does not (the
    // download then reports that it has no address).
    if (LenientJson::has(map, QStringLiteral("download_url")) && version->downloadUrl.isEmpty()) {
        // Both flags are cleared but Global::profile keeps the earlier offer. Returning true
        // counts this as a successful check, so a manual check reports that the client is up to
        // date.
        Global::isUpataSys = false;
        Global::isForceUpataSys = false;
        return true;
    }
    // The profile must be stored first, because checkUpdate reads its versions from there and not
    // from the reply.
    Global::profile = *version;
    Global::changeBlog = Utils::splitChangeBlog(version->changeBlog);
    return GlobalAction::checkUpdate();
}
}  // namespace

void GlobalAction::setNewVersion(const QString& version) {
    if (version.isEmpty()) return;
    AppStorageUtil::put(QStringLiteral("NEW_VERSION"), version);
    Global::newVersion.setAndNotify(version);
}

// Two comparisons decide the flags. Running 2.1.0 with minimum 2.0.0 and latest 2.3.0 sets the
// optional flag; running 1.9.0 with the same reply sets the forced one.
bool GlobalAction::checkUpdate() {
    const QString latest = Global::profile.latestVersion.isEmpty() ? kFallbackVersion : Global::profile.latestVersion;
    const QString valid = Global::profile.validVersion.isEmpty() ? kFallbackVersion : Global::profile.validVersion;
    const QString running = Utils::versionWithoutBuild(Global::appVersion);
    const auto forced = Utils::tryCheckForUpdate(running, valid);
    const auto optional = Utils::tryCheckForUpdate(running, latest);
    // No value differs from false here: it means the versions could not be compared. This must
    // come before the results are dereferenced and before anything is stored.
    if (!forced || !optional) {
        LogUtils::e(QStringLiteral("版本检查失败 =======> unreadable version: %1 / %2 / %3").arg(running, valid, latest));
        return false;
    }
    setNewVersion(latest);
    // Forced wins when both comparisons are true; the optional flag is then left as it was.
    if (*forced) {
        Global::isForceUpataSys = true;
    } else if (*optional) {
        Global::isUpataSys = true;
    }
    return true;
}

void GlobalAction::getSysVersionInfo(bool isUserClick, QObject* context, Completion<bool> done) {
    // The server gets the full running version, build part included, while checkUpdate compares
    // without it.
    const QJsonObject query{{"os", "windows"},
                            {"version", Global::appVersion},
                            {"beta", 0},
                            {"ignore_canceled", isUserClick ? 1 : 0}};
    DioManager::getInstance().executeGet(
        QStringLiteral("/v1/sys/version"), query, context,
        [done](const QJsonValue& result) {
            // Stays false when applyReply throws. The completion runs outside the try, so an
            // exception of its own is not logged as a failed check.
            bool ok = false;
            try {
                ok = applyReply(result);
            } catch (const std::exception& ex) {
                LogUtils::e(QStringLiteral("版本检查失败 =======> ") + QString::fromUtf8(ex.what()));
            }
            if (done) done(ok);
        },
        quietOptions());
}

void GlobalAction::getSysVersion(QObject* context) {
    // The view may be destroyed while the request is out, so the callback holds it weakly.
    QPointer<QObject> owner(context);
    getSysVersionInfo(true, context, [owner](bool checked) {
        // The flags are looked at before the result, so an offer found by an earlier check still
        // opens the dialog when this one failed.
        if (Global::isForceUpataSys || Global::isUpataSys) return DownloadUpdateHelper::showUpdateDialog(owner);
        ToastUtil::showWaringToast(owner, checked ? QStringLiteral("当前已是最新版本")
                                                  : QStringLiteral("检查更新失败，请稍后重试"));
    });
}
