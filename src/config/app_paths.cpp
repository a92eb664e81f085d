/*
 * Works out where the application keeps its data and turns arbitrary names into paths inside a
 * given folder. An empty string means "no path" at each stage: without a data root there is no
 * application folder, and safeJoin and uniqueFilePath answer an empty folder or an unusable name
 * with an empty result, which callers have to test for.
 */
#include "config/app_paths.h"

#include "utils/log_utils.h"

#include <QDir>
#include <QFileInfo>

QString AppPaths::dataRoot() {
    const QString overridden = qEnvironmentVariable("PARVOK_HOME");
    if (!overridden.isEmpty()) return QDir::cleanPath(overridden);
    const QString home = QDir::homePath();
    // Qt answers the file-system root when HOME is unset; that is no home.
    if (home.isEmpty() || home == QDir::rootPath()) return QString();
    return QDir::cleanPath(home);
}

QString AppPaths::appFolder() {
    const QString root = dataRoot();
    if (root.isEmpty()) {
        LogUtils::e(QStringLiteral("AppPaths.appFolder =======> no data root"));
        return QString();
    }
    const QString folder = root + QStringLiteral("/tessik");
    ensurePrivateDir(folder);
    return folder;
}

// Keeps only the part after the last separator of either kind, then replaces control characters
// and the listed signs: "a/b:c.txt" becomes "b_c.txt".
QString AppPaths::safeBaseName(const QString& name) {
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = base.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) base = base.mid(slash + 1);
    QString cleaned;
    cleaned.reserve(base.size());
    for (const QChar c : base) {
        if (c.unicode() < 0x20 || c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
            c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|'))
            cleaned += QLatin1Char('_');
        else
            cleaned += c;
    }
    // Outer spaces go first, then final dots, so "report.txt.. " gives "report.txt" and a name of
    // dots alone ends up empty.
    cleaned = cleaned.trimmed();
    while (cleaned.endsWith(QLatin1Char('.'))) cleaned.chop(1);
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String("..")) return QString();
    return cleaned;
}

QString AppPaths::safeJoin(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return QString();
    const QString base = safeBaseName(name);
    if (base.isEmpty()) return QString();
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + base);
    // The slash belongs to the prefix: without it, "/data/ab" would pass as lying under "/data/a".
    if (!joined.startsWith(root + QLatin1Char('/'))) return QString();
    return joined;
}

QString AppPaths::uniqueFilePath(const QString& folder, const QString& stem, const QString& extension) {
    const QString ext = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    QString candidate = safeJoin(folder, stem + ext);
    if (candidate.isEmpty()) return QString();
    // Tries "note.txt", then "note_1.txt", "note_2.txt" and so on until one does not exist.
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = safeJoin(folder, stem + QLatin1Char('_') + QString::number(n) + ext);
    return candidate;
}

bool AppPaths::ensureDir(const QString& path) {
    if (path.isEmpty()) return false;
    return QDir().mkpath(path);
}

bool AppPaths::ensurePrivateDir(const QString& path) {
    if (path.isEmpty()) return false;
    // Has to be read before mkpath creates the folder: only a folder made here is narrowed to its
    // owner, and one that already existed keeps its permissions.
    const bool existed = QFileInfo(path).isDir();
    if (!QDir().mkpath(path)) return false;
    if (!existed)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

QString AppPaths::toNative(const QString& path) { return QDir::toNativeSeparators(path); }
