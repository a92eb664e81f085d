#pragma once

#include <QWidget>

// A frameless tool window of another window for a pop-up next to the
// editor: shown without activation and refusing the focus (a click in it
// does not activate it either), so the text being typed keeps the focus.
class ToolLayer : public QWidget {
public:
    explicit ToolLayer(QWidget* window)
        : QWidget(window, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }
};
