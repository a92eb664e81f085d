#pragma once

#include <QtGlobal>

namespace test {
// Asks a window to close the way a window manager or the taskbar does
// (WM_DELETE_WINDOW), over the test's own X connection.
bool requestClose(quint32 windowId);
}  // namespace test
