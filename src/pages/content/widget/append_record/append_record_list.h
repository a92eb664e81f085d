#pragma once

#include "beans/content_bean.h"

#include <QList>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;

// The follow-up records under a note card, as a column of record cards.
// A long list is shown limited to 250 px with a fading "  全部追记" button,
// or in full with "  收起追记" under it:
//  - isAppendCollapsed (so named, though true means in full) starts as
//    whether the parent has more than 3 records, and a tap of the button
//    turns it over;
//  - in full, every record shows, with a gap of the button's line height
//    + 8 under the cards; limited, the first 4 records at most, cut at 250;
//  - the button shows while that column is taller than 250.
// Records in the recycle bin take no room. Layout only: the list's cards
// are measured by the caller and painted by AppendRecordTiles.
class AppendRecordList {
public:
    static constexpr int kLimitHeight = 250;
    static constexpr int kFullOver = 3;       // more records than this start in full
    static constexpr int kLimitedCards = 4;   // a limited list lays out at most these
    static constexpr int kFadeHeight = 60;
    static constexpr int kFullGap = 8;        // under the cards in full, with the line height
    static constexpr int kCardGap = 8;        // between two cards
    static constexpr double kButtonPx = 14;
    static constexpr double kLineFactor = 1.2;
    static constexpr int kArrowPx = 14;
    static inline const QString kShowAll = QStringLiteral("  全部追记");
    static inline const QString kShowLess = QStringLiteral("  收起追记");
    static inline const QString kArrow = QStringLiteral("assets/svg/arrow-down.svg");

    // The value isAppendCollapsed starts with for a parent.
    static bool startsInFull(const ContentBean& parent) { return parent.appendRecords.size() > kFullOver; }
    // The button's line height: 14 x the text scale x 1.2.
    static int buttonLineHeight();

    struct Card {
        int record = -1;  // index in the parent's appendRecords
        QRect rect;       // relative to the list's top left
    };
    struct Layout {
        bool isAppendCollapsed = false;
        QList<Card> cards;
        int columnHeight = 0;  // the cards (and in full the gap under them)
        bool needCollapseAppend = false;
        QRect fade;    // the button's gradient box; empty without the button
        QRect button;  // its centred row of arrow and text, what a tap takes
        int height = 0;
        QString buttonText() const { return isAppendCollapsed ? kShowLess : kShowAll; }
    };
    // `cardHeight` gives the height of a record's card (0: it shows nothing).
    static Layout layout(const ContentBean& parent, int width, bool isAppendCollapsed,
                         const std::function<int(int record)>& cardHeight);

    // The gradient and the button, with the list's top left at `origin`.
    static void paintButton(QPainter& painter, const Layout& layout, QPoint origin);

    // What a point (relative to the list) falls on: the button, a card
    // (its index in layout.cards), or nothing (also the fade around the
    // button, which takes presses away from the cards under it).
    struct Hit {
        enum class Part { none, button, card };
        Part part = Part::none;
        int card = -1;
    };
    static Hit hitTest(const Layout& layout, QPoint point);
};
