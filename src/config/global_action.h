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
    // Stores the newest version and notifies Global::newVersion.
    static void setNewVersion(const QString& version);
    // The version check. Until the self-update is built it asks nothing and
    // offers no update: both update flags of Global stay false, and `done`
    // runs on a later loop turn (dropped when `context` is gone).
    static void getSysVersionInfo(bool isUserClick, QObject* context, Completion<> done);
    // Stores a window rectangle given by its edges ("screenWidth",
    // "screenHeight", "windowLeft", "windowTop") and mirrors its size in
    // Global::windowSize.
    static void saveScreenSize(double left, double top, double right, double bottom);
    // Forgets the stored geometry and "AI_WIDTH"; Global::windowSize becomes zero.
    static void removeScreenSize();
};
