/*
 * Keeps lists of callbacks by name and calls them when that name is emitted. Registering also
 * hooks the owner's destroyed signal, which later sweeps the owner's entries out of every list. An
 * emit works on a copy of the list, so callbacks may register or remove others while it runs.
 */
#include "utils/event_bus.h"

#include "utils/log_utils.h"

#include <exception>

EventBus& EventBus::instance() {
    static EventBus bus;
    return bus;
}

EventBus::Token EventBus::on(const QString& name, QObject* owner, Callback callback) {
    Q_ASSERT(owner);
    // Tokens start at 1, so 0 marks a refused registration and matches no entry in off.
    if (!owner || !callback) return 0;
    watch(owner);
    const Token token = m_next++;
    m_map[name].push_back(Entry{token, QPointer<QObject>(owner), owner, std::move(callback)});
    return token;
}

void EventBus::watch(QObject* owner) {
    if (m_watched.contains(owner)) return;
    m_watched.insert(owner, QObject::connect(owner, &QObject::destroyed, [this, owner]() {
        dropOwner(owner);
    }));
}

void EventBus::dropOwner(const QObject* owner) {
    // A later object may get the same address; left in place, this record would keep it from being
    // watched.
    m_watched.remove(owner);
    for (auto it = m_map.begin(); it != m_map.end(); ++it) {
        auto& list = it.value();
        // Compares the raw key because QPointer is already null when destroyed is emitted.
        std::erase_if(list, [owner](const Entry& e) { return e.ownerKey == owner; });
    }
}

void EventBus::emit(const QString& name, const QVariant& argument) {
    auto found = m_map.constFind(name);
    if (found == m_map.constEnd() || found->empty()) return;
    // The list as it stands when the emit begins: callbacks added or removed
    // meanwhile do not change this round, but a destroyed owner is skipped.
    const std::vector<Entry> snapshot = *found;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (it->owner.isNull()) continue;
        // Caught per callback, so one that throws does not stop the older ones.
        try {
            it->callback(argument);
        } catch (const std::exception& ex) {
            LogUtils::e(QStringLiteral("事件回调出错 %1 =======> %2").arg(name, QString::fromUtf8(ex.what())));
        } catch (...) {
            LogUtils::e(QStringLiteral("事件回调出错 %1 =======> unknown").arg(name));
        }
    }
}

void EventBus::off(const QString& name) { m_map.remove(name); }

void EventBus::off(const QString& name, Token token) {
    auto it = m_map.find(name);
    if (it == m_map.end()) return;
    auto& list = it.value();
    auto pos = std::find_if(list.begin(), list.end(), [token](const Entry& e) { return e.token == token; });
    if (pos != list.end()) list.erase(pos);
}

void EventBus::offOwner(const QString& name, const QObject* owner) {
    auto it = m_map.find(name);
    if (it == m_map.end()) return;
    std::erase_if(it.value(), [owner](const Entry& e) { return e.ownerKey == owner; });
}

// The owner watches stay, so an owner that registers again is not connected twice.
void EventBus::clear() { m_map.clear(); }

int EventBus::listenerCount(const QString& name) const {
    auto it = m_map.constFind(name);
    return it == m_map.constEnd() ? 0 : int(it->size());
}
