#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

// Type-keyed registry of the page controllers and application services.
// put() hands over ownership; remove() destroys the instance and is
// idempotent; lazyPut() registers a factory that runs on the first find().
class ServiceRegistry {
public:
    template <typename T>
    static T* put(std::unique_ptr<T> instance) {
        T* raw = instance.get();
        auto& e = entries()[std::type_index(typeid(T))];
        e.factory = nullptr;
        e.instance = std::shared_ptr<void>(instance.release(), [](void* p) { delete static_cast<T*>(p); });
        return raw;
    }

    template <typename T>
    static void lazyPut(std::function<std::unique_ptr<T>()> factory) {
        auto& e = entries()[std::type_index(typeid(T))];
        if (e.instance) return;
        e.factory = [factory]() -> std::shared_ptr<void> {
            std::unique_ptr<T> made = factory();
            return std::shared_ptr<void>(made.release(), [](void* p) { delete static_cast<T*>(p); });
        };
    }

    // The registered instance, made now when only a factory is registered;
    // nullptr when nothing is registered.
    template <typename T>
    static T* find() {
        auto it = entries().find(std::type_index(typeid(T)));
        if (it == entries().end()) return nullptr;
        Entry& e = it->second;
        if (!e.instance && e.factory) e.instance = e.factory();
        return static_cast<T*>(e.instance.get());
    }

    template <typename T>
    static bool isRegistered() {
        auto it = entries().find(std::type_index(typeid(T)));
        return it != entries().end() && (it->second.instance || it->second.factory);
    }

    template <typename T>
    static void remove() {
        auto it = entries().find(std::type_index(typeid(T)));
        if (it == entries().end()) return;
        // Take the instance out first: its destructor may look itself up.
        std::shared_ptr<void> dying = std::move(it->second.instance);
        entries().erase(it);
        dying.reset();
    }

    static void clear();

private:
    struct Entry {
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
    };
    static std::unordered_map<std::type_index, Entry>& entries();
};
