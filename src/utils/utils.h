#pragma once

#include "utils/async.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class QObject;

// Shared text, number and file helpers. A namespace, so that each area can
// add its own helpers in its own file (utils_*.h) under the same name.
namespace Utils {
// A path is a web address only when it starts with "http://" or "https://"
// (a local path may well contain "http" somewhere).
bool isWebAddress(const QString& path);

// --- Text and numbers -------------------------------------------------

// Shortens a text for an AI request: up to 500 UTF-16 units unchanged,
// up to 800 the first 500, up to 2000 three 166-unit slices taken at 0, L/3
// and 2L/3, beyond that the first 600.
QString processString(const QString& text);
QString removeWhitespaceAndNewlines(const QString& text);
// The part of newText after the longest prefix it shares with oldText.
QString findDifferentPart(const QString& oldText, const QString& newText);
// A mainland mobile number: 1, then 3-9, then nine digits.
bool isPhoneNumber(const QString& text);
// "#RRGGBB" and "RRGGBB" are opaque, "#AARRGGBB" keeps its alpha; text that
// does not parse gives the opaque #37A0FF.
QColor hexToColor(const QString& text);
// Whether newest is a higher version than current, by the first three
// numeric parts. A "+build" suffix is ignored. An empty newest, or a
// version that does not parse, answers false (the latter is logged).
bool checkForUpdate(const QString& current, const QString& newest);
// The width of a voice bubble as a fraction of the available width:
// 0.24 for 3 s or less, rising logarithmically to 0.6 at 40 s.
double getVoiceWidth(double seconds);
// Whether a scroll position is within 100 px of its end.
bool isNearBottom(double pixels, double maxScrollExtent);
// Whether the key is held down now. Modifier keys are read from the
// system; other keys from the key-state tracker (KeyStateTracker).
bool isDownKeyWord(Qt::Key key);
// Rows keyed by their value in column; rows without a value are skipped and
// a later row replaces an earlier one with the same value.
QMap<QString, QVariantMap> converMap(const QList<QVariantMap>& rows, const QString& column);
// A new id (ULID in canonical text).
QString randomId();

// --- Clipboard and links ----------------------------------------------

// Puts the text on the clipboard, shows "复制成功" and reports copyText.
// Without a clipboard the failure is logged and nothing is shown.
void copyTextToClipboard(const QString& text);
// Opens an http or https link in the system browser ("www." gets
// "https://"). Anything else shows "请确认链接是否正确"; a link the system
// cannot open shows "打开遇到错误". Returns whether it was opened.
bool openUrl(const QString& text);
// The same for links the user did not type (a page of the service): a
// missing or unusable link is only logged.
bool openUrlQuietly(const QString& text);
// What opens a checked link; the default hands it to the desktop. nullptr
// restores the default (tests install a recorder).
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);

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
