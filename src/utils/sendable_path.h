#pragma once

#include <QString>

// What of a file's place may go to the service in a request: an object-store
// key or a web address, never a path of this machine (which tells the service
// about the user's disk and names nothing it can read). Checked where the
// requests that carry files are built.
namespace SendablePath {

// An empty text, a web address (http, https) or a relative object-store key
// without ".." steps; not an absolute path, a drive, a home folder or a URL
// of another scheme.
bool isSendable(const QString& place);

// The place when it may go, else the empty text.
QString orEmpty(const QString& place);

}  // namespace SendablePath
