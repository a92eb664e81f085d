/*
 * Ties the sign-in controller's life to the page widget. The constructor registers the controller
 * and then builds the two panes, the destructor takes it out of the registry, and the first show
 * queues the version check on the event loop. The controller is held through a QPointer, since a
 * finished sign-in deletes it while the page may still stand.
 */
#include "pages/login/login_page.h"

#include "app/download_update_helper.h"
#include "app/global_action.h"
#include "config/global.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_page_services.h"
#include "pages/login/login_left.h"
#include "pages/login/login_right.h"
#include "pages/page_controllers.h"
#include "utils/async.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "widget/views_resources.h"

#include <QHBoxLayout>
#include <QPainter>
#include <exception>

LoginPage::LoginPage(LoginPageController::Navigate go, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LoginPage"));
    initViewsResources();
    // A notes page left from an earlier sign-in must not outlive it.
    if (ServiceRegistry::isRegistered<ContentController>()) PageControllers::removeAll();
    m_controller = LoginPageController::registerInstance(std::move(go), this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_banner = new LoginLeft(this);
    m_form = new loginRight(this);
    row->addWidget(m_banner, 2);
    row->addWidget(m_form, 3);
}

// After a finished sign-in the QPointer is null, and the registry may by then hold another page's
// controller, so the entry is removed only when it is this page's own.
LoginPage::~LoginPage() {
    // The page is gone: its controller ends with it unless a sign-in did so.
    if (m_controller && ServiceRegistry::find<LoginPageController>() == m_controller.data())
        ServiceRegistry::remove<LoginPageController>();
}

void LoginPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again when the page is hidden and reshown; the flag lets the first one
    // alone queue the check.
    if (m_firstFrameQueued) return;
    m_firstFrameQueued = true;
    postToLoop(this, [this] { checkVersion(); });
}

void LoginPage::checkVersion() {
    try {
        // The manager installs the update dialogs the offer opens.
        VersionUpdateDialogManager::getInstance();
        GlobalAction::getSysVersionInfo(false, this, [this](bool) {
            if (Global::isForceUpataSys || Global::isUpataSys) DownloadUpdateHelper::showUpdateDialog(this);
        });
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("版本检查失败 ") + QString::fromUtf8(error.what()));
    }
}
