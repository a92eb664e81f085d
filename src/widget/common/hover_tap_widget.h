#pragma once

#include <QWidget>
#include <functional>

// A hand-drawn control that knows whether the pointer is over it and runs
// its action on a left click released over it (a press dragged off and
// released elsewhere does nothing). Subclasses paint the hovered look.
class HoverTapWidget : public QWidget {
    Q_OBJECT
public:
    explicit HoverTapWidget(std::function<void()> onTap, QWidget* parent = nullptr);

    bool isHovered() const { return m_hover; }
    // Runs the action as a click does.
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_hover = false;
};
