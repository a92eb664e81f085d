// The one way work leaves the UI thread: pure work on a worker, its result
// back on the event loop through the guarded completion.
#include "support/test_env.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

class WorkerTest : public test::DataRootTest {
protected:
    // Every worker done and every result handed over.
    static void drain() {
        workerPool().waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(WorkerTest, WorkRunsOnAWorkerAndItsResultComesBackOnTheEventLoop) {
    QObject context;
    std::atomic<QThread*> workThread{nullptr};
    QThread* doneThread = nullptr;
    std::optional<int> result;
    runOnWorker<int>(
        &context,
        [&workThread] {
            workThread = QThread::currentThread();
            return 6 * 7;
        },
        [&](int r) {
            doneThread = QThread::currentThread();
            result = r;
        });
    EXPECT_FALSE(result) << "never answered inside the call";
    drain();
    ASSERT_EQ(result, 42);
    EXPECT_NE(workThread.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(doneThread, QCoreApplication::instance()->thread());
}

TEST_F(WorkerTest, AResultWhoseContextIsGoneIsDropped) {
    QSemaphore started, release;
    auto context = std::make_unique<QObject>();
    bool called = false;
    runOnWorker<int>(
        context.get(),
        [&] {
            started.release();
            release.acquire();  // still working when the context goes
            return 1;
        },
        [&](int) { called = true; });
    started.acquire();
    context.reset();
    release.release();
    drain();
    EXPECT_FALSE(called);
}

}  // namespace
