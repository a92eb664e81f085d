/*
 * Grabs a letter chord on the X11 root window, turns its press and release into callbacks, and
 * shows, focuses or minimises a window. registerHotKey() translates the chord into X terms, drops
 * an earlier grab, takes the new one and only then stores the state and installs the event filter.
 * nativeEventFilter() compares X key events with that state, where a zero m_keyCode means that
 * nothing is grabbed. ungrab() undoes the filter and the grab. Without PARVOK_HAVE_XCB
 * registration logs and fails, while the window functions still work through Qt alone.
 */
#include "platform/hot_key.h"

#include "utils/log_utils.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QUuid>
#include <QWindow>

#ifdef PARVOK_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

QJsonObject HotKey::toJson() const {
    QJsonArray mods;
    // The names are added in this fixed order, so the open key gives control, then alt.
    if (modifiers & Qt::ControlModifier) mods.append(QStringLiteral("control"));
    if (modifiers & Qt::AltModifier) mods.append(QStringLiteral("alt"));
    if (modifiers & Qt::ShiftModifier) mods.append(QStringLiteral("shift"));
    if (modifiers & Qt::MetaModifier) mods.append(QStringLiteral("meta"));
    return {{QStringLiteral("identifier"), identifier},
            {QStringLiteral("key"), QStringLiteral("keyO")},
            {QStringLiteral("modifiers"), mods},
            {QStringLiteral("scope"), scope}};
}

const HotKey& iOpenKey() {
    static const HotKey key{Qt::Key_O, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("system"),
                            QUuid::createUuid().toString(QUuid::WithoutBraces)};
    return key;
}

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent) {}

// Without this the X server would keep the chord reserved for as long as the application's
// connection stays open.
GlobalHotKey::~GlobalHotKey() { ungrab(); }

#ifdef PARVOK_HAVE_XCB
namespace {
// Null before the application object exists and when Qt runs on something other than X11, such as
// Wayland. The connection belongs to Qt and must not be closed here.
xcb_connection_t* x11Connection() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

// Only letters are needed here: the key code that carries the letter's keysym.
xcb_keycode_t keyCodeForLetter(xcb_connection_t* conn, QChar letter) {
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const xcb_keycode_t first = setup->min_keycode;
    // The range is inclusive, hence the 1: key codes 8 to 255 make 248, which still fits the
    // one-byte count of the request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, first, quint8(count)), nullptr);
    if (!reply) return 0;
    // For Latin letters the keysym equals the character code, so O is looked for as 0x6f and 0x4f.
    const xcb_keysym_t lower = letter.toLower().unicode();
    const xcb_keysym_t upper = letter.toUpper().unicode();
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    // X key codes start at 8, which leaves 0 free to mean "not found" here and "not registered" in
    // m_keyCode.
    xcb_keycode_t found = 0;
    for (int code = 0; code < count && !found; ++code) {
        for (int i = 0; i < perCode; ++i) {
            // The reply is one flat table with perCode keysyms for each key code. With first = 8
            // and perCode = 7, index 24 covers entries 168 to 174 and stands for key code 32.
            const xcb_keysym_t sym = syms[code * perCode + i];
            if (sym == lower || sym == upper) {
                found = xcb_keycode_t(first + code);
                break;
            }
        }
    }
    // The caller owns an XCB reply, and syms points into it, so it is freed only after the search.
    free(reply);
    return found;
}

// The lock modifiers that X reports as part of the state.
constexpr quint16 kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The state bits that must match the chord. Lock bits and mouse buttons are left out: Ctrl+Alt
// with Num Lock on is 0x1c, which this mask reduces to 0x0c.
constexpr quint16 kChordMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
}  // namespace

