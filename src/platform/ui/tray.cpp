/*
 * Puts an icon in the system tray and routes its activations: a click brings the main window to
 * the front, a right-click pops up the menu. Callers start with initSystemTray, which tests for a
 * tray first. The shared isLoginPage flag is read at each activation, so a change takes effect at
 * the next click.
 */
#include "platform/ui/tray.h"

#include "config/global.h"
#include "platform/app_shutdown.h"
#include "platform/hot_key.h"
#include "utils/log_utils.h"
#include "widget/views_resources.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QWindow>


Tray* Tray::initSystemTray(QWindow* mainWindow, QObject* parent) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        LogUtils::i(QStringLiteral("no system tray on this desktop: tray icon skipped"));
        return nullptr;
    }
    auto* tray = new Tray(mainWindow, parent);
    // The constructor leaves the icon hidden, so a Tray made directly needs this call too.
    tray->icon()->show();
    return tray;
}

Tray::Tray(QWindow* mainWindow, QObject* parent) : QObject(parent), m_window(mainWindow) {
    // Comes before the icon below, whose path points into the Qt resources.
    initViewsResources();
    m_menu = new QMenu();
    // The menu is a widget and cannot have this plain QObject as parent, so its deletion is tied
    // to the tray's end here.
    connect(this, &QObject::destroyed, m_menu, &QObject::deleteLater);
    connect(m_menu->addAction(QString::fromUtf8(kOpenLabel)), &QAction::triggered, this, &Tray::showMainWindow);
    m_menu->addSeparator();
    m_menu->addSeparator();
    connect(m_menu->addAction(QString::fromUtf8(kQuitLabel)), &QAction::triggered, this, [] { AppShutdown::quit(); });

    m_icon = new QSystemTrayIcon(QIcon(QString::fromLatin1(kIconPath)), this);
    // The menu is popped up by hand, so that the login page can refuse it.
    connect(m_icon, &QSystemTrayIcon::activated, this, &Tray::handleActivation);
}

QString Tray::eventName(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger: return QStringLiteral("click");
    case QSystemTrayIcon::Context: return QStringLiteral("right-click");
    case QSystemTrayIcon::DoubleClick: return QStringLiteral("double-click");
    case QSystemTrayIcon::MiddleClick: return QStringLiteral("middle-click");
    default: return QStringLiteral("unknown");
    }
}

void Tray::handleActivation(QSystemTrayIcon::ActivationReason reason) {
    LogUtils::d(QStringLiteral("eventName: ") + eventName(reason));
    // Tested before the reason, so it holds back the menu, and with it the quit entry, as well as
    // the window.
    if (isLoginPage) {
        LogUtils::d(QStringLiteral("当前在登录页"));
        return;
    }
    // Double and middle clicks are logged above but start nothing.
    if (reason == QSystemTrayIcon::Trigger) {
        showMainWindow();
    } else if (reason == QSystemTrayIcon::Context) {
        Q_EMIT menuRequested();
        m_menu->popup(QCursor::pos());
    }
}

void Tray::showMainWindow() { bringWindowToFront(m_window); }
