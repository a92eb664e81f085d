#pragma once

#include "transport_fixture.h"
#include "pages/login/login_page_controller.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <ostream>

// Failures name the texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(QStringLiteral(" | ")).toStdString(); }

namespace test {

// A development server with its one seeded user (phone 13800000000), the
// client pointed at it, a manual clock, and what the page sends collected:
// toasts ("warning:<text>"), the codes the server "sent" and the locations
// the controller asked for.
class LoginTest : public DataRootTest {
protected:
    static constexpr const char* kPhone = "13800000000";

    void SetUp() override;
    void TearDown() override;

    // A registered controller whose navigation is recorded.
    LoginPageController* makeController();
    // How many requests of the path reached the server.
    int requests(const QString& path) const;
    // Asks for a code and waits for the reply; the code the server made.
    QString requestCode(LoginPageController& controller);
    // The last code the server made for the phone.
    QString lastCode(const QString& phone = QString::fromLatin1(kPhone)) const;
    // One round trip to the server after everything sent so far, so that a
    // request that was (wrongly) sent has arrived by the time it returns.
    void settle();
    // Runs the event loop until the controller's sign-in request is done
    // (or the controller is gone, as a successful sign-in leaves it).
    bool waitForSignIn(const QPointer<LoginPageController>& controller);

    std::unique_ptr<ScopedManualClock> clock;
    std::unique_ptr<DevServer> server;
    QStringList toasts;
    QStringList sentCodes;
    QStringList locations;
    QObject owner;  // the view the toasts belong to
};

}  // namespace test
