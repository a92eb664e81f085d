#pragma once

#include <QWidget>

class AppRouter;
class RouterView;

// The application root: the main window. It owns the router (starting at
// "/login" while no one is signed in, else "/home"), applies the theme and the
// zh_CN locale, carries the overlay host of toasts and dialogs, and re-lays
// its text out whenever the text scale changes.
class AppPage : public QWidget {
    Q_OBJECT
public:
    explicit AppPage(QWidget* parent = nullptr);
    ~AppPage() override;

    AppRouter* router() const { return m_router; }
    RouterView* view() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Before the shell intercepts closing (the login page), a close ends the
    // process in order.
    void closeEvent(QCloseEvent* event) override;

private:
    AppRouter* m_router;
    RouterView* m_view;
};
