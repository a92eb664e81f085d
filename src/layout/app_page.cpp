#include "layout/app_page.h"

#include "app/app_service.h"
#include "config/global.h"
#include "layout/router_view.h"
#include "pages/app_routes.h"
#include "platform/app_shutdown.h"
#include "point/idle_detector.h"
#include "widget/overlay_host.h"
#include "widget/view_theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QWindow>

AppPage::AppPage(QWidget* parent) : QWidget(parent) {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) ViewTheme::apply(*app);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    setWindowTitle(QStringLiteral("Parvok"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setObjectName(QStringLiteral("AppPage"));
    m_router = new AppRouter(AppRoutes::startLocation(isLoginPage), this);
    m_view = new RouterView(m_router, this);
    // Connected after the view's own handler, so the shell is already swapped.
    connect(m_router, &AppRouter::changed, this, &AppPage::followShell);
    followShell();
    OverlayHost::attach(this);
    // Every text of the window follows the scale at once.
    textScaleNotifier.listen(this, [this](const double&) {
        setFont(ViewTheme::font(14));
        for (QWidget* child : findChildren<QWidget*>()) child->update();
    });
    setFont(ViewTheme::font(14));
}

AppPage::~AppPage() { textScaleNotifier.unlisten(this); }

IdleDetector* AppPage::idleDetector() const { return m_idle; }

void AppPage::followShell() {
    QWidget* shell = m_view->shell();
    if (shell == m_idleShell) return;
    delete m_idle;
    m_idleShell = shell;
    if (!shell) return;
    m_idle = new IdleDetector([this](QObject* receiver) { return isShellInput(receiver); }, shell);
    m_idle->watch(QCoreApplication::instance());
}

bool AppPage::isShellInput(QObject* receiver) const {
    // The pointer's moves reach only the native window unless a widget
    // tracks the mouse; the shell fills that window.
    if (receiver && receiver == windowHandle()) return true;
    for (QObject* o = receiver; o; o = o->parent())
        if (o == m_idleShell) return true;
    return false;
}

void AppPage::resizeEvent(QResizeEvent*) { m_view->setGeometry(rect()); }

void AppPage::closeEvent(QCloseEvent* event) {
    event->accept();
    AppShutdown::quit();
}
