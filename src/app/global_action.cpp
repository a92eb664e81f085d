/*
 * Copies version, screen and system facts into Global, and keeps the window geometry in the
 * key-value store with its size mirrored in Global::windowSize. The stored values are read back by
 * WindowConfig at the next start, so the key names must match there. Apart from initNewVersion,
 * the functions log a std::exception instead of passing it on, so start-up and window handling
 * continue. The store has to be open before the version or geometry functions are used.
 */
#include "app/global_action.h"

#include "config/global.h"
#include "utils/app_storage_util.h"
#include "utils/log_utils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <exception>
#include <stdexcept>
#include <functional>


void GlobalAction::getDeviceInfo() {
    try {
        const QString version = QCoreApplication::applicationVersion();
        // The version compiled in serves when the application object carries none.
        Global::appVersion = version.isEmpty() ? QStringLiteral(PARVOK_APP_VERSION) : version;
        // Without a GUI application or a primary screen the display values keep what they held
        // before.
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            if (QScreen* screen = gui->primaryScreen()) {
                Global::displayWidth = int(screen->size().width());
                Global::displayHeight = int(screen->size().height());
                Global::displayRatio = int(screen->devicePixelRatio());
            }
        }
        // The inner try keeps a failed system query from skipping the rest. The assignment comes
        // last, so Global::osVersion then keeps its earlier value.
        try {
            Global::osVersion = QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::kernelVersion();
        } catch (const std::exception& ex) {
            LogUtils::e(QStringLiteral("Failed to get OS version: ") + QString::fromUtf8(ex.what()));
        }
#ifndef QT_NO_DEBUG
        LogUtils::d(QStringLiteral("device: app %1, os %2, cpu %3, display %4x%5@%6")
                        .arg(Global::appVersion, Global::osVersion, QSysInfo::currentCpuArchitecture())
                        .arg(Global::displayWidth)
                        .arg(Global::displayHeight)
                        .arg(Global::displayRatio));
#endif
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("Failed to get device info: ") + QString::fromUtf8(ex.what()));
    }
}

void GlobalAction::initNewVersion() {
    Global::newVersion.setAndNotify(AppStorageUtil::getString(QStringLiteral("NEW_VERSION"), QStringLiteral("1.0.0")));
}

// Takes edges, not a size: left 100 and right 1300 are stored as "windowLeft" 100 and
// "screenWidth" 1200.
void GlobalAction::saveScreenSize(double left, double top, double right, double bottom) {
    try {
        const bool ok = AppStorageUtil::put(QStringLiteral("screenWidth"), right - left) &&
                        AppStorageUtil::put(QStringLiteral("screenHeight"), bottom - top) &&
                        AppStorageUtil::put(QStringLiteral("windowLeft"), left) &&
                        AppStorageUtil::put(QStringLiteral("windowTop"), top);
        // Thrown only to reach the handler below, so Global::windowSize changes only after all
        // four values were taken.
        if (!ok) throw std::runtime_error("the key-value store did not take the geometry");
        Global::windowSize = QSizeF(right - left, bottom - top);
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("保存屏幕宽高失败 ") + QString::fromUtf8(ex.what()));
    }
}

void GlobalAction::removeScreenSize() {
    try {
        for (const char* key : {"screenWidth", "screenHeight", "windowLeft", "windowTop", "AI_WIDTH"})
            AppStorageUtil::remove(QString::fromLatin1(key));
        // A zero size matches the stored default of 0.0, which WindowConfig reads as "no size
        // stored".
        Global::windowSize = QSizeF(0, 0);
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("移除屏幕宽高失败 ") + QString::fromUtf8(ex.what()));
    }
}
