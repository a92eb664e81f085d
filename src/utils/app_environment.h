#pragma once

#include <QString>

// The run environment selects the service hosts and the database file.
enum class AppEnvironment { test = 0, pre = 2, release = 3 };

namespace AppEnvironments {
QString name(AppEnvironment env);
// "test", "pre" or "release"; anything else gives release.
AppEnvironment fromName(const QString& name);
QString databaseFileName(AppEnvironment env);
}  // namespace AppEnvironments
