#pragma once

#include <QString>
#include <QStringList>

// Whether the desktop has a program registered for a local file, as the
// freedesktop rules list them: the "MIME Cache" of each applications folder
// (XDG_DATA_HOME, XDG_DATA_DIRS) and the "Default Applications" and "Added
// Associations" of each mimeapps.list (XDG_CONFIG_HOME, XDG_CONFIG_DIRS and
// the applications folders). The desktop's opener starts whether or not a
// program takes the file, and says nothing when none does; asking first is
// how the user can be told.
namespace DesktopHandlers {

// The file's type and every type it is a kind of, most specific first
// (a folder is "inode/directory"); empty when the system has no type
// database to tell.
QStringList typesOf(const QString& path);
// Any program registered for one of the types.
bool hasHandler(const QStringList& types);
// A program for the file, or no way to tell (no type database).
bool hasHandlerForFile(const QString& path);

}  // namespace DesktopHandlers
