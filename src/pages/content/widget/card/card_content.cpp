/*
 * Decides which parts a note's body shows and stacks them from the top down. layout() takes the
 * choice from partsOf(), asks the tile service how large the tile is, and returns rectangles with
 * the height they add up to. Nothing is kept between calls.
 */
#include "pages/content/widget/card/card_content.h"

#include "pages/content/widget/location_widget.h"

// A note without a parse state counts as unParse, so it keeps its grid or video tile.
bool CardContentWidget::showsExtraction(const ContentBean& note) {
    const IsParse parse = note.isParse.value_or(IsParse::unParse);
    return parse == IsParse::parse || parse == IsParse::cancelParse || parse == IsParse::parseFail;
}

CardContentWidget::Parts CardContentWidget::partsOf(const ContentBean& note) {
    const QString& type = note.type;
    Parts p;
    if (type == QLatin1String("text") || type == QLatin1String("textAndImage")) {
        p.text = true;
        p.tile = showsExtraction(note) ? CardTile::extraction : CardTile::imageGrid;
    } else if (type == QLatin1String("image")) {
        p.tile = CardTile::imageGrid;
    } else if (type == QLatin1String("textAndVideo")) {
        p.text = true;
        p.tile = showsExtraction(note) ? CardTile::extraction : CardTile::video;
    } else if (type == QLatin1String("video")) {
        p.tile = CardTile::video;
    } else if (type == QLatin1String("file")) {
        p.tile = CardTile::file;
    } else if (type == QLatin1String("location")) {
        p.location = true;
    } else if (type == QLatin1String("voice") || type == QLatin1String("audio")) {
        p.tile = CardTile::voice;
    }
    return p;
}

CardContentWidget::Layout CardContentWidget::layout(const ContentBean& note, int width, int textHeight,
                                                    const CardTileService& tiles) {
    Layout l;
    l.parts = partsOf(note);
    int y = 0;
    if (l.parts.text) {
        l.text = QRect(0, 0, width, textHeight);
        y = textHeight;
    }
    if (l.parts.tile) {
        const QSize size = tiles.size(*l.parts.tile, note, width);
        // An empty size, such as a grid without images, leaves the tile's rectangle null and adds
        // no gap, though parts.tile stays set. With text 40 high and a grid 80 high, the tile
        // starts at 50 and the body is 130 high.
        if (!size.isEmpty()) {
            if (l.parts.text) y += *l.parts.tile == CardTile::video ? kVideoGap : kGridGap;
            l.tile = QRect(QPoint(0, y), size);
            y = l.tile.bottom() + 1;
        }
    }
    if (l.parts.location) {
        l.location = QRect(QPoint(0, y), LocationWidget::bodySize());
        y = l.location.bottom() + 1;
    }
    l.height = y;
    return l;
}
