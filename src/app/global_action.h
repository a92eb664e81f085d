#pragma once

#include "utils/async.h"

#include <QString>

// Device and version facts, and the newest known version.
class GlobalAction {
public:
    // Fills the device and version values of Global. In debug builds the
    // device data is printed, without any device identifier.
    static void getDeviceInfo();
    // Loads "NEW_VERSION" (default "1.0.0") into Global::newVersion and
    // notifies its listeners even when the value did not change.
    static void initNewVersion();
    // The version part (global_action_version.cpp).
    // A non-empty version is stored as "NEW_VERSION" and notifies
    // Global::newVersion even when unchanged; an empty one does nothing.
    static void setNewVersion(const QString& version);
    // Asks "/v1/sys/version" and sets the update flags from the reply
    // (isUserClick: the user asked, so a postponed version is offered again).
    // done(true) when the server answered and its versions could be
    // compared; done(false) for no reply, a bad reply or a version that
    // cannot be compared, which changes no flag. Never fails otherwise;
    // dropped when `context` is gone.
    static void getSysVersionInfo(bool isUserClick, QObject* context, Completion<bool> done);
    // Compares the running version with Global::profile and sets (never
    // clears) the forced or the optional update flag. False, with no flag
    // changed, when a version cannot be compared.
    static bool checkUpdate();
    // The manual check: the update dialog when a flag is set, otherwise
    // "当前已是最新版本", or "检查更新失败，请稍后重试" when the check failed.
    static void getSysVersion(QObject* context);
    // Stores a window rectangle given by its edges ("screenWidth",
    // "screenHeight", "windowLeft", "windowTop") and mirrors its size in
    // Global::windowSize.
    static void saveScreenSize(double left, double top, double right, double bottom);
    // Forgets the stored geometry and "AI_WIDTH"; Global::windowSize becomes zero.
    static void removeScreenSize();
};
