#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace Utils {

// Whether newest is a higher version than current, by the first three
// numeric parts ("1.10.0" is above "1.9.9"); a "+build" suffix is ignored.
// An empty newest answers false. Nothing when either text has fewer than
// three parts or a part that is not a whole number: such a comparison has no
// answer, and a caller must not read it as "up to date".
std::optional<bool> tryCheckForUpdate(const QString& current, const QString& newest);

// The version text without its build suffix: what comes before the first "+".
QString versionWithoutBuild(const QString& version);

// The lines of a change log as the update dialog lists them: the text split
// at "。", the pieces that are blank once trimmed dropped, the others kept
// as they are (a line break after a "。" stays at the start of the next line).
QStringList splitChangeBlog(const QString& changeBlog);

}  // namespace Utils
