#pragma once

class QWindow;

// Qt never gives a window an empty title: with none it shows the
// application's name. A window that must show no title at all has its
// native title cleared here, after Qt set its own; call it again after
// every title change. Where the window system is not X11 it does nothing.
namespace NativeWindowTitle {
void clear(QWindow* window);
}
