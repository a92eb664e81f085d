/*
 * Keeps one map from each key to the time its lock was taken; a click first sweeps out expired
 * locks, so a key still present is locked and the click gets an empty function.
 */
#include "utils/debouncer_fun_ext.h"

#include "utils/clock.h"

QHash<QString, qint64>& DebouncerFunExt::locks() {
    static QHash<QString, qint64> map;
    return map;
}

std::function<void()> DebouncerFunExt::debouncerClick(std::function<void()> callback, const QString& key) {
    const qint64 now = Clock::instance().nowMs();
    // Expired locks are dropped here rather than by a timer per key.
    for (auto it = locks().begin(); it != locks().end();) {
        // After the clock is set back, a lock may lie in the future; it is dropped too, or it
        // would hold for longer than kLockMs.
        if (now - it.value() >= kLockMs || now < it.value())
            it = locks().erase(it);
        else
            ++it;
    }
    if (locks().contains(key)) return {};
    locks().insert(key, now);
    return callback;
}

void DebouncerFunExt::reset() { locks().clear(); }
