#pragma once

class QWidget;

// Window start-up for a main window that is a widget: the widget keeps its
// own size constraints and geometry, so they are set on it rather than on
// its native window.
class WidgetWindow {
public:
    WidgetWindow() = delete;

    // Frameless caption, minimum size, the initial geometry of WindowConfig,
    // then shown and focused.
    static void setSize(QWidget* window);
};
