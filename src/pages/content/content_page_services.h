#pragma once

#include "beans/version_models.h"

class QWidget;

// The version prompts, as the notes page needs them: the account pages
// build the real manager and register it in the ServiceRegistry; with none
// registered a notice or a badge tap does nothing.
class VersionUpdateDialogManager {
public:
    virtual ~VersionUpdateDialogManager() = default;

    // The registered manager, or null.
    static VersionUpdateDialogManager* getInstance();

    // A server's version notice: the manager shows its offer unless its
    // dialog is up already.
    virtual void onlyCheckVersion(const APPVersionSocketModel& model, QWidget* context) = 0;
    // The upgrade badge's tap: the manual check and its update dialog.
    virtual void getSysVersion(QWidget* context) = 0;
};
