#include "support/test_env.h"

#include "config/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace test {

namespace {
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
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > scaledLimit(safetyLimitMs)) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // deleteLater outside a running loop waits for an explicit flush.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void ProcessEnvironment::SetUp() {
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
    qunsetenv("PARVOK_HOME");
    AppSettings::reload();
    m_dir.reset();
}

void DataRootTest::restartStorage() {
    AppStorageUtil::close();
    ASSERT_TRUE(AppStorageUtil::init());
}

}  // namespace test
