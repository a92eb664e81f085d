#include "utils/atomic_file.h"

#include "utils/log_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
AtomicFile::StepObserver& observer() {
    static AtomicFile::StepObserver o;
    return o;
}

void report(const char* step, const QString& path) {
    if (observer()) observer()(QString::fromLatin1(step), path);
}

void logError(const QString& what, const QString& path) {
    LogUtils::e(QStringLiteral("AtomicFile.%1 =======> %2").arg(what, path));
}

// Forces the open file's bytes out of every cache onto the disk.
bool syncOpenFile(QFile& file) {
    if (!file.flush()) return false;
    const int fd = file.handle();
    if (fd < 0) return false;
#ifdef Q_OS_WIN
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) return false;
#else
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return false;
#endif
    report("sync file", file.fileName());
    return true;
}

// A file written by someone else (a copy): opened again only to be synced.
bool syncClosedFile(const QString& path) {
    QFile file(path);
    // ReadWrite: Windows flushes only handles that may write; nothing is
    // truncated. ExistingOnly: a vanished file must not come back empty.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return false;
    return syncOpenFile(file);
}

// Forces the folder's entries (the rename) onto the disk. Windows makes the
// rename itself write-through instead, so there is nothing to do there.
void syncFolder(const QString& folder) {
#ifndef Q_OS_WIN
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        logError(QStringLiteral("syncFolder open ") + QString::fromLocal8Bit(std::strerror(errno)), folder);
        return;
    }
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // Some file systems cannot sync a folder; the rename is then as safe as they allow.
    if (rc != 0 && errno != EINVAL && errno != ENOTSUP)
        logError(QStringLiteral("syncFolder ") + QString::fromLocal8Bit(std::strerror(errno)), folder);
    ::close(fd);
#endif
    report("sync folder", folder);
}

bool renameOver(const QString& tempPath, const QString& targetPath, QString* error) {
#ifdef Q_OS_WIN
    const std::wstring from = QDir::toNativeSeparators(tempPath).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(targetPath).toStdWString();
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = QStringLiteral("MoveFileEx failed: %1").arg(GetLastError());
        return false;
    }
#else
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tempPath.toStdU16String()),
                            std::filesystem::path(targetPath.toStdU16String()), ec);
    if (ec) {
        *error = QString::fromStdString(ec.message());
        return false;
    }
#endif
    report("rename", targetPath);
    return true;
}

// The temporary file's bytes are on the disk already: rename, then make the
// rename itself durable.
bool moveIntoPlace(const QString& tempPath, const QString& targetPath) {
    QString error;
    if (!renameOver(tempPath, targetPath, &error)) {
        logError(QStringLiteral("replace ") + error, targetPath);
        QFile::remove(tempPath);
        return false;
    }
    syncFolder(QFileInfo(targetPath).absolutePath());
    return true;
}
}  // namespace

void AtomicFile::setStepObserver(StepObserver o) { observer() = std::move(o); }

bool AtomicFile::write(const QString& path, const QByteArray& bytes, Mode mode) {
    const QString temp = path + QStringLiteral(".tmp-") +
                         QString::number(QRandomGenerator::global()->generate64(), 36);
    QFile f(temp);
    const QFileDevice::Permissions perms =
        mode == OwnerOnly ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                          : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, perms)) {
        logError(QStringLiteral("write cannot create ") + f.errorString(), temp);
        return false;
    }
    const bool written = f.write(bytes) == bytes.size() && syncOpenFile(f);
    f.close();
    if (!written) {
        logError(QStringLiteral("write failed"), temp);
        QFile::remove(temp);
        return false;
    }
    return moveIntoPlace(temp, path);
}

bool AtomicFile::replace(const QString& tempPath, const QString& targetPath) {
    if (!syncClosedFile(tempPath)) {
        logError(QStringLiteral("replace cannot sync"), tempPath);
        QFile::remove(tempPath);
        return false;
    }
    return moveIntoPlace(tempPath, targetPath);
}
