/*
 * Runs the GoogleTest cases under a QCoreApplication, for tests that need no GUI.
 */
#include "support/test_env.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    test::prepareProcess();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
