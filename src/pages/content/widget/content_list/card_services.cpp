/*
 * Sends each card tile to the class that measures, paints or hit-tests it, chosen by the CardTile
 * value. The shared instance holds no tile data here: note, rectangle and point come in with each
 * call. A tile's size, paint and tap go to the same class, so the area measured and the area drawn
 * follow one set of rules. Image grids are hit-tested by picture index through imageAt, not
 * through isTappable and tap.
 */
#include "pages/content/widget/card/card_services.h"

#include "pages/content/widget/append_record/append_record_tiles.h"
#include "pages/content/widget/card/card_media_tiles.h"
#include "pages/content/widget/extract_content/extract_content.h"
#include "pages/content/widget/voice/voice_container_widegt_state.h"
#include "utils/utils.h"
#include "widget/media/build_content_image.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kFill(0xF2, 0xF3, 0xF5);
const QColor kBorder(0xE4, 0xE6, 0xEA);
constexpr qreal kCorner = 4;

void box(QPainter& painter, const QRectF& rect) {
    QPainterPath path;
    // The 1-wide pen is centred on the path, so half a pixel of inset keeps the border inside: x
    // from 0 to 100 becomes 0.5 to 99.5, and the stroke covers 0 to 1 and 99 to 100.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
    painter.fillPath(path, kFill);
    painter.setPen(QPen(kBorder, 1));
    painter.drawPath(path);
}
}  // namespace

const PlaceholderTileService& PlaceholderTileService::instance() {
    // Built on the first call, then shared by later callers.
    static const PlaceholderTileService tiles;
    return tiles;
}

int PlaceholderTileService::imageCount(const ContentBean& note) { return int(BuildContentImage::tiles(note).size()); }

int PlaceholderTileService::imageAt(const ContentBean& note, const QRect& rect, QPoint point) const {
    return BuildContentImage::imageAt(note, rect, point);
}

QSize PlaceholderTileService::size(CardTile tile, const ContentBean& note, int width) const {
    switch (tile) {
    case CardTile::imageGrid: return BuildContentImage::size(note, width);
    case CardTile::video:
    case CardTile::file: return CardMediaTiles::size(tile, note, width);
    case CardTile::voice: return VoiceCards::instance().size(note, width);
    case CardTile::extraction: return ExtractContent::size(note, width);
    // Passes this service along, as paint does for the same tile.
    case CardTile::appendRecords: return AppendRecordTiles::instance().size(note, width, *this);
    }
    // A value without a case gets a default QSize, which is invalid (-1 by -1), not zero.
    return {};
}

void PlaceholderTileService::paint(QPainter& painter, CardTile tile, const ContentBean& note, const QRect& rect) const {
    // Paired with the restore below, so the antialiasing hint and box's pen don't reach what the
    // caller draws next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (tile == CardTile::imageGrid) {
        BuildContentImage::paint(painter, note, rect);
    } else if (tile == CardTile::video || tile == CardTile::file) {
        CardMediaTiles::instance().paint(painter, tile, note, rect);
    } else if (tile == CardTile::voice) {
        VoiceCards::instance().paint(painter, note, rect);
    } else if (tile == CardTile::extraction) {
        ExtractContent::paint(painter, note, rect);
    } else if (tile == CardTile::appendRecords) {
        AppendRecordTiles::instance().paint(painter, note, rect, *this);
    } else {
        box(painter, rect);
    }
    painter.restore();
}

bool PlaceholderTileService::isTappable(CardTile tile, const ContentBean& note, const QRect& rect, QPoint point) const {
    // Voice must be asked first: the next check turns away everything but video and file.
    if (tile == CardTile::voice) return VoiceCards::instance().isTappable(note, rect, point);
    if (tile != CardTile::video && tile != CardTile::file) return false;
    return CardMediaTiles::instance().isTappable(tile, note, rect, point);
}

bool PlaceholderTileService::tap(CardTile tile, const ContentBean& note, const QRect& rect, QPoint point,
                                 QWidget* view) const {
    if (tile == CardTile::voice) return VoiceCards::instance().tap(note, rect, point, view);
    // The same gate as in isTappable, so other tiles report the tap as not handled.
    if (tile != CardTile::video && tile != CardTile::file) return false;
    return CardMediaTiles::instance().tap(tile, note, rect, point, view);
}
