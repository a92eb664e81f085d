#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Pictures pasted with Ctrl+V, as new files in the user's "image" folder.
namespace ClipboardPictures {

// The launcher's file list of the clipboard ("readFileFromClipboard"):
// each picture file (jpg, jpeg, png, gif, webp) copied to a new file; other
// files, and files whose copy fails, are skipped. Without a file list, the
// clipboard's bitmap as a new ".png". The new files' paths, in order.
QStringList take();

// The same steps over given inputs (what take() reads from the clipboard).
QStringList copyPictureFiles(const QStringList& paths);
QString saveBitmap(const QImage& image);

// A new file in `folder` named by the clock in milliseconds and the
// extension, created exclusively: a name taken meanwhile (another picture
// of the same paste, another program) moves on to the next free name. The
// file is created empty; "" when none could be made.
QString createNewFile(const QString& folder, const QString& extension);

}  // namespace ClipboardPictures
