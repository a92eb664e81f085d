#pragma once

#include <QString>

// Where a picture may be loaded from. Links and paths come from notes,
// pushes and sub-window messages, so only two kinds are ever opened: an http
// or https link (judged by its parsed scheme, with a host) and a file that
// exists on this machine. Anything else (another scheme, a missing file, an
// empty text) is never fetched, read or measured.
namespace MediaSource {

enum class Kind { none, web, localFile };

Kind kindOf(const QString& text);
bool isWebLink(const QString& text);

// The object store's processing parameter "x-oss-process" set on a link
// (replacing one it carried); the link unchanged when `process` is empty.
QString withProcess(const QString& link, const QString& process);
// "image/resize,w_<width>": the store's copy of a picture `width` pixels wide.
QString resizeProcess(int width);

}  // namespace MediaSource
