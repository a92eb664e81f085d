#pragma once

#include <QRectF>
#include <QString>

// Long notes in a card are cut to 220 px with a "展开" / "收起" toggle. The
// rule is a function of numbers, shared by the live view and the painting
// delegate of the note list.
namespace BuildTextCollapse {

inline constexpr double kCollapsedHeight = 220.0;
inline constexpr double kToggleGap = 8.0;

struct Layout {
    double lineHeight = 0;   // 14 x text scale x 1.2
    double clipHeight = 0;   // the text is drawn cut to this height
    double totalHeight = 0;  // the whole view: the text and, expanded, the toggle below it
    bool showToggle = false; // the full text is taller than 220
    QString toggleText;      // "展开" (collapsed) or "收起" (expanded)
    // Collapsed: the white band over the text's end (top 220 - lineHeight - 8,
    // bottom 220), with the toggle's text ending at 220. Expanded: no band, the
    // toggle's line right below the text. Widths are left to the caller.
    double bandTop = 0;
    double bandBottom = 0;
    double toggleTop = 0;
    double toggleBottom = 0;
    // The toggle's tap area at a given width and toggle text width (left-aligned).
    QRectF toggleRect(double toggleTextWidth) const { return QRectF(0, toggleTop, toggleTextWidth, toggleBottom - toggleTop); }
};

double lineHeight(double textScale);

// The layout of a text `fullHeight` high. Without canCollapse the text is
// shown whole and nothing else; with it, the text is cut to 220 while
// collapsed, and the toggle shows only when it is taller than 220.
Layout layout(double fullHeight, double textScale, bool isExpand, bool canCollapse = true);

}  // namespace BuildTextCollapse
