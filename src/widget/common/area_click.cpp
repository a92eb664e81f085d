/*
 * Tracks a left click across two events with one flag, set by a press inside the area.
 */
#include "widget/common/area_click.h"

#include <QMouseEvent>

#include <utility>

bool AreaClick::press(QMouseEvent* event, const QRect& area) {
    event->accept();
    m_pressed = event->button() == Qt::LeftButton && area.contains(event->position().toPoint());
    return m_pressed;
}

bool AreaClick::release(QMouseEvent* event, const QRect& area) {
    event->accept();
    // The exchange runs first, so any release ends the click, even one outside or by another
    // button.
    return std::exchange(m_pressed, false) && event->button() == Qt::LeftButton &&
           area.contains(event->position().toPoint());
}
