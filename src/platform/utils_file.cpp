/*
 * Stores, copies and reads files, mostly in sub-folders of the data folder, and sorts paths by
 * extension. Helpers that take a folder name go through getSaveDirPath, which creates the folder
 * and answers an empty string when it cannot; the file name is then joined to it or made from the
 * clock. Named files are replaced through AtomicFile, while clock-named files are created only
 * where nothing stands yet. Failures come back as return values, so callers must check the result.
 * extractFirstFrame alone answers through a callback.
 */
#include "platform/utils_file.h"

#include "constants/file_extensions.h"
#include "platform/video_thumbnailer.h"
#include "utils/app_paths.h"
#include "utils/atomic_file.h"
#include "utils/date_format_util.h"
#include "utils/log_utils.h"
#include "utils/path_helper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
constexpr qint64 kMaxFileBytes = 20'971'520;  // 20 MiB

// An extension taken from an outside file name, reduced to letters and
// digits so that it cannot add a separator or a second suffix.
QString cleanExtension(const QString& extension) {
    // Dots and slashes drop out: "tar.gz" becomes "targz" and "../png" becomes "png". Letters of
    // any script stay, as isLetterOrNumber goes by Unicode.
    QString out;
    for (const QChar c : extension)
        if (c.isLetterOrNumber()) out += c;
    return out;
}

QString clockStem() { return QString::number(DateFormatUtil::currentMs()); }

// Compares canonical paths, so symbolic links and ".." are resolved first. canonicalFilePath is
// empty for a missing file; without the isEmpty test two missing files would count as the same
// one.
bool sameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Copies over an existing target without ever leaving a half-copied file
// under the target's name.
bool copyReplacing(const QString& source, const QString& target) {
    // The temporary copy lies beside the target, so the swap stays within one folder; the random
    // suffix keeps two copies to the same target apart.
    const QString temp = target + QStringLiteral(".part-") +
                         QString::number(QRandomGenerator::global()->generate64(), 36);
    if (!QFile::copy(source, temp)) return false;
    return AtomicFile::replace(temp, target);
}
}  // namespace

QString Utils::getSaveDirPath(const QString& folderName) {
    const QString home = PathHelper::instance().getHomePath();
    if (home.isEmpty()) return QString();
    const QString dir = AppPaths::safeJoin(home, folderName);
    if (dir.isEmpty() || !AppPaths::ensureDir(dir)) {
        LogUtils::e(QStringLiteral("getSaveDirPath =======> cannot use folder ") + folderName);
        return QString();
    }
    return dir;
}

QString Utils::getSaveFilePath(const QString& extension) {
    const QString dir = getSaveDirPath(QStringLiteral("image"));
    const QString path = AppPaths::uniqueFilePath(dir, clockStem(), cleanExtension(extension));
    QFile file(path);
    // NewOnly: a file that appeared since the name was chosen is never taken over.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        LogUtils::e(QStringLiteral("getSaveFilePath =======> ") + (path.isEmpty() ? QStringLiteral("no folder") : file.errorString()));
        return QString();
    }
    // Opening was enough: the empty file now holds the name until the caller writes to it.
    file.close();
    return path;
}

QString Utils::saveFile(const QString& fileName, const QString& folderName, const QByteArray& bytes) {
    const QString dir = getSaveDirPath(folderName);
    const QString path = AppPaths::safeJoin(dir, fileName);
    if (path.isEmpty()) {
        LogUtils::d(QStringLiteral("文件下载失败 -------->  no usable path for ") + fileName);
        return QString();
    }
    // Written atomically: a failed write leaves no partial file behind.
    if (!AtomicFile::write(path, bytes)) {
        LogUtils::e(QStringLiteral("文件写入失败：") + path);
        return QString();
    }
    LogUtils::d(QStringLiteral("文件下载成功 --------> 位置 ") + path);
    return path;
}

bool Utils::saveOtherFile(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) return false;
    if (!AtomicFile::write(path, bytes)) {
        LogUtils::e(QStringLiteral("文件写入失败：") + path);
        return false;
    }
    return true;
}

