// The one way work leaves the UI thread: pure work on a worker, its result
// back on the event loop through the guarded completion.
#include "media/image_loader.h"
#include "support/test_env.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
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

#ifdef Q_OS_LINUX
// A decode must not take the UI thread's share of a core: workers run below
// the thread that started them.
TEST_F(WorkerTest, WorkersRunBelowTheUiThread) {
    QObject context;
    std::optional<int> workerNice;
    runOnWorker<int>(
        &context, [] { return getpriority(PRIO_PROCESS, 0); }, [&](int nice) { workerNice = nice; });
    drain();
    ASSERT_TRUE(workerNice);
    const int uiNice = getpriority(PRIO_PROCESS, 0);
    EXPECT_EQ(*workerNice, qMin(19, uiNice + 10));
}
#endif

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

// The picture the exit test's child decodes, named by the parent.
constexpr char kExitPictureVariable[] = "PARVOK_TEST_EXIT_PICTURE";

// Run only as the child of the test below: it fills the workers with picture
// decodes, waits until one is running, and returns, so the application is
// destroyed and the process ends while the rest still run or wait.
TEST(WorkerExitChild, DISABLED_QuitsWhileDecodesRun) {
    const QString picture = qEnvironmentVariable(kExitPictureVariable);
    ASSERT_FALSE(picture.isEmpty());
    auto started = std::make_shared<QSemaphore>();
    QObject context;
    for (int i = 0; i < 4 * workerPool().maxThreadCount(); ++i) {
        runOnWorker<QImage>(
            &context,
            [started, picture] {
                started->release();
                return ImageLoader::decodeFile(picture, 320);
            },
            [](QImage) {});
    }
    started->acquire();
}

// A decode still running when the application goes must not outlive what it
// uses (the image plug-ins' loader is torn down among the program's statics):
// the pool is drained before the application is, and the process ends cleanly.
TEST_F(WorkerTest, TheApplicationQuitsCleanlyWhileDecodesRun) {
    QImage image(2400, 2400, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = qRgb(x * 7 ^ y, y * 13 ^ x, (x * y) >> 5);
    }
    const QString picture = QDir(root()).filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(image.save(picture));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kExitPictureVariable), picture);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=WorkerExitChild.DISABLED_QuitsWhileDecodesRun")});
    ASSERT_TRUE(child.waitForStarted());
    // The limit only guards against a hang at exit.
    ASSERT_TRUE(child.waitForFinished(120000)) << "the child did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace
