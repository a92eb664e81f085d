#include "config/global.h"

#include "app/app_service.h"
#include "app/global_action.h"
#include "app/window_config.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/log_utils.h"

#include <exception>

// The start-up routine fills the process-wide state (config/) from the parts
// built on it (the settings service, the device facts, the window rules),
// so it is defined here, above both, and the state stays at the bottom.

namespace {
void guardedStep(const std::function<void()>& step) {
    if (!step) return;
    try {
        step();
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("初始化信息失败 ") + QString::fromUtf8(ex.what()));
    } catch (...) {
        LogUtils::e(QStringLiteral("初始化信息失败 unknown error"));
    }
}

void openStorage() {
    if (!AppStorageUtil::init()) throw std::runtime_error("key-value store could not be opened");
}
}  // namespace

void Global::init(bool isSubWindow, const StartupSteps& steps) {
    Global::runEnv = AppSettings::runEnv();
    guardedStep(steps.disablePointerResampling);
    guardedStep(steps.initMediaPlayer);
    guardedStep(steps.installHttpSettings);
    guardedStep([] { AppService::registerLazily(); });
    // The device facts fill the headers of every request, and the first
    // page reports its usage event as it is built (the main window builds it
    // with its size): both are ready before any page exists, or that first
    // event would be lost.
    const auto prepareHttpClient = [&steps] {
        guardedStep([] { GlobalAction::getDeviceInfo(); });
        guardedStep(steps.createHttpClient);
    };
    if (isSubWindow) {
        guardedStep(openStorage);
        prepareHttpClient();
    } else {
        guardedStep(steps.startConnectivityWatch);
        guardedStep(openStorage);
        guardedStep([] { GlobalAction::initNewVersion(); });
        guardedStep([] { WindowConfig::isLoginFuc(); });
        prepareHttpClient();
        guardedStep(steps.setWindowSize);
        guardedStep([] { AppService::to()->init(); });
        guardedStep(steps.registerHotKey);
    }
    guardedStep(steps.startMultiWindowMessenger);
}
