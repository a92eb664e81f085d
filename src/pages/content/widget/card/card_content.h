#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/card/card_services.h"

#include <QList>
#include <QRect>
#include <optional>
#include <utility>

// The body of a card, chosen by the note's type: its text, a tile (or the
// extraction strip in its place) and the place of a location note, laid
// out top to bottom in a body `width` pixels wide.
class CardContentWidget {
public:
    static constexpr int kVideoGap = 10;  // between the text and the video tile
    static constexpr int kGridGap = 10;   // between the text and the image grid

    // What the body shows for a note.
    struct Parts {
        bool text = false;
        std::optional<CardTile> tile;
        bool location = false;
        bool operator==(const Parts&) const = default;
    };
    static Parts partsOf(const ContentBean& note);

    // Where the parts stand, relative to the body's top left.
    struct Layout {
        Parts parts;
        QRect text;
        QRect tile;
        QRect location;
        int height = 0;
    };
    // `textHeight` is the height of the note's text as shown (collapsed or not).
    static Layout layout(const ContentBean& note, int width, int textHeight, const CardTileService& tiles);

    // Whether the extraction strip replaces the grid or the video tile.
    static bool showsExtraction(const ContentBean& note);
};
