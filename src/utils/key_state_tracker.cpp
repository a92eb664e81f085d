/*
 * Maintains a set of held key codes from the events that pass through the application object. The
 * filter only observes: it returns the base class result, which is false, so events travel on.
 */
#include "utils/key_state_tracker.h"

#include <QCoreApplication>
#include <QKeyEvent>

KeyStateTracker& KeyStateTracker::instance() {
    static KeyStateTracker* tracker = new KeyStateTracker(QCoreApplication::instance());
    return *tracker;
}

KeyStateTracker::KeyStateTracker(QObject* parent) : QObject(parent) {
    if (parent) parent->installEventFilter(this);
}

bool KeyStateTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: m_down.insert(static_cast<QKeyEvent*>(event)->key()); break;
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat sends releases while the key is still held, so those are ignored.
        if (!key->isAutoRepeat()) m_down.remove(key->key());
        break;
    }
    case QEvent::ApplicationDeactivate: m_down.clear(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
