/*
 * Decides whether a local file may be uploaded by comparing canonical paths, so a link or a
 * relative spelling is judged by the file it leads to. Picked files sit in one process-wide set
 * until clearPicked empties it.
 */
#include "offline/upload_path_guard.h"

#include "config/app_paths.h"
#include "utils/log_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {
QSet<QString>& picked() {
    static QSet<QString> s;
    return s;
}

// Resolves links and "..", so a path cannot leave a folder by its spelling.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// The added slash keeps sibling folders out: with root /a/app, /a/app/x matches but /a/app2/x does
// not.
bool inside(const QString& file, const QString& folder) {
    if (folder.isEmpty()) return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}
}  // namespace

void UploadPathGuard::allowPicked(const QString& path) {
    const QString c = canonical(path);
    if (!c.isEmpty()) picked().insert(c);
}

void UploadPathGuard::clearPicked() { picked().clear(); }

bool UploadPathGuard::isAllowed(const QString& path) {
    const QString c = canonical(path);
    // The canonical path is empty when the file does not exist.
    if (c.isEmpty()) return false;
    if (inside(c, AppPaths::appFolder()) || picked().contains(c)) return true;
    LogUtils::e(QStringLiteral("拒绝上传应用目录以外的文件 =======> ") + path);
    return false;
}
