#include "utils/app_paths.h"

#include "utils/clock.h"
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
    if (!joined.startsWith(root + QLatin1Char('/'))) return QString();
    return joined;
}

QString AppPaths::safeSaveName(const QString& name) {
    QString base = safeBaseName(name);
    // A leading dot hides the file (and names a shell's start-up file).
    while (base.startsWith(QLatin1Char('.'))) base.remove(0, 1);
    base = base.trimmed();
    if (base.isEmpty()) return QString();
    // Windows opens a device for these names, whatever the extension.
    static const QStringList devices{QStringLiteral("CON"),    QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                     QStringLiteral("NUL"),    QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"),
                                     QStringLiteral("CLOCK$")};
    const QString stem = base.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    const bool numbered = stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
                          (stem.at(3).isDigit() || stem.at(3) == QChar(0xB9) || stem.at(3) == QChar(0xB2) ||
                           stem.at(3) == QChar(0xB3));
    if (devices.contains(stem) || numbered) base.prepend(QLatin1Char('_'));
    return base;
}

bool AppPaths::isInside(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

bool AppPaths::isInAppFolder(const QString& path) { return isInside(path, appFolder()); }

QString AppPaths::uniqueFilePath(const QString& folder, const QString& stem, const QString& extension) {
    const QString ext = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    QString candidate = safeJoin(folder, stem + ext);
    if (candidate.isEmpty()) return QString();
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = safeJoin(folder, stem + QLatin1Char('_') + QString::number(n) + ext);
    return candidate;
}

bool AppPaths::ensureDir(const QString& path) {
    if (path.isEmpty()) return false;
    return QDir().mkpath(path);
}

namespace {
constexpr QFileDevice::Permissions kModeBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
    QFileDevice::ExeOther;

// Sets the mode only when it differs, so the many callers of appFolder() cost
// one stat each. A failure is logged: the folder still works, only less private.
void tighten(const QString& path, QFileDevice::Permissions wanted) {
    const QFileDevice::Permissions now = QFileInfo(path).permissions() & kModeBits;
    if (now == wanted) return;
    if (!QFile::setPermissions(path, wanted))
        LogUtils::e(QStringLiteral("AppPaths.tighten =======> cannot restrict ") + path);
}
}  // namespace

bool AppPaths::ensurePrivateDir(const QString& path) {
    if (path.isEmpty()) return false;
    if (!QDir().mkpath(path)) return false;
    // Every time, not only on creation: a folder loosened since (a copy, a
    // restore, another tool) is owner-only again at the next start.
    tighten(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool AppPaths::ensurePrivateFile(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFileInfo::exists(path)) {
        // Created owner-only, so it is never readable by others, not even briefly.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) return true;
        if (!QFileInfo::exists(path)) return false;  // no folder, or not ours to write
    }
    tighten(path, ownerOnly);
    return true;
}

bool AppPaths::ensurePrivateDatabaseFiles(const QString& path) {
    if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:"))) return false;
    const bool ok = ensurePrivateFile(path);
    // Journals left by an interrupted transaction hold rows too.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion)) tighten(companion, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return ok;
}

QString AppPaths::toNative(const QString& path) { return QDir::toNativeSeparators(path); }

QString AppPaths::keepCorruptAside(const QString& path, const QStringList& companionSuffixes) {
    const QString aside = path + QStringLiteral(".corrupt-") + QString::number(Clock::instance().nowMs());
    // QDir's rename moves a folder standing in a file's place as well.
    if (!QDir().rename(path, aside)) {
        LogUtils::e(QStringLiteral("损坏的文件无法移开 =======> ") + path);
        return QString();
    }
    LogUtils::e(QStringLiteral("文件损坏，已另存为 =======> ") + aside);
    for (const QString& suffix : companionSuffixes) {
        const QString companion = path + suffix;
        if (!QFileInfo::exists(companion)) continue;
        // A journal left behind would be taken for the next file's own.
        if (!QDir().rename(companion, aside + suffix))
            LogUtils::e(QStringLiteral("损坏文件的日志无法移开 =======> ") + companion);
    }
    return aside;
}
