#pragma once

#include "beans/version_models.h"

#include <QObject>

class QWidget;

// The version prompts of the process: the server's notices, the manual
// check and the postponement. One per process, made by getInstance on first
// use and kept in the ServiceRegistry (tests may put their own there).
// Making it also installs the update dialogs as the way
// DownloadUpdateHelper::showUpdateDialog opens them, so whatever offers an
// update (the sign-in window, the badge, the manual check) makes it first.
//
// While `shown` is set a notice opens no further dialog. A notice sets it;
// "暂不升级" clears it 5 s (installed clock) later and pulls the notes and
// tags the notes page may have missed meanwhile; "立即升级" leaves it set.
class VersionUpdateDialogManager {
public:
    static constexpr int kRearmMs = 5000;

    VersionUpdateDialogManager();
    virtual ~VersionUpdateDialogManager() = default;

    // The registered manager, made on first use.
    static VersionUpdateDialogManager* getInstance();
    // Makes DownloadUpdateHelper::showUpdateDialog open UpdateVersionDialog.
    static void installDialogs();

    // A server's notice: copied into Global::profile, both flags set from
    // it, and its offer opened; nothing when a dialog is already shown.
    // The notice is not compared with the running version.
    virtual void onlyCheckVersion(const APPVersionSocketModel& model, QWidget* context);
    // The upgrade badge's tap: the manual check.
    virtual void getSysVersion(QWidget* context);
    // After "暂不升级": re-arms the notices 5 s later when a notice's dialog
    // was shown; otherwise does nothing.
    void restShow();

    bool isShown() const { return m_shown; }
    // A re-arm is counting down.
    bool isRearming() const { return m_rearming; }

private:
    void rearm();

    bool m_shown = false;
    bool m_rearming = false;
    QObject m_timers;  // owns the pending re-arm
};
