#pragma once

#include "transport_fixture.h"
#include "support/test_env.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "layout/app_page.h"

class DeskUnitDeskNavigation;

namespace test {

// A development server with one user, the client pointed at it, usage events
// and toasts collected.
class ShellTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores the user's token and record, as a finished sign-in leaves them.
    void signIn();
    // The root window, shown, after its first frames.
    AppPage* startApp();
    // Signs in, starts the app and shows the shell's window; null when no
    // shell came up or its window was not shown.
    DeskUnitDeskNavigation* startShownShell();
    // The usage-event names sent so far ("home", "login", ...).
    QStringList sentPoints() const;

    static constexpr const char* kUserId = kServerUserId;
    static constexpr const char* kToken = kServerUserToken;

    std::unique_ptr<DevServer> server;
    std::unique_ptr<AppPage> app;
    QStringList sentPaths;
    QStringList toasts;
};

}  // namespace test
