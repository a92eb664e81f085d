#pragma once

#include <QRect>

class QMouseEvent;

// A click on one area of a view: a left press inside the area, released
// inside it again. The view's mouse handlers pass their events on; both are
// accepted, so that a frame around the view never takes the press for a
// click of its own.
class AreaClick {
public:
    // Takes a press; true when it begins a click.
    bool press(QMouseEvent* event, const QRect& area);
    // Takes the release; true when it ends a click begun inside `area`.
    bool release(QMouseEvent* event, const QRect& area);
    // Between a press that began a click and its release.
    bool isPressed() const { return m_pressed; }

private:
    bool m_pressed = false;
};
