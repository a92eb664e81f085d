#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Hands a local file to the desktop: opens it with the program the system
// has for its kind, or shows it selected in the file manager. Paths reach
// programs as separate arguments, never through a shell. Where the desktop
// offers no way to show a file selected, its folder is opened instead.
class FileOpener {
public:
    // The desktop's own calls; tests install recorders.
    struct Desktop {
        // Opens a file: URL with the desktop's handler.
        std::function<bool(const QUrl&)> openUrl;
        // Starts a program with arguments, detached.
        std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
        // Shows the file selected through the desktop's file-manager
        // service; false when there is none.
        std::function<bool(const QString& path)> showItem;
    };

    // Both answer false, and do nothing, when no file is at the path.
    static bool open(const QString& path);
    static bool reveal(const QString& path);

    // Any call left empty keeps the system's own.
    static void setDesktop(Desktop desktop);
    static Desktop systemDesktop();
};
