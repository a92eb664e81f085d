#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

class QMenu;
class QWindow;

// The tray icon of the main window with its menu "打开主面板" / "退出Parvok".
// While the login page is shown its clicks do nothing. On a desktop without
// a tray nothing is created and that is logged.
class Tray : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOpenLabel = "打开主面板";
    static constexpr const char* kQuitLabel = "退出Parvok";
    static constexpr const char* kIconPath = ":/desktop/svg/ic_tray.svg";

    // Creates the tray for the window, or nullptr when the desktop has none.
    static Tray* initSystemTray(QWindow* mainWindow, QObject* parent);

    Tray(QWindow* mainWindow, QObject* parent);

    QMenu* menu() const { return m_menu; }
    QSystemTrayIcon* icon() const { return m_icon; }
    // The name of a tray event as it is logged ("click", "right-click", ...).
    static QString eventName(QSystemTrayIcon::ActivationReason reason);
    // Reacts to a tray event: a click shows the window, a right-click pops
    // up the menu; nothing on the login page.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);
    void showMainWindow();

Q_SIGNALS:
    // The menu is about to pop up from a right-click (tests).
    void menuRequested();

private:
    QPointer<QWindow> m_window;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
};