bool Utils::saveUint8ListFile(const QString& path, const QByteArray& bytes) { return saveOtherFile(path, bytes); }

QString Utils::copyFile(const QString& sourcePath, const QString& folderName) {
    const QString dir = getSaveDirPath(folderName);
    const QFileInfo source(sourcePath);
    if (dir.isEmpty() || !source.isFile()) return sourcePath;
    if (folderName == QLatin1String("image")) {
        // A name made from the clock never replaces an existing picture.
        const QString target = AppPaths::uniqueFilePath(dir, clockStem(), cleanExtension(source.suffix()));
        // QFile::copy refuses an existing target, so a file that took the name in the meantime
        // makes the copy fail instead of being overwritten.
        if (target.isEmpty() || !QFile::copy(sourcePath, target)) {
            LogUtils::e(QStringLiteral("copyFile =======> cannot copy ") + sourcePath);
            return sourcePath;
        }
        return target;
    }
    const QString target = AppPaths::safeJoin(dir, source.fileName());
    if (target.isEmpty()) return sourcePath;
    if (sameFile(sourcePath, target)) return target;  // already there: replacing it would delete it
    if (!copyReplacing(sourcePath, target)) {
        LogUtils::e(QStringLiteral("copyFile =======> cannot copy ") + sourcePath);
        return sourcePath;
    }
    return target;
}

void Utils::extractFirstFrame(const QString& videoPath, const QString& folderName, QObject* context,
                              Completion<QString> done) {
    if (!context) context = QCoreApplication::instance();
    // Early failures are posted as well, so done does not run before this function has returned.
    // The inner lambda copies done because it runs after this call has ended.
    auto fail = [context, done](const QString& why) {
        LogUtils::e(QStringLiteral("saveFilePath=======>") + why);
        postToLoop(context, [done] { done(QString()); });
    };
    const QString dir = getSaveDirPath(folderName);
    if (dir.isEmpty()) return fail(QStringLiteral("no folder"));
    // The result is not used: the picture is taken from videoPath itself and does not depend on
    // the copy.
    copyFile(videoPath, folderName);
    const QString thumb = AppPaths::uniqueFilePath(dir, clockStem() + QStringLiteral(".video_thumb"), QStringLiteral("jpg"));
    if (thumb.isEmpty()) return fail(QStringLiteral("no picture name"));
    videoThumbnailer().writeFirstFrame(
        videoPath, thumb, context, guarded<bool>(context, [thumb, done](bool ok) {
            LogUtils::d(QStringLiteral("thumbnailGenerated ============>  ") + (ok ? QStringLiteral("true") : QStringLiteral("false")));
            // A reported success counts only when the picture is really on disk.
            done(ok && QFileInfo(thumb).isFile() ? thumb : QStringLiteral("assets/ic_videoFail.png"));
        }));
}

bool Utils::checkFileSizeMAX(const QString& path) {
    const QFileInfo info(path);
    // The limit itself still passes: 20,971,520 bytes gives false, one byte more gives true. A
    // missing file or a folder also gives false, so false does not prove that the file can be
    // read.
    return info.isFile() && info.size() > kMaxFileBytes;
}

// Loads the whole file into memory. An empty file and one that cannot be opened both give an empty
// array; only the log tells them apart.
QByteArray Utils::getFileBytesData(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LogUtils::e(QStringLiteral("getFileBytesData =======> ") + file.errorString());
        return QByteArray();
    }
    return file.readAll();
}

QString Utils::getFileExtension(const QString& path) {
    // Only the file name counts: a dot in a folder name is no extension.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // Without a separator slash is -1, so mid(0) keeps the whole text.
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.b/Photo.JPG" gives "jpg", "a.b/README" gives "readme" and "photo." gives an empty string.
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

bool Utils::isImage(const QString& path) { return imageExtensions().contains(getFileExtension(path)); }

bool Utils::isVideoFile(const QString& path) { return videoExtensions().contains(getFileExtension(path)); }
