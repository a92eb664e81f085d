#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace test {

// Runs the real event loop until the condition holds (network tests); the
// limit only guards against a hang. Deferred deletions are flushed on the way.
bool waitUntil(const std::function<bool()>& condition, int safetyLimitMs = 5000);

// Once per test process, before its application object is made (Qt reads
// the logging rules then, and never again from the environment): quiet logs
// unless PARVOK_TEST_VERBOSE is set, no settings file of the developer's.
// The programs a test starts inherit both.
void prepareProcess();

// A fresh data root for one test: PARVOK_HOME points at a temporary folder,
// the key-value store is opened there, and the process-wide singletons
// (event bus, registry, settings) start empty. Everything is undone after.
class DataRootTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString root() const { return m_dir->path(); }
    // Closes and reopens the key-value store, as a restart would.
    void restartStorage();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

}  // namespace test
