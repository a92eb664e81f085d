#pragma once

#include "dev_server.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace test {

// A development server on loopback with one signed-in user, the client's
// hosts pointed at it, toasts and bus events collected.
class TransportTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static constexpr const char* kUserId = "user-1";
    static constexpr const char* kToken = "token-of-user-1";
    static constexpr const char* kDeviceId = "device-0001";

    std::unique_ptr<DevServer> server;
    QStringList toasts;           // "error:<text>" and the like
    int tokenInvalidCount = 0;
    QList<QVariant> versionNotices;
    QObject owner;                // context of callbacks in a test
};

}  // namespace test
