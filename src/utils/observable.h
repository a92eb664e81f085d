#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

// An observable value: listeners are tied to an owner object and are not
// called once it is gone. set() notifies only on change; notify() always.
template <typename T>
class Observable {
public:
    using Listener = std::function<void(const T&)>;

    Observable() = default;
    explicit Observable(T initial) : m_value(std::move(initial)) {}

    const T& value() const { return m_value; }
    operator const T&() const { return m_value; }

    void set(const T& v) {
        if (m_value == v) return;
        m_value = v;
        notify();
    }
    // Stores the value and notifies even when it did not change.
    void setAndNotify(const T& v) {
        m_value = v;
        notify();
    }
    // Changes the value in place and notifies: a long list grows without
    // a copy of what it already holds.
    template <typename F>
    void mutate(F change) {
        change(m_value);
        notify();
    }
    // Changes the value in place and notifies only when `change` returns
    // true (it changed something); returns what `change` returned.
    template <typename F>
    bool mutateIf(F change) {
        if (!change(m_value)) return false;
        notify();
        return true;
    }
    void notify() {
        auto snapshot = m_listeners;
        for (auto& l : snapshot)
            if (l.owner) l.fn(m_value);
        std::erase_if(m_listeners, [](const Entry& e) { return e.owner.isNull(); });
    }
    void listen(QObject* owner, Listener fn) { m_listeners.push_back(Entry{QPointer<QObject>(owner), std::move(fn)}); }
    void unlisten(const QObject* owner) {
        std::erase_if(m_listeners, [owner](const Entry& e) { return e.owner.data() == owner || e.owner.isNull(); });
    }
    int listenerCount() const { return int(m_listeners.size()); }

private:
    struct Entry {
        QPointer<QObject> owner;
        Listener fn;
    };
    T m_value{};
    std::vector<Entry> m_listeners;
};
