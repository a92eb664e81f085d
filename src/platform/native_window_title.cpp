/*
 * Empties an X11 window's title by overwriting its title properties with zero bytes through Qt's
 * own xcb connection; a build without PARVOK_HAVE_XCB gets a function that does nothing.
 */
#include "platform/native_window_title.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>

#ifdef PARVOK_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {
xcb_atom_t atomNamed(xcb_connection_t* conn, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(conn, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The reply is null on error and otherwise allocated for the caller, so it is released with
    // free, which accepts null.
    free(reply);
    return atom;
}
}  // namespace

void NativeWindowTitle::clear(QWindow* window) {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* conn = app ? app->connection() : nullptr;
    if (!conn || !window || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // winId() creates the native window if there is none yet.
    const auto id = xcb_window_t(window->winId());
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    const xcb_atom_t netName = atomNamed(conn, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atomNamed(conn, "UTF8_STRING");
    if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, nullptr);
    // xcb buffers requests; the flush sends them now.
    xcb_flush(conn);
}
#else
void NativeWindowTitle::clear(QWindow*) {}
#endif
