/*
 * Turns what the clipboard holds into new files in the image folder and returns their paths.
 * take() asks the native side for a file list and falls back to the clipboard's bitmap when that
 * list is empty. Both ways first reserve an empty target with createNewFile and then fill it; a
 * target that could not be filled is removed again and its path is not returned.
 */
#include "widget/quill_screen/clipboard_pictures.h"

#include "constants/file_extensions.h"
#include "platform/native_utils.h"
#include "platform/utils_file.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/utils.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

constexpr int kMaxTries = 1000;

// Copies into the new file; a failed copy leaves no file behind.
bool copyInto(const QString& source, const QString& target) {
    QFile in(source);
    QFile out(target);
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // An empty chunk before the end of the source means the read failed, and a short write
        // means the target could not take it all; both end the loop as a failure. An empty source
        // never enters the loop and counts as copied.
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    ok = ok && out.flush();
    out.close();
    // This also removes the empty file reserved by createNewFile when the source cannot be opened.
    // It comes after close() because some systems refuse to delete an open file.
    if (!ok) QFile::remove(target);
    return ok;
}

bool writeInto(const QString& target, const QByteArray& bytes) {
    QFile out(target);
    const bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size() && out.flush();
    out.close();
    if (!ok) QFile::remove(target);
    return ok;
}

}  // namespace

namespace ClipboardPictures {

QString createNewFile(const QString& folder, const QString& extension) {
    if (folder.isEmpty()) return QString();
    // The clock is read once, so only the counter changes between tries: 5000.png, then
    // 5000_1.png, up to 5000_999.png.
    const QString stem = QString::number(Clock::instance().nowMs());
    for (int n = 0; n < kMaxTries; ++n) {
        const QString name = (n == 0 ? stem : stem + QLatin1Char('_') + QString::number(n)) + QLatin1Char('.') + extension;
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
        // A failed open with nothing at the path is no name clash (the folder may be missing or
        // not writable), so another name would not help.
        if (!QFileInfo::exists(path)) {
            LogUtils::e(QStringLiteral("createNewFile =======> ") + file.errorString());
            return QString();
        }
    }
    return QString();
}

QStringList copyPictureFiles(const QStringList& paths) {
    QStringList copies;
    const QString folder = Utils::getSaveDirPath(QStringLiteral("image"));
    for (const QString& path : paths) {
        const QString extension = QFileInfo(path).suffix().toLower();
        // The suffix is compared in lower case and the copy keeps that form, so "A.PNG" is
        // accepted and gets the extension "png". isFile() rules out folders named like pictures.
        if (!imageExtensions().contains(extension) || !QFileInfo(path).isFile()) continue;
        const QString target = createNewFile(folder, extension);
        if (!target.isEmpty() && copyInto(path, target)) copies << target;
    }
    return copies;
}

QString saveBitmap(const QImage& image) {
    if (image.isNull()) return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding goes to memory first, so an image that cannot be encoded never creates a file.
    if (!image.save(&buffer, "PNG")) return QString();
    const QString target = createNewFile(Utils::getSaveDirPath(QStringLiteral("image")), QStringLiteral("png"));
    if (target.isEmpty() || !writeInto(target, bytes)) return QString();
    return target;
}

QStringList take() {
    const QVariant answer = NativeUtils::sendNativeData(QStringLiteral("readFileFromClipboard"));
    const QStringList files = answer.toStringList();
    // A non-empty file list settles the paste even when it holds no picture: one text file gives
    // an empty result, not the bitmap.
    if (!files.isEmpty()) return copyPictureFiles(files);
    if (!qGuiApp) return {};
    const QString bitmap = saveBitmap(QGuiApplication::clipboard()->image());
    return bitmap.isEmpty() ? QStringList() : QStringList{bitmap};
}

}  // namespace ClipboardPictures
