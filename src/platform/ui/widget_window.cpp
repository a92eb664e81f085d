/*
 * Sets a main window's flags, minimum size and geometry before showing it, so that it first
 * appears in its final form.
 */
#include "platform/ui/widget_window.h"

#include "app/window_config.h"

#include <QWidget>

void WidgetWindow::setSize(QWidget* window) {
    if (!window) return;
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setMinimumSize(WindowConfig::kMinimumSize);
    window->setWindowState(Qt::WindowNoState);
    // With no start geometry the widget keeps its own.
    if (const auto geometry = WindowConfig::startGeometry()) window->setGeometry(*geometry);
    window->show();
    window->raise();
    window->activateWindow();
}
