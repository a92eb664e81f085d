#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Writes a whole file so that a reader sees either the old or the new
// content, never a half-written or empty one, even after a power loss: a
// temporary file beside the target, its bytes forced to the disk, renamed
// over the target, then the folder's entry forced to the disk too. Without
// the first flush a crash soon after the rename can leave the target empty
// (the rename reached the disk before the data); without the second, the
// rename itself may be lost.
class AtomicFile {
public:
    enum Mode { Default, OwnerOnly };
    static bool write(const QString& path, const QByteArray& bytes, Mode mode = Default);
    // Moves a finished temporary file over the target (replacing it), with
    // the same flushes as write().
    static bool replace(const QString& tempPath, const QString& targetPath);

    // Told each step as it happens ("sync file", "rename", "sync folder",
    // with the path concerned), so tests can check the order; nullptr stops it.
    using StepObserver = std::function<void(const QString& step, const QString& path)>;
    static void setStepObserver(StepObserver observer);
};
