#pragma once

#include <QObject>
#include <QSet>

// Which keys are held down now. Qt can only be asked for the modifier keys,
// so the tracker watches every key press and release of the application
// (an application-wide event filter). It forgets every key when the
// application loses focus, since the releases then go elsewhere.
class KeyStateTracker : public QObject {
    Q_OBJECT
public:
    // The tracker, installed on the application on first use; call it at
    // start so that keys are followed from the beginning.
    static KeyStateTracker& instance();
    bool isDown(int key) const { return m_down.contains(key); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyStateTracker(QObject* parent);
    QSet<int> m_down;
};
