#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

// The asynchronous style of the whole code base: an operation takes a
// completion callback together with a context object. The callback runs on
// the UI thread's event loop and is dropped when the context is gone, so a
// completion never reaches a destroyed owner.
template <typename... Args>
using Completion = std::function<void(Args...)>;

// Wraps a callback so that it does nothing once `context` is destroyed.
template <typename... Args, typename F>
Completion<Args...> guarded(QObject* context, F fn) {
    QPointer<QObject> guard(context);
    return [guard, fn = std::move(fn)](Args... args) {
        if (guard) fn(std::forward<Args>(args)...);
    };
}

// Runs fn on a later turn of the event loop, unless context dies first.
inline void postToLoop(QObject* context, std::function<void()> fn) {
    QTimer::singleShot(0, context, std::move(fn));
}
