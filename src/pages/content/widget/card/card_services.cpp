#include "pages/content/widget/card/card_services.h"

#include "pages/content/widget/append_record/append_record_tiles.h"
#include "utils/utils.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kFill(0xF2, 0xF3, 0xF5);
const QColor kBorder(0xE4, 0xE6, 0xEA);
constexpr qreal kCorner = 4;

void box(QPainter& painter, const QRectF& rect) {
    QPainterPath path;
    // Moved in by half a pixel so that the border, one pixel wide and centred on the path, stays
    // inside the rectangle.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
    painter.fillPath(path, kFill);
    painter.setPen(QPen(kBorder, 1));
    painter.drawPath(path);
}
}  // namespace

const PlaceholderTileService& PlaceholderTileService::instance() {
    static const PlaceholderTileService tiles;
    return tiles;
}

namespace {
// The local path is preferred to the url, and media with neither still counts as an image.
// Counting and hit testing share this test, so cells and attachments stay matched.
bool isImageMedia(const Media& m) {
    const QString name = !m.path.isEmpty() ? m.path : m.url;
    return Utils::isImage(name) || name.isEmpty();
}
}  // namespace

int PlaceholderTileService::imageCount(const ContentBean& note) {
    int n = 0;
    for (const Media& m : note.attachment) n += isImageMedia(m);
    return n;
}

int PlaceholderTileService::imageAt(const ContentBean& note, const QRect& rect, QPoint point) const {
    if (!rect.contains(point)) return -1;
    const int perRow = qMax(1, (rect.width() + kThumbGap) / (kThumbPx + kThumbGap));
    const QPoint at = point - rect.topLeft();
    const int column = at.x() / (kThumbPx + kThumbGap), row = at.y() / (kThumbPx + kThumbGap);
    // A point in the gap right of or below a thumbnail hits no image.
    if (at.x() % (kThumbPx + kThumbGap) >= kThumbPx || at.y() % (kThumbPx + kThumbGap) >= kThumbPx) return -1;
    // Counts down over images only, yet returns an index into all attachments. With image,
    // document, image, the second cell starts at 1, the first image lowers it to 0, the document
    // is skipped, and index 2 is returned.
    int wanted = row * perRow + column;
    for (int i = 0; i < note.attachment.size(); ++i)
        if (isImageMedia(note.attachment[i]) && wanted-- == 0) return i;
    return -1;
}

QSize PlaceholderTileService::size(CardTile tile, const ContentBean& note, int width) const {
    switch (tile) {
    case CardTile::imageGrid: {
        const int images = imageCount(note);
        if (images == 0) return {};
        // The last thumbnail in a row needs no gap after it, so one gap is added to the width
        // before dividing. A width too small for one thumbnail still gives one per row, which also
        // avoids dividing by zero below.
        const int perRow = qMax(1, (width + kThumbGap) / (kThumbPx + kThumbGap));
        // Rounds up: 7 images at 3 per row give (7 + 2) / 3 = 3 rows.
        const int rows = (images + perRow - 1) / perRow;
        const int columns = qMin(images, perRow);
        return {columns * kThumbPx + (columns - 1) * kThumbGap, rows * kThumbPx + (rows - 1) * kThumbGap};
    }
    // A narrow card cuts the width only; the height stays the same.
    case CardTile::video: return kVideo.boundedTo({width, kVideo.height()});
    case CardTile::file: return kFile.boundedTo({width, kFile.height()});
    case CardTile::voice: return kVoice.boundedTo({width, kVoice.height()});
    case CardTile::extraction:
        // The strip shows nothing once the user dismissed it.
        return note.isShowParseFail.value_or(1) != 0 ? QSize(width, kExtractionHeight) : QSize();
    case CardTile::appendRecords: return AppendRecordTiles::instance().size(note, width, *this);
    }
    return {};
}

void PlaceholderTileService::paint(QPainter& painter, CardTile tile, const ContentBean& note, const QRect& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (tile == CardTile::imageGrid) {
        const int perRow = qMax(1, (rect.width() + kThumbGap) / (kThumbPx + kThumbGap));
        // Cells fill row by row: at 3 per row, image 4 (counted from 0) lands in column 1 of row
        // 1.
        for (int i = 0, n = imageCount(note); i < n; ++i)
            box(painter, QRectF(rect.left() + (i % perRow) * (kThumbPx + kThumbGap),
                                rect.top() + (i / perRow) * (kThumbPx + kThumbGap), kThumbPx, kThumbPx));
    } else if (tile == CardTile::appendRecords) {
        AppendRecordTiles::instance().paint(painter, note, rect, *this);
    } else {
        box(painter, rect);
    }
    painter.restore();
}
