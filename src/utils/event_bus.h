#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

// Named announcements between parts of the application. Every subscription
// belongs to an owner object and disappears with it, so a callback never runs
// into a destroyed listener. Callbacks run synchronously, newest first.
class EventBus {
public:
    using Callback = std::function<void(const QVariant&)>;
    using Token = quint64;

    static EventBus& instance();

    // Appends a callback under the name; the returned token identifies this
    // registration for off(name, token).
    Token on(const QString& name, QObject* owner, Callback callback);
    void emit(const QString& name, const QVariant& argument = QVariant());
    // Without a token: drops every callback of the name.
    void off(const QString& name);
    void off(const QString& name, Token token);
    // Drops the callbacks of the name that belong to owner.
    void offOwner(const QString& name, const QObject* owner);
    void clear();

    int listenerCount(const QString& name) const;

private:
    struct Entry {
        Token token;
        QPointer<QObject> owner;
        const QObject* ownerKey;
        Callback callback;
    };
    void dropOwner(const QObject* owner);
    void watch(QObject* owner);

    QHash<QString, std::vector<Entry>> m_map;
    QHash<const QObject*, QMetaObject::Connection> m_watched;
    Token m_next = 1;
};

inline EventBus& eventBus() { return EventBus::instance(); }
