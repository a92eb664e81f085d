/*
 * Tracks the pointer and turns a left release inside the bounds into a call of the stored action.
 * Each hover change asks for a repaint, so a subclass can read isHovered() while painting.
 */
#include "widget/common/hover_tap_widget.h"

#include <QMouseEvent>

HoverTapWidget::HoverTapWidget(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void HoverTapWidget::tap() {
    if (m_onTap) m_onTap();
}

void HoverTapWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void HoverTapWidget::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void HoverTapWidget::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}
