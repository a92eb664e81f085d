/*
 * Accepts presses and releases, and runs the action when the release lies inside the bounds,
 * whichever mouse button was used.
 */
#include "widget/common/tap_widget.h"

#include <QMouseEvent>

TapWidget::TapWidget(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void TapWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TapWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}
