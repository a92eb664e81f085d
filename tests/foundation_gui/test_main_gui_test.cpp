// The gui test main sets the logging rules before the QApplication, which
// reads them while it is made (its platform logs through Qt's categories):
// a category made now takes them, so the client's debug and info lines stay
// out of every test's output.
#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {

TEST(TestMainGui, TheClientsDebugAndInfoLinesAreOff) {
    if (!qEnvironmentVariableIsEmpty("PARVOK_TEST_VERBOSE")) GTEST_SKIP() << "PARVOK_TEST_VERBOSE keeps them";
    const QLoggingCategory client("parvok");
    EXPECT_FALSE(client.isDebugEnabled());
    EXPECT_FALSE(client.isInfoEnabled());
    EXPECT_TRUE(client.isWarningEnabled());
}

}  // namespace
