/*
 * Widens a window in two steps: grown works out the outer frame within the screen, and growWidth
 * turns that frame into the inner geometry setGeometry takes.
 */
#include "pages/content/widget/content_right_top/window_growth.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QRect WindowGrowth::grown(const QRect& frame, int extra, const QRect& available) {
    QRect out = frame;
    out.setWidth(frame.width() + std::max(0, extra));
    if (available.isEmpty()) return out;
    // The inner max keeps a frame already wider than the screen from being shrunk.
    out.setWidth(std::min(out.width(), std::max(frame.width(), available.width())));
    // Past the right edge: move left, but never past the left edge.
    const int overflow = out.right() - available.right();
    // On a screen spanning 0 to 1919, a frame at 1500 widened from 400 to 640 ends at 2139, so it
    // moves left by 220 to 1280.
    if (overflow > 0) out.moveLeft(std::max(available.left(), out.left() - overflow));
    return out;
}

void WindowGrowth::growWidth(QWidget* widget, int extra) {
    if (!widget) return;
    QWidget* window = widget->window();
    if (window->isMaximized() || window->isFullScreen()) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect frame = window->frameGeometry();
    const QRect target = grown(frame, extra, available);
    // The frame's border (none for the frameless main window) stays as it is.
    const QRect inner = window->geometry();
    const QRect geometry(target.left() + (inner.left() - frame.left()), inner.top(),
                         inner.width() + (target.width() - frame.width()), inner.height());
    window->setGeometry(geometry);
}
