#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// A small real video for the results the server makes up (link
// extraction): Motion-JPEG frames in an AVI file, which any player decodes,
// drawn in a colour of the seed so that two results look apart. A ball
// crosses the picture once over the clip's length.
namespace DevVideo {
inline constexpr QSize kSize{160, 90};
inline constexpr int kFps = 2;
QByteArray clip(const QString& seed, int seconds);
}  // namespace DevVideo
