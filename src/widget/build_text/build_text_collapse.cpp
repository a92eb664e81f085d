/*
 * Computes where a note's text is cut and where its toggle stands, from numbers alone, so widgets
 * and direct painting can share the result; positions count from the text's top.
 */
#include "widget/build_text/build_text_collapse.h"

#include "widget/build_text/build_text_document.h"

namespace BuildTextCollapse {

double lineHeight(double textScale) { return BuildTextLook::kFontPx * textScale * BuildTextLook::kLineHeightFactor; }

Layout layout(double fullHeight, double textScale, bool isExpand, bool canCollapse) {
    Layout out;
    out.lineHeight = lineHeight(textScale);
    out.clipHeight = fullHeight;
    out.totalHeight = fullHeight;
    if (!canCollapse) return out;
    // A text exactly as high as the limit is shown whole, without a toggle.
    out.showToggle = fullHeight > kCollapsedHeight;
    if (!isExpand) {
        out.clipHeight = qMin(fullHeight, kCollapsedHeight);
        out.totalHeight = out.clipHeight;
    }
    if (!out.showToggle) return out;
    if (isExpand) {
        // The text gets one line of room below it, where the toggle stands.
        out.toggleText = QStringLiteral("收起");
        out.toggleTop = fullHeight;
        out.toggleBottom = fullHeight + out.lineHeight;
        out.totalHeight = out.toggleBottom;
    } else {
        out.toggleText = QStringLiteral("展开");
        // The band starts kToggleGap above the toggle's line: with a limit of 220, lines of 20 and
        // a gap of 4, it runs from 196 to 220.
        out.bandTop = kCollapsedHeight - out.lineHeight - kToggleGap;
        out.bandBottom = kCollapsedHeight;
        out.toggleTop = kCollapsedHeight - out.lineHeight;
        out.toggleBottom = kCollapsedHeight;
    }
    return out;
}

}  // namespace BuildTextCollapse
