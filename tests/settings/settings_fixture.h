#pragma once

#include "dev_account.h"
#include "notes_server_fixture.h"
#include "pages/app_routes.h"

#include <QStringList>
#include <QWidget>
#include <memory>

namespace test {

// The development server with its account add-on, the server's user signed
// in here by SMS code, the process's channel connected, and a window that
// owns a router standing at "/home" then "/setting" (as the rail leaves it)
// and an overlay for dialogs and toasts.
class SettingsTest : public NotesServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the process's channel and waits until it is connected.
    void connectProcessChannel();
    // The requests of the API whose path starts with the prefix.
    int apiRequests(const QString& pathPrefix) const;
    // The "update_user_info" requests the server received, as request text.
    QStringList userInfoRequests() const;
    // One row of the user in a table with that owner column.
    void putRow(const QString& table, const QString& userId);
    qint64 rowsOf(const QString& table, const QString& userId) const;

    std::unique_ptr<DevAccount> account;
    std::unique_ptr<QWidget> window;
    AppRouter* router = nullptr;  // owned by the window
};

}  // namespace test
