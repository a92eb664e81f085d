#pragma once

#include <QPointer>
#include <QWidget>

class AppRouter;
class IdleDetector;
class RouterView;

// The application root: the main window. It owns the router (starting at
// "/login" while no one is signed in, else "/home"), applies the theme and the
// zh_CN locale, carries the overlay host of toasts and dialogs, and re-lays
// its text out whenever the text scale changes. While the shell is shown, its
// idle detector measures use time from the input anywhere in the shell.
class AppPage : public QWidget {
    Q_OBJECT
public:
    explicit AppPage(QWidget* parent = nullptr);
    ~AppPage() override;

    AppRouter* router() const { return m_router; }
    RouterView* view() const { return m_view; }
    // The shell's idle detector; nullptr outside the shell.
    IdleDetector* idleDetector() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Before the shell intercepts closing (the login page), a close ends the
    // process in order.
    void closeEvent(QCloseEvent* event) override;

private:
    // Gives each shell its own idle detector, made with it and gone with it.
    void followShell();
    bool isShellInput(QObject* receiver) const;

    AppRouter* m_router;
    RouterView* m_view;
    QPointer<QWidget> m_idleShell;
    QPointer<IdleDetector> m_idle;
};
