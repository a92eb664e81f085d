/*
 * Offers a new version in a dialog, follows the download in a second one, and holds back further
 * version notices while an offer is marked as shown. A notice is first copied into Global and its
 * profile, and the offer dialog reads its texts and the forced flag from there.
 * DownloadUpdateHelper gets openUpdateDialog as its presenter, so the manager asks the helper for
 * the dialog instead of building it. Choosing "later" goes through the helper to restShow(), which
 * after a delay lifts the mark and has the notes page fetch again.
 */
#include "pages/content/widget/content_page_services.h"

#include "app/download_update_helper.h"
#include "app/global_action.h"
#include "config/global.h"
#include "pages/content/widget/content_controller.h"
#include "platform/installer_launcher.h"
#include "platform/utils_system.h"
#include "sync_manager/utils_sync.h"
#include "utils/app_settings.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/utils.h"
#include "utils/utils_version.h"
#include "widget/dialog/update_version_dialog.h"
#include "widget/dialog/updating_dialog.h"
#include "widget/overlay_host.h"

#include <QPointer>
#include <QWidget>
#include <exception>

namespace {
// A null context, or one that is not a widget, gives null, which openUpdateDialog turns into a
// logged return.
QWidget* viewOf(QObject* context) {
    auto* view = qobject_cast<QWidget*>(context);
    return view ? view->window() : nullptr;
}

// The program exits only once the page has opened; if that fails it keeps running.
void openFallbackPage() {
    if (!Utils::openUrl(AppSettings::downloadPageUrl())) {
        LogUtils::e(QStringLiteral("打开官网失败"));
        return;
    }
    installerLauncher().exit(0);
}

// Declared ahead because the two dialogs lead to each other: upgrading opens the progress, and
// closing a forced progress reopens the offer.
void openUpdateDialog(QObject* context);

void openUpdatingDialog(OverlayHost* host) {
    UpdatingDialog::Options options;
    options.onFallback = openFallbackPage;
    // A forced update cannot be put off: closing the progress leads back to
    // the offer, from which the user can try again.
    const QPointer<OverlayHost> place(host);
    // The forced flag is read when the dialog closes, not when it is built, so a notice handled in
    // between counts.
    options.onClose = [place] {
        if (place && Global::isForceUpataSys) openUpdateDialog(place->window());
    };
    auto* dialog = new UpdatingDialog(host, std::move(options));
    const QPointer<UpdatingDialog> guard(dialog);
    dialog->start();
    // The dialog may be gone once start() returns, and again when the callback runs, so the guard
    // is tested at both points.
    if (guard) DownloadUpdateHelper::DownloadUpdate(dialog, [guard] {
        if (guard) guard->offerClose();
    });
}

void openUpdateDialog(QObject* context) {
    OverlayHost* host = OverlayHost::of(viewOf(context));
    if (!host) {
        LogUtils::e(QStringLiteral("update dialog: its view is gone"));
        return;
    }
    UpdateVersionDialog::Options options;
    options.latestVersion = Global::profile.latestVersion;
    options.currentVersion = Global::appVersion;
    options.lines = Global::changeBlog;
    options.forced = Global::isForceUpataSys;
    const QPointer<OverlayHost> guard(host);
    options.onUpgrade = [guard] {
        if (guard) openUpdatingDialog(guard);
    };
    options.onLater = [guard] {
        DownloadUpdateHelper::cancelClientUpgrade(guard, [] { VersionUpdateDialogManager::getInstance()->restShow(); });
    };
    (new UpdateVersionDialog(host, std::move(options)))->open();
}
}  // namespace

VersionUpdateDialogManager::VersionUpdateDialogManager() { installDialogs(); }

VersionUpdateDialogManager* VersionUpdateDialogManager::getInstance() {
    // Created on first use and then owned by the registry, so callers must not delete the pointer.
    if (auto* manager = ServiceRegistry::find<VersionUpdateDialogManager>()) return manager;
    return ServiceRegistry::put(std::make_unique<VersionUpdateDialogManager>());
}

void VersionUpdateDialogManager::installDialogs() {
    DownloadUpdateHelper::setDialogPresenter(openUpdateDialog);
}

void VersionUpdateDialogManager::onlyCheckVersion(const APPVersionSocketModel& model, QWidget* context) {
    if (m_shown) return;
    m_shown = true;
    try {
        Global::profile.latestVersion = model.version;
        Global::profile.changeBlog = model.releaseContent;
        Global::profile.downloadUrl = model.downloadUrl;
        GlobalAction::setNewVersion(model.version);
        // Only the value 1 forces the update; 0 or 2, for example, leaves it optional.
        Global::isForceUpataSys = model.isRequired == 1;
        Global::isUpataSys = true;
        if (!model.releaseContent.isEmpty()) Global::changeBlog = Utils::splitChangeBlog(model.releaseContent);
        // Comes last because openUpdateDialog reads the Global fields set above.
        DownloadUpdateHelper::showUpdateDialog(context);
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("版本通知处理失败 ") + QString::fromUtf8(ex.what()));
    }
}

void VersionUpdateDialogManager::getSysVersion(QWidget* context) { GlobalAction::getSysVersion(context); }

void VersionUpdateDialogManager::restShow() {
    // Without a shown offer there is nothing to lift, and m_rearming keeps repeated calls from
    // starting a second timer.
    if (!m_shown || m_rearming) return;
    m_rearming = true;
    AppTimer::singleShot(kRearmMs, &m_timers, [this] { rearm(); });
}

void VersionUpdateDialogManager::rearm() {
    // Both flags are cleared before the refresh, so an exception there cannot keep later notices
    // blocked.
    m_rearming = false;
    m_shown = false;
    try {
        if (auto* notes = ServiceRegistry::find<ContentController>()) {
            // A finished pull leaves no page to ask for: start from the first
            // page again, unless a pull is running (it reads the same pages).
            if (!notes->isPulling) {
                notes->serverPage = 1;
                notes->hasMorePages = true;
            }
            notes->getNoteList(Utils::getLastUpdataTime());
            notes->initTagList();
        }
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("版本提示重置失败 ") + QString::fromUtf8(ex.what()));
    }
}
