#pragma once

#include <QString>
#include <QStringList>

// Every file of the application lives under one data root: the home folder,
// or the folder named by PARVOK_HOME (tests and portable set-ups). Paths are
// built here, with the platform's separators, and never from an empty root.
class AppPaths {
public:
    static QString dataRoot();
    // The application's own folder under the root ("tessik"); created on
    // first use and kept readable by its owner only. Empty when there is no root.
    static QString appFolder();

    // Reduces an outside file name (from a server path, a URL, a drop) to a
    // base name that cannot leave its folder: no separators, no "." or "..",
    // no control characters. Empty when nothing usable remains.
    static QString safeBaseName(const QString& name);
    // An outside name for a file the user saves ("另存为"): a safe base name
    // that is neither hidden (leading dots go) nor a Windows device name
    // ("NUL.pdf" becomes "_NUL.pdf"). Empty when nothing usable remains.
    static QString safeSaveName(const QString& name);
    // Joins a folder and an outside name; empty when the result would not
    // stay inside the folder.
    static QString safeJoin(const QString& folder, const QString& name);
    // Whether an existing file or folder lies inside folder once links and
    // ".." are resolved, so a path cannot leave it by its spelling.
    static bool isInside(const QString& path, const QString& folder);
    // The same for the application folder: where a path kept from the server
    // (a thumbnail's) may be read.
    static bool isInAppFolder(const QString& path);
    // A path in folder for stem.ext that names no existing file: the plain
    // name when free, else stem_1.ext, stem_2.ext, ...
    static QString uniqueFilePath(const QString& folder, const QString& stem, const QString& extension);

    static bool ensureDir(const QString& path);
    // Creates the folder when missing, and makes it owner-only (0700) every
    // time, so a folder loosened since its creation is tightened again.
    static bool ensurePrivateDir(const QString& path);
    // The same for a file (0600), created empty when missing.
    static bool ensurePrivateFile(const QString& path);
    // A database file and its journals (-journal, -wal, -shm, when present)
    // made owner-only; the file is created empty when missing, so that the
    // database never starts with a wider mode. Not for ":memory:".
    static bool ensurePrivateDatabaseFiles(const QString& path);
    static QString toNative(const QString& path);

    // Moves a file (or whatever stands at its path) that must not be used
    // again out of the way, under a name that says so: "<path>.corrupt-<ms>".
    // Each companion suffix present ("-wal", "-shm") follows it as
    // "<aside><suffix>", so the copy stays readable as it was. Nothing is
    // deleted or written. The new path, or empty when the move failed.
    static QString keepCorruptAside(const QString& path, const QStringList& companionSuffixes = {});
};
