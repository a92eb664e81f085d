#pragma once

#include "utils/async.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <memory>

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
