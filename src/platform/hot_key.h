#pragma once

#include <QAbstractNativeEventFilter>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>

class QWindow;

// A system-wide key chord: it works while another application has the focus.
struct HotKey {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    QString scope;       // "system"
    QString identifier;  // a random UUID, made once per process

    QJsonObject toJson() const;
};

// Ctrl+Alt+O, which shows or hides the main window.
const HotKey& iOpenKey();

// Registers system-wide hot keys with the desktop. On X11 the chord is
// grabbed on the root window (also with Caps Lock and Num Lock on, which X
// counts as modifiers). Without an X11 session the hot key is unavailable:
// that is logged and everything else works.
class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    // Grabs the chord; false (logged) when there is no X11 session, the key
    // has no key code or another program holds the chord.
    bool registerHotKey(const HotKey& hotKey, std::function<void()> onKeyDown, std::function<void()> onKeyUp);
    bool isRegistered() const { return m_keyCode != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void ungrab();

    std::function<void()> m_onKeyDown;
    std::function<void()> m_onKeyUp;
    quint8 m_keyCode = 0;
    quint16 m_modMask = 0;
    quint32 m_root = 0;
    bool m_pressed = false;
};

// Shows a window, restores it when minimised, raises it and gives it the focus.
void bringWindowToFront(QWindow* window);

// What the open key does to the main window: a window that is shown and has
// the focus is minimised; otherwise it is shown and given the focus.
void toggleMainWindow(QWindow* window);
