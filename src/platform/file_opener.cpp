/*
 * Opens a file, or shows it in its folder, through three replaceable functions held in a Desktop.
 * Both calls first require an existing file, then ask current() for the functions to use, and log
 * a failure of the desktop. Which function is tried first depends on the platform. reveal() has a
 * second attempt, opening the containing folder, when the first one reports false.
 */
#include "platform/file_opener.h"

#include "platform/desktop_handlers.h"
#include "utils/log_utils.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#ifdef PARVOK_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace {
FileOpener::Desktop& installed() {
    static FileOpener::Desktop desktop;
    return desktop;
}

// The freedesktop file-manager service, when the session has one.
bool showItemOverDBus(const QString& path) {
#ifdef PARVOK_HAVE_QTDBUS
    static const QString kService = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the answer is false, which sends reveal() to its folder fallback.
    if (!bus.isConnected() || !bus.interface()) return false;
    const QStringList activatable = bus.interface()->activatableServiceNames();
    // The service need not be running: one that is merely activatable is started by the bus when
    // the message arrives.
    if (!bus.interface()->isServiceRegistered(kService) && !activatable.contains(kService)) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       kService, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, so the local path is converted to a file
    // URL first.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // send() queues the message without waiting for a reply. True means that the call was sent,
    // not that a window appeared.
    return bus.send(call);
#else
    Q_UNUSED(path);
    return false;
#endif
}

// Starts from the system's functions and replaces only those that were installed, so a Desktop
// with just openUrl set keeps the real startProgram and showItem. None of the three is empty in
// the result, which lets the callers use them unchecked.
FileOpener::Desktop current() {
    FileOpener::Desktop d = FileOpener::systemDesktop();
    const FileOpener::Desktop& set = installed();
    if (set.openUrl) d.openUrl = set.openUrl;
    if (set.startProgram) d.startProgram = set.startProgram;
    if (set.showItem) d.showItem = set.showItem;
    return d;
}

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
// The file managers there are started as programs, with the path in their own form.
QString nativePath(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }
#endif
}  // namespace

FileOpener::Desktop FileOpener::systemDesktop() {
    Desktop d;
    d.openUrl = [](const QUrl& url) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        // The desktop's opener starts whether or not a program takes the
        // file, so "nothing opens it" must be asked before.
        if (url.isLocalFile() && !DesktopHandlers::hasHandlerForFile(url.toLocalFile())) {
            LogUtils::e(QStringLiteral("no program is registered for ") + QFileInfo(url.toLocalFile()).fileName());
            return false;
        }
#endif
        return QDesktopServices::openUrl(url);
    };
    d.startProgram = [](const QString& program, const QStringList& arguments) {
        // Reports only whether the program started. What it does with its arguments afterwards is
        // not known here.
        return QProcess::startDetached(program, arguments);
    };
    d.showItem = showItemOverDBus;
    return d;
}

// Replaces the whole set: a function left empty in the new Desktop goes back to the system's one.
void FileOpener::setDesktop(Desktop desktop) { installed() = std::move(desktop); }

bool FileOpener::open(const QString& path) {
    // A folder or a missing path is refused before the desktop is asked, and without a log entry.
    if (!QFileInfo(path).isFile()) return false;
    const Desktop d = current();
#ifdef Q_OS_WIN
    const bool ok = d.startProgram(QStringLiteral("explorer.exe"), {nativePath(path)});
#else
    // Made absolute because a relative path would not give a complete file URL.
    const bool ok = d.openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
#endif
    if (!ok) LogUtils::e(QStringLiteral("打开文件失败 =======> ") + path);
    return ok;
}

bool FileOpener::reveal(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    const Desktop d = current();
#if defined(Q_OS_WIN)
    // explorer reads "/select," and the path as two arguments.
    bool ok = d.startProgram(QStringLiteral("explorer.exe"), {QStringLiteral("/select,"), nativePath(path)});
#elif defined(Q_OS_MACOS)
    // With -R, open selects the file in the Finder instead of opening it.
    bool ok = d.startProgram(QStringLiteral("open"), {QStringLiteral("-R"), nativePath(path)});
#else
    bool ok = d.showItem(QFileInfo(path).absoluteFilePath());
#endif
    // No file-manager service: the folder is opened instead.
    if (!ok) ok = d.openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    // Reached with false only when the fallback failed as well, so a failed first attempt alone is
    // not logged here.
    if (!ok) LogUtils::e(QStringLiteral("打开文件位置失败 =======> ") + path);
    return ok;
}
