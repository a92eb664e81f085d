/*
 * Keeps two replaceable functions and a done flag in process-wide statics, and uses them to close
 * the storage before the event loop is ended. quit() always passes through runSteps(), so the loop
 * cannot be ended from here ahead of the closing steps.
 */
#include "platform/app_shutdown.h"

#include "utils/app_storage_util.h"
#include "utils/log_utils.h"

#include <QCoreApplication>
#include <exception>

namespace {
std::function<void()>& databaseCloser() {
    static std::function<void()> closer;
    return closer;
}
std::function<void()>& loopEnder() {
    static std::function<void()> ender;
    return ender;
}
bool& stepsDone() {
    static bool done = false;
    return done;
}
}  // namespace

void AppShutdown::setDatabaseCloser(std::function<void()> closer) { databaseCloser() = std::move(closer); }

void AppShutdown::runSteps() {
    if (stepsDone()) return;
    // Set before the closer runs, so a closer that calls back into this class does not start the
    // steps again.
    stepsDone() = true;
    if (databaseCloser()) {
        // A standard exception from the closer is only logged, so the key-value store is still
        // closed and quit() can go on.
        try {
            databaseCloser()();
        } catch (const std::exception& ex) {
            LogUtils::e(QStringLiteral("closing the database failed: ") + QString::fromUtf8(ex.what()));
        }
    }
    // Every put is already on disk; closing releases the box.
    AppStorageUtil::close();
}

void AppShutdown::quit() {
    runSteps();
    if (loopEnder())
        loopEnder()();
    else
        QCoreApplication::exit(0);
}

void AppShutdown::setLoopEnder(std::function<void()> ender) { loopEnder() = std::move(ender); }

void AppShutdown::resetForTest() {
    stepsDone() = false;
    databaseCloser() = nullptr;
    loopEnder() = nullptr;
}
