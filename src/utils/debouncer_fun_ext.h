#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <functional>

// A per-key click lock: the first click of a key goes through and locks the
// key for one second (by the application clock); clicks during that second
// are dropped and do not extend the lock.
class DebouncerFunExt {
public:
    static constexpr qint64 kLockMs = 1000;

    // The callback, or an empty function while the key is locked.
    static std::function<void()> debouncerClick(std::function<void()> callback, const QString& key);
    // Forgets every lock (tests).
    static void reset();

private:
    static QHash<QString, qint64>& locks();
};
