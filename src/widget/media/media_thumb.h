#pragma once

#include "beans/media.h"

#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// The drawing of one attachment thumbnail, shared by the painted grid of the
// note cards and the MediaImage view. The picture comes from ImageStore
// under "<id>_<cacheWidth>"; while it is absent the thumbnail is empty and
// asks for it, and the widget it was painted on is repainted when it arrives.
namespace MediaThumb {

enum class Shown { empty, loading, picture, failure };

inline constexpr int kFailureWidth = 60;

// What a thumbnail shows now, without asking for anything.
Shown shown(const Media& media, int cacheWidth);
// Paints it into `rect` (the picture covers the rect, clipped to rounded
// corners of `radius`); returns what was painted.
Shown paint(QPainter& painter, const QRectF& rect, const Media& media, int cacheWidth, const QString& ossProcess,
            bool isVideo, qreal radius = 0);
// The failure picture, 60 px wide, centred in `rect`.
void paintFailure(QPainter& painter, const QRectF& rect, bool isVideo);
// Loads a failed thumbnail again.
void retry(const Media& media, int cacheWidth, const QString& ossProcess);
// Whether the media can show anything: it needs a path and an id.
bool isShowable(const Media& media);

}  // namespace MediaThumb
