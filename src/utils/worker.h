#pragma once

#include "utils/async.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>

#include <cerrno>
#endif

// The workers' own pool: one thread fewer than the cores the process may
// run on (at least one), below the UI thread's priority. A scroll through
// many pictures queues dozens of decodes at once; on every core they would
// take the UI thread's core too, and its frames would wait for them.
inline QThreadPool& workerPool() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
        pool.setThreadPriority(QThread::LowPriority);
        // A decode still running when the application goes would load image
        // plug-ins and post its answer into a closing application: waiting
        // queued work is dropped and running work finished first, as the
        // application does for its own pool.
        qAddPostRoutine([] {
            workerPool().clear();
            workerPool().waitForDone();
        });
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

// Linux's default scheduler has no thread priorities, so the pool's
// LowPriority does nothing there; a thread's own nice value does (on Linux
// it is per thread). A worker lowers itself once, ten steps below the
// process, so a frame of the UI thread goes before a decode on a shared core.
inline void lowerWorkerThread() {
#ifdef Q_OS_LINUX
    thread_local const bool lowered = [] {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        return errno == 0 && setpriority(PRIO_PROCESS, 0, qMin(19, nice + 10)) == 0;
    }();
    Q_UNUSED(lowered);
#endif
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
    workerPool().start([back = std::move(back), work = std::move(work)]() mutable {
        lowerWorkerThread();
        auto result = std::make_shared<R>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [back = std::move(back), result = std::move(result)] {
                if (back->guard && back->done) back->done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}
