#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file so that a reader sees either the old or the new
// content, never a half-written one: a temporary file beside the target,
// flushed, then renamed over it.
class AtomicFile {
public:
    enum Mode { Default, OwnerOnly };
    static bool write(const QString& path, const QByteArray& bytes, Mode mode = Default);
    // Moves a finished temporary file over the target (replacing it).
    static bool replace(const QString& tempPath, const QString& targetPath);
};
