/*
 * Answers whether a file has a registered program by reading the desktop's association files
 * directly. A path is turned into a set of type names by typesOf(), and hasHandler() scans the
 * files one by one until listsAny() finds a type with a program. Nothing is cached, so each
 * question reads the files afresh.
 */
#include "platform/desktop_handlers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace {
// The sections of an association file that give a type a program.
const QSet<QString> kGivingSections{QStringLiteral("MIME Cache"), QStringLiteral("Default Applications"),
                                    QStringLiteral("Added Associations")};

// Whether the file names a program for one of the types in a giving section.
bool listsAny(const QString& file, const QSet<QString>& types) {
    // A file that is missing or cannot be read counts as listing nothing, and the search moves on
    // to the next one.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&f);
    bool giving = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each header switches the state for the lines after it. "[MIME Cache]" has 12
            // characters, so mid(1, 10) yields the bare name, which is in the set. A section
            // outside the set, such as "[Removed Associations]", turns reading off.
            giving = line.endsWith(QLatin1Char(']')) && kGivingSections.contains(line.mid(1, line.size() - 2));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines outside a giving section, lines without a key before the equals sign, and
        // types that were not asked for.
        if (!giving || eq <= 0 || !types.contains(line.left(eq).trimmed())) continue;
        // "text/plain=a.desktop;" yields one program, while "text/plain=;" yields none and the
        // scan goes on. Whether the named program is installed is not checked.
        const QStringList programs = line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& p : programs)
            if (!p.trimmed().isEmpty()) return true;
    }
    return false;
}

QStringList associationFiles() {
    QStringList files;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << QDir(dir).filePath(QStringLiteral("mimeapps.list"));
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        files << QDir(dir).filePath(QStringLiteral("mimeapps.list"));
        files << QDir(dir).filePath(QStringLiteral("mimeinfo.cache"));
    }
    return files;
}
}  // namespace

QStringList DesktopHandlers::typesOf(const QString& path) {
    if (QFileInfo(path).isDir()) return {QStringLiteral("inode/directory")};
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path);
    if (!type.isValid() || type.name().isEmpty()) return {};
    QStringList types{type.name()};
    // Other names and parent types count too, so a C source file is matched by a program
    // registered for text/plain alone.
    types << type.aliases() << type.allAncestors();
    return types;
}

bool DesktopHandlers::hasHandler(const QStringList& types) {
    if (types.isEmpty()) return false;
    const QSet<QString> wanted(types.begin(), types.end());
    for (const QString& file : associationFiles())
        if (listsAny(file, wanted)) return true;
    return false;
}

bool DesktopHandlers::hasHandlerForFile(const QString& path) {
    const QStringList types = typesOf(path);
    // Without the system's type database nothing can be told here: the
    // desktop's opener decides.
    if (types.isEmpty()) return true;
    return hasHandler(types);
}
