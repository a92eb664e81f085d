#pragma once

#include "utils/async.h"

#include <QByteArray>
#include <QString>

class QObject;

namespace Utils {
// --- Files under the signed-in user's data folder ---------------------
// Sub-folder and file names may come from outside (a picked file, a server
// path): they are reduced to plain names that stay inside the data folder.
// Without a data folder every helper answers its failure value.

// The sub-folder, created with its parents when missing; "" when there is
// no data folder or no usable name.
QString getSaveDirPath(const QString& folderName);
// A new empty file in "image" named by the clock in milliseconds and the
// extension; never an existing file's name. "" on failure.
QString getSaveFilePath(const QString& extension);
// Writes bytes to the named file of the sub-folder (replacing it); the
// path, or a null string on failure.
QString saveFile(const QString& fileName, const QString& folderName, const QByteArray& bytes);
// Write bytes to a full path chosen by the user (replacing it).
bool saveOtherFile(const QString& path, const QByteArray& bytes);
bool saveUint8ListFile(const QString& path, const QByteArray& bytes);
// Copies a file into the sub-folder: into "image" under a new name made
// from the clock, elsewhere under its own name. The new path, or the source
// path when the source is missing or the copy fails.
QString copyFile(const QString& sourcePath, const QString& folderName);
// Copies the video into the sub-folder and asks the thumbnail service for a
// JPEG of its first frame there. done gets the picture's path,
// "assets/ic_videoFail.png" when no picture was made, or "" on an error.
void extractFirstFrame(const QString& videoPath, const QString& folderName, QObject* context,
                       Completion<QString> done);
// Whether the file is larger than 20 MiB; false when it cannot be read.
bool checkFileSizeMAX(const QString& path);
QByteArray getFileBytesData(const QString& path);
// The lower-case text after the last "." of the file name (the whole name
// when it has none).
QString getFileExtension(const QString& path);
bool isImage(const QString& path);
bool isVideoFile(const QString& path);
}  // namespace Utils
