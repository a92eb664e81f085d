/*
 * Sets up the main window: theme and locale first, then the router and the view that shows its
 * pages, then the overlay host. Afterwards it only reacts to text scale changes, resizing and
 * closing.
 */
#include "app/app_page.h"

#include "app/app_service.h"
#include "config/global.h"
#include "platform/app_shutdown.h"
#include "routes/app_routes.h"
#include "routes/router_view.h"
#include "widget/overlay_host.h"
#include "widget/view_theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>

AppPage::AppPage(QWidget* parent) : QWidget(parent) {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) ViewTheme::apply(*app);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    setWindowTitle(QStringLiteral("Parvok"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setObjectName(QStringLiteral("AppPage"));
    // The view is built on the router, so the router comes first. Both have this window as parent,
    // and Qt deletes them with it.
    m_router = new AppRouter(AppRoutes::startLocation(isLoginPage), this);
    m_view = new RouterView(m_router, this);
    OverlayHost::attach(this);
    // Every text of the window follows the scale at once.
    textScaleNotifier.listen(this, [this](const double&) {
        setFont(ViewTheme::font(14));
        for (QWidget* child : findChildren<QWidget*>()) child->update();
    });
    setFont(ViewTheme::font(14));
}

// The notifier is global and outlives the window, so its callback, which captures this, must be
// removed.
AppPage::~AppPage() { textScaleNotifier.unlisten(this); }

void AppPage::resizeEvent(QResizeEvent*) { m_view->setGeometry(rect()); }

void AppPage::closeEvent(QCloseEvent* event) {
    event->accept();
    AppShutdown::quit();
}
