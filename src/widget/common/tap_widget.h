#pragma once

#include <QWidget>
#include <functional>

// A hand-drawn control that keeps every press on it to itself (the widget
// under it never sees one, so a card around it neither opens nor drags) and
// runs its action when a press is released over it. Compare HoverTapWidget,
// which lets presses through.
class TapWidget : public QWidget {
public:
    explicit TapWidget(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};
