#include "utils/atomic_file.h"

#include "utils/log_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

bool AtomicFile::write(const QString& path, const QByteArray& bytes, Mode mode) {
    const QString temp = path + QStringLiteral(".tmp-") +
                         QString::number(QRandomGenerator::global()->generate64(), 36);
    QFile f(temp);
    const QFileDevice::Permissions perms =
        mode == OwnerOnly ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                          : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, perms)) return false;
    const bool written = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    if (!written) {
        QFile::remove(temp);
        return false;
    }
    return replace(temp, path);
}

bool AtomicFile::replace(const QString& tempPath, const QString& targetPath) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tempPath.toStdU16String()),
                            std::filesystem::path(targetPath.toStdU16String()), ec);
    if (ec) {
        LogUtils::e(QStringLiteral("AtomicFile.replace =======> ") + QString::fromStdString(ec.message()));
        QFile::remove(tempPath);
        return false;
    }
    return true;
}
