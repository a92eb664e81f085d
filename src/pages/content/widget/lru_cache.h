#pragma once

#include <QHash>
#include <list>
#include <utility>

// A map of at most `capacity` entries that forgets the least recently used
// one first. find() counts as a use.
template <typename K, typename V>
class LruCache {
public:
    explicit LruCache(int capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

    // The value of the key, or nullptr; the pointer holds until the next put.
    V* find(const K& key) {
        auto it = m_index.find(key);
        if (it == m_index.end()) return nullptr;
        m_order.splice(m_order.begin(), m_order, it.value());
        return &it.value()->second;
    }
    V& put(const K& key, V value) {
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            it.value()->second = std::move(value);
            m_order.splice(m_order.begin(), m_order, it.value());
            return it.value()->second;
        }
        m_order.emplace_front(key, std::move(value));
        m_index.insert(key, m_order.begin());
        while (int(m_order.size()) > m_capacity) {
            m_index.remove(m_order.back().first);
            m_order.pop_back();
        }
        return m_order.front().second;
    }
    void remove(const K& key) {
        auto it = m_index.find(key);
        if (it == m_index.end()) return;
        m_order.erase(it.value());
        m_index.erase(it);
    }
    bool contains(const K& key) const { return m_index.contains(key); }
    int size() const { return int(m_order.size()); }
    int capacity() const { return m_capacity; }
    void clear() {
        m_index.clear();
        m_order.clear();
    }

private:
    using Entry = std::pair<K, V>;
    int m_capacity;
    std::list<Entry> m_order;  // most recent first
    QHash<K, typename std::list<Entry>::iterator> m_index;
};
