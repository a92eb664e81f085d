#pragma once

#include <QString>

// Everything the local database holds of one user, for the removal of that
// user's account. The database file is shared by every user who signed in on
// this machine; only the rows owned by `userId` go.
namespace DbUserData {
// Deletes the user's rows from every table in one transaction: all of them
// go, or (on any failure, logged) none. False for an empty id or a failure.
bool removeAllRows(const QString& userId);
}  // namespace DbUserData
