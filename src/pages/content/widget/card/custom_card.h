#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/card/card_content.h"
#include "pages/content/widget/card/card_head.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class AppTimer;
class QPainter;
class QTextDocument;
class CardTileService;
class NoteBodyRenderer;

// One note of the list as a card: a white panel with 4 px corners (15 px
// from the column's sides, 8 px below), the header line at its top and the
// body under it, the follow-up records last. The list's delegate paints
// every card with this, and hit-tests the pointer with it; no widget per
// card. The live text view of the row under the pointer stands exactly
// over `Geometry::text`.
class CustomCard {
public:
    static constexpr int kSideMargin = 15;
    static constexpr int kBelow = 8;
    static constexpr int kPadX = 16;
    static constexpr int kPadTop = 4;
    static constexpr int kHeaderGap = 2;   // header to body
    static constexpr int kPadBottom = 14;
    static constexpr int kAppendGap = 8;   // body to the follow-up records
    static constexpr qreal kCorner = 4;

    struct Geometry {
        QRect card;
        QRect header;
        QRect body;  // the body's top left and width; its height is the body's
        QRect text;
        QRect tile;
        QRect location;
        QRect appendRecords;
        CardContentWidget::Parts parts;
    };

    // The card of a row: `rowRect` less the top space of the first row.
    static QRect cardRect(const QRect& rowRect, int topSpace);
    // The width of the header line and of the body for a card `cardWidth` wide.
    static int innerWidth(int cardWidth) { return qMax(1, cardWidth - 2 * kPadX); }

    // Everything in place for a note on a card at `card` (its height is
    // what height() gave); `textHeight` is the text's shown height.
    static Geometry layout(const ContentBean& note, const QRect& card, int textHeight, const CardTileService& tiles);
    // The card's height, margins not counted.
    static int height(const ContentBean& note, int cardWidth, int textHeight, const CardTileService& tiles);

    struct PaintState {
        const NoteBodyRenderer* renderer = nullptr;  // draws the body's text
        QTextDocument* document = nullptr;           // the body's text
        bool expanded = false;              // a long text shown whole
        double hover = 0;                   // 0..1: the shadow deepens with it
        int hoveredItem = -1;               // header item under the pointer
        bool menuOpen = false;              // the "..." menu is open
    };
    static void paint(QPainter& painter, const ContentBean& note, const Geometry& geometry, const NoteHeader& header,
                      const PaintState& state, const CardTileService& tiles);

    // What lies under a point of a card.
    struct Hit {
        enum class Part { none, card, headerItem, text, tile, location, appendRecords };
        Part part = Part::none;
        int item = -1;  // header item index
    };
    static Hit hitTest(const Geometry& geometry, const NoteHeader& header, QPoint point);
};

// The double click of an editable card: every press looks at a 300 ms
// timer. None running: it starts one, which does nothing when it fires.
// One running: it is stopped and the press is the second of a pair. So two
// presses within 300 ms make a double click, and a third begins a new pair.
// A press on another card starts that card's pair.
class CardDoubleTap {
public:
    static constexpr int kWindowMs = 300;

    explicit CardDoubleTap(QObject* context);
    ~CardDoubleTap();
    // A press on the card `key`; true when it completes a double click.
    bool press(const QString& key);

private:
    QObject* m_context;
    std::unique_ptr<AppTimer> m_timer;
    QString m_key;
};
