#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>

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

// Runs pure, CPU-bound work (decoding or scaling a picture) on a worker
// thread and hands its result to `done` on the UI thread's event loop, where
// it is dropped when `context` is gone. This is the one place threads are
// used: `work` takes its inputs by value, touches no shared state and takes
// no locks; everything else stays on the event loop. The worker never reads
// the guard: the guard and `done` travel to the UI thread untouched.
template <typename R, typename Work>
void runOnWorker(QObject* context, Work work, Completion<R> done) {
    struct Back {
        QPointer<QObject> guard;
        Completion<R> done;
    };
    auto back = std::make_shared<Back>(Back{context, std::move(done)});
    QThreadPool::globalInstance()->start([back = std::move(back), work = std::move(work)]() mutable {
        auto result = std::make_shared<R>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [back = std::move(back), result = std::move(result)] {
                if (back->guard && back->done) back->done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}
