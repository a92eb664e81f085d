#include "support/test_env.h"

#include "support/event_wait.h"

#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace test {

namespace {
constexpr int kWakeMs = 5;
constexpr int kDrainMs = 20;
// A safety limit only ends a wait that would never succeed; a program under
// the sanitizers, on a loaded two-core machine, runs several times slower, so
// its limit is longer (a wait that succeeds returns as soon as it does).
int scaledLimit(int ms) {
#if defined(__SANITIZE_ADDRESS__)
    return ms * 6;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return ms * 6;
#else
    return ms;
#endif
#else
    return ms;
#endif
}
}  // namespace

bool waitUntil(const std::function<bool()>& condition, int safetyLimitMs) {
    return waitForEvents(condition, scaledLimit(safetyLimitMs));
}

bool waitForEvents(const std::function<bool()>& condition, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    // Wakes the loop for a condition no event announces, and for the limit.
    QTimer wake;
    wake.start(kWakeMs);
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        // processEvents with a time limit never blocks; this form sleeps
        // until the next event or the wake-up. Then whatever else is ready
        // is taken in the same turn, so that a condition is looked at once
        // the events of that moment (both ends of a loopback exchange) ran.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents, kDrainMs);
        // deleteLater outside a running loop waits for an explicit flush.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void prepareProcess() {
    qputenv("PARVOK_SETTINGS", "/nonexistent/parvok-test-settings.ini");
    if (qEnvironmentVariableIsEmpty("PARVOK_TEST_VERBOSE")) qputenv("QT_LOGGING_RULES", "parvok.debug=false;parvok.info=false");
}

void DataRootTest::SetUp() {
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    qputenv("PARVOK_HOME", m_dir->path().toUtf8());
    AppSettings::reload();
    EventBus::instance().clear();
    ServiceRegistry::clear();
    ASSERT_TRUE(AppStorageUtil::init());
}

void DataRootTest::TearDown() {
    AppStorageUtil::close();
    ServiceRegistry::clear();
    EventBus::instance().clear();
    Clock::setInstance(nullptr);
    // What a test's pushes taught the machine's clock stays with that test.
    Clock::instance().forgetServiceTime();
    qunsetenv("PARVOK_HOME");
    AppSettings::reload();
    m_dir.reset();
}

void DataRootTest::restartStorage() {
    AppStorageUtil::close();
    ASSERT_TRUE(AppStorageUtil::init());
}

}  // namespace test
