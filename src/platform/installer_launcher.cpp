/*
 * Shows an installer in the file manager, starts it detached on Windows only, and ends this
 * process, through either a launcher found in the registry or one shared system launcher.
 */
#include "platform/installer_launcher.h"

#include "platform/app_shutdown.h"
#include "platform/file_opener.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"

#include <QCoreApplication>
#include <QProcess>

bool SystemInstallerLauncher::reveal(const QString& path) { return FileOpener::reveal(path); }

InstallerLauncher::Start SystemInstallerLauncher::start(const QString& program, const QStringList& arguments) {
#ifdef Q_OS_WIN
    return QProcess::startDetached(program, arguments) ? Start::started : Start::failed;
#else
    Q_UNUSED(arguments);
    LogUtils::i(QStringLiteral("installer not started on this platform: ") + program);
    return Start::unsupported;
#endif
}

void SystemInstallerLauncher::exit(int code) {
    // Code 0 closes the database and the store in order first.
    if (code == 0) return AppShutdown::quit();
    QCoreApplication::exit(code);
}

InstallerLauncher& installerLauncher() {
    // Looked up on each call, so a launcher registered later still takes precedence. The caller
    // does not own the result.
    if (InstallerLauncher* registered = ServiceRegistry::find<InstallerLauncher>()) return *registered;
    static SystemInstallerLauncher system;
    return system;
}
