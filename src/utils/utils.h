#pragma once

#include <QString>

// Shared text, number and file helpers. A namespace, so that each area can
// add its own helpers in its own file (utils_*.h) under the same name.
namespace Utils {
// A path is a web address only when it starts with "http://" or "https://"
// (a local path may well contain "http" somewhere).
bool isWebAddress(const QString& path);
}  // namespace Utils
