#pragma once

#include <QString>
#include <QStringList>

// Hands a verified installer to the operating system: shows it selected in
// the file manager, starts it as its own process and ends this one. Programs
// get their arguments one by one, never through a shell. Tests register a
// fake in the ServiceRegistry; installerLauncher() falls back to the
// system's own.
class InstallerLauncher {
public:
    enum class Start {
        started,
        failed,       // the system refused to start it
        unsupported,  // this platform does not run the installer (it is only revealed)
    };

    virtual ~InstallerLauncher() = default;
    // Shows the file selected in the file manager; false when that failed.
    virtual bool reveal(const QString& path) = 0;
    // Starts the program detached, not waited for.
    virtual Start start(const QString& program, const QStringList& arguments) = 0;
    // Ends the process with the exit code.
    virtual void exit(int code) = 0;
};

// The system's launcher: on Windows it starts the installer; elsewhere the
// installer is a Windows program, so it reveals the file and starts nothing.
class SystemInstallerLauncher : public InstallerLauncher {
public:
    bool reveal(const QString& path) override;
    Start start(const QString& program, const QStringList& arguments) override;
    void exit(int code) override;
};

// The registered launcher, or the system's.
InstallerLauncher& installerLauncher();
