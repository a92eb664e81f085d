#pragma once

#include <QRect>

class QWidget;

// Widening the main window when the tag pane opens in a narrow window.
class WindowGrowth {
public:
    WindowGrowth() = delete;

    // The frame `frame` widened by `extra` pixels, kept on `available`: the
    // right edge stays on it (the frame moves left when needed, never past
    // the left edge) and the width never exceeds it. The height and the
    // top are unchanged; an empty `available` leaves the frame only widened.
    static QRect grown(const QRect& frame, int extra, const QRect& available);

    // Widens the top-level window of `widget` by `extra` pixels as above,
    // on the available geometry of the screen it is on. A maximised or
    // full-screen window already fills its screen and is left alone.
    static void growWidth(QWidget* widget, int extra);
};
