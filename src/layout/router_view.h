#pragma once

#include <QPointer>
#include <QWidget>

class AppRouter;
#include "layout/desk_unit_desk_navigation.h"

// Draws the router: a page outside the shell (login, splash) fills the
// window with the caption buttons over it; a shell route shows the shell,
// which lives while shell routes are shown and is rebuilt after a sign-in.
class RouterView : public QWidget {
    Q_OBJECT
public:
    explicit RouterView(AppRouter* router, QWidget* parent = nullptr);

    DeskUnitDeskNavigation* shell() const { return m_shell; }
    // The page outside the shell now shown; nullptr inside the shell.
    QWidget* topLevelPage() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void layoutChildren();

    QPointer<AppRouter> m_router;
    QPointer<DeskUnitDeskNavigation> m_shell;
    QPointer<QWidget> m_page;
    QString m_pageLocation;
};
