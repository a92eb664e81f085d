#include "config/global.h"

#include "app/app_service.h"
#include "utils/app_settings.h"
#include "app/global_action.h"
#include "app/window_config.h"
#include "utils/app_storage_util.h"
#include "utils/log_utils.h"

#include <exception>

AppEnvironment Global::runEnv = AppEnvironment::release;
Observable<bool> Global::isNetWorkConnect{true};
QSizeF Global::windowSize{0, 0};
Observable<QString> Global::newVersion{QStringLiteral("1.0.0")};
QString Global::appVersion;
QString Global::osVersion;
int Global::displayWidth = 0;
int Global::displayHeight = 0;
int Global::displayRatio = 0;
QStringList Global::UnUpdateList;
bool Global::isUpataSys = false;
bool Global::isForceUpataSys = false;
SysVersion Global::profile;
QStringList Global::changeBlog;

bool isLoginPage = false;
bool isDetailViewOpen = false;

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
