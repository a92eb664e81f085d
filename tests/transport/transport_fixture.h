#pragma once

#include "dev_server.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace test {

// The one user every server fixture seeds.
inline constexpr const char* kServerUserId = "user-1";
inline constexpr const char* kServerUserToken = "token-of-user-1";

// Starts a development server on loopback with that user and points the
// client's hosts (the settings' environment variables) at it.
std::unique_ptr<DevServer> startServerForClient();

// A development server on loopback with one signed-in user, the client's
// hosts pointed at it, toasts and bus events collected.
class TransportTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the server does to the next frame of an event, once.
    enum class NextFrame {
        refused,     // answered 500, nothing changed
        unanswered,  // nothing changed and no reply, as when the answer never comes
    };
    void faultNextFrame(const QString& event, NextFrame fault);

    static constexpr const char* kUserId = kServerUserId;
    static constexpr const char* kToken = kServerUserToken;
    static constexpr const char* kDeviceId = "device-0001";

    std::unique_ptr<DevServer> server;
    QStringList toasts;           // "error:<text>" and the like
    int tokenInvalidCount = 0;
    QList<QVariant> versionNotices;
    QObject owner;                // context of callbacks in a test
};

}  // namespace test