bool GlobalHotKey::registerHotKey(const HotKey& hotKey, std::function<void()> onKeyDown,
                                  std::function<void()> onKeyUp) {
    xcb_connection_t* conn = x11Connection();
    if (!conn) {
        LogUtils::i(QStringLiteral("hot key unavailable: no X11 session"));
        return false;
    }
    // Qt numbers these keys like the capital letters in ASCII, which is what lets the key be cast
    // to a character below.
    if (hotKey.key < Qt::Key_A || hotKey.key > Qt::Key_Z) {
        LogUtils::e(QStringLiteral("hot key unavailable: only letter keys are supported"));
        return false;
    }
    const xcb_keycode_t code = keyCodeForLetter(conn, QChar(char16_t(hotKey.key)));
    if (!code) {
        LogUtils::e(QStringLiteral("hot key unavailable: the keyboard has no such key"));
        return false;
    }
    // Alt is taken to be Mod1 and Meta to be Mod4, the usual X assignment. Ctrl+Alt becomes 0x04 |
    // 0x08 = 0x0c.
    quint16 mods = 0;
    if (hotKey.modifiers & Qt::ControlModifier) mods |= XCB_MOD_MASK_CONTROL;
    if (hotKey.modifiers & Qt::AltModifier) mods |= XCB_MOD_MASK_1;
    if (hotKey.modifiers & Qt::ShiftModifier) mods |= XCB_MOD_MASK_SHIFT;
    if (hotKey.modifiers & Qt::MetaModifier) mods |= XCB_MOD_MASK_4;

    // The old grab can only be released while the members still describe it. A failure above this
    // point leaves the earlier chord working; a failure below leaves none registered.
    ungrab();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    bool ok = true;
    for (quint16 variant : kLockVariants) {
        // The 0 (owner_events) has the events reported on the root window, which the filter tests
        // for. The checked form lets the loop wait for the server's answer, since a chord held by
        // another client comes back as an error.
        xcb_void_cookie_t cookie = xcb_grab_key_checked(conn, 0, root, quint16(mods | variant), code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(conn, cookie)) {
            free(error);
            ok = false;
        }
    }
    if (!ok) {
        // All four variants or none: a partial grab would work or not depending on the lock keys.
        // Releasing a variant that was never obtained has no effect.
        for (quint16 variant : kLockVariants) xcb_ungrab_key(conn, code, root, quint16(mods | variant));
        xcb_flush(conn);
        LogUtils::e(QStringLiteral("hot key unavailable: another program holds the chord"));
        return false;
    }
    xcb_flush(conn);
    m_keyCode = code;
    m_modMask = mods;
    m_root = root;
    m_onKeyDown = std::move(onKeyDown);
    m_onKeyUp = std::move(onKeyUp);
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

void GlobalHotKey::ungrab() {
    if (!m_keyCode) return;
    // The application object may already be gone when this runs from the destructor.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    if (xcb_connection_t* conn = x11Connection()) {
        for (quint16 variant : kLockVariants) xcb_ungrab_key(conn, m_keyCode, m_root, quint16(m_modMask | variant));
        xcb_flush(conn);
    }
    m_keyCode = 0;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_keyCode || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client and would spoil the comparison with the
    // type.
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    // XCB defines the release event as the same structure as the press, so one cast serves both.
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->detail != m_keyCode || key->event != m_root) return false;
    if (type == XCB_KEY_PRESS) {
        // An exact match, not a subset: with Shift added the state is 0x0d, not 0x0c, and the
        // event is left to Qt.
        if ((key->state & kChordMask) != m_modMask) return false;
        m_pressed = true;
        if (m_onKeyDown) m_onKeyDown();
        return true;
    }
    // The modifiers may be let go before the key: its release ends the chord.
    if (!m_pressed) return false;
    m_pressed = false;
    if (m_onKeyUp) m_onKeyUp();
    return true;
}
#else
bool GlobalHotKey::registerHotKey(const HotKey&, std::function<void()>, std::function<void()>) {
    LogUtils::i(QStringLiteral("hot key unavailable on this platform"));
    return false;
}
void GlobalHotKey::ungrab() {}
bool GlobalHotKey::nativeEventFilter(const QByteArray&, void*, qintptr*) { return false; }
#endif

void toggleMainWindow(QWindow* window) {
    if (!window) return;
    const bool minimised = window->windowStates() & Qt::WindowMinimized;
    // A visible window that lies behind others is not active, so it is brought forward rather than
    // minimised.
    if (window->isVisible() && !minimised && window->isActive()) {
        window->showMinimized();
        return;
    }
    bringWindowToFront(window);
}

#ifdef PARVOK_HAVE_XCB
namespace {
// True when a window manager runs (it names its check window on the root).
bool windowManagerRuns(xcb_connection_t* conn, xcb_window_t root) {
    // X takes the name with its length, so the terminating zero is left out of the count.
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 asks for the atom only if it already exists. If no client has ever used the name, the
    // answer is XCB_ATOM_NONE and the property cannot be set.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, sizeof(name) - 1, name), nullptr);
    if (!atom) return false;
    const xcb_atom_t check = atom->atom;
    free(atom);
    if (check == XCB_ATOM_NONE) return false;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!reply) return false;
    const bool present = xcb_get_property_value_length(reply) > 0;
    free(reply);
    return present;
}
}  // namespace
#endif

void bringWindowToFront(QWindow* window) {
    if (!window) return;
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
#ifdef PARVOK_HAVE_XCB
    // Without a window manager the toolkit asks for the focus with the time
    // of this process's last input, which the X server refuses once another
    // client has taken the focus since. The request comes from the user (the
    // hot key, the tray, a second start), so it takes the focus now.
    if (xcb_connection_t* conn = x11Connection()) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        if (!windowManagerRuns(conn, root)) {
            // XCB_CURRENT_TIME makes the server use its own clock, so the request cannot count as
            // older than the last focus change.
            xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
            xcb_flush(conn);
        }
    }
#endif
}
