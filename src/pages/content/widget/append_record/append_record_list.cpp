/*
 * Stacks the records' cards into a column, decides whether it needs the button that opens or folds
 * it, and draws and hit-tests the result. `layout` does the arithmetic relative to the list's top
 * left, while `paintButton` and `hitTest` only read the Layout it returns. Drawing and taps
 * therefore agree as long as both get a layout made from the same note, width and state. Nothing
 * is kept between calls.
 */
#include "pages/content/widget/append_record/append_record_list.h"

#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

namespace {
const QColor kButtonText(0x4E, 0x59, 0x69);
constexpr int kArrowGap = 2;

// Used both to measure the row in `layout` and to draw it, so the button's rectangle fits its
// text.
QFont buttonFont() { return ViewTheme::font(AppendRecordList::kButtonPx); }
}  // namespace

int AppendRecordList::buttonLineHeight() { return qCeil(kButtonPx * ViewTheme::textScale() * kLineFactor); }

AppendRecordList::Layout AppendRecordList::layout(const ContentBean& parent, int width, bool isAppendCollapsed,
                                                  const std::function<int(int record)>& cardHeight) {
    Layout l;
    l.isAppendCollapsed = isAppendCollapsed;
    const int count = int(parent.appendRecords.size());
    const int laidOut = isAppendCollapsed ? count : qMin(count, kLimitedCards);
    int y = 0;
    for (int i = 0; i < laidOut; ++i) {
        const int h = cardHeight(i);
        // A skipped record must not add a gap either, so the gap depends on the cards already
        // placed and not on i. The card keeps i because its place in `cards` may differ from the
        // record's.
        if (h <= 0) continue;
        if (!l.cards.isEmpty()) y += kCardGap;
        l.cards.append({i, QRect(0, y, width, h)});
        y += h;
    }
    if (l.cards.isEmpty()) return l;  // nothing shows: no list at all
    const int line = buttonLineHeight();
    l.columnHeight = y + (isAppendCollapsed ? line + kFullGap : 0);
    l.needCollapseAppend = l.columnHeight > kLimitHeight;
    l.height = isAppendCollapsed ? l.columnHeight : qMin(l.columnHeight, kLimitHeight);
    if (!l.needCollapseAppend) return l;
    // In full the button fills the gap under the cards; limited, it stands
    // at the foot of the 250 px box and fades the last 60 of the cards.
    const int top = isAppendCollapsed ? l.height - line - kFullGap : kLimitHeight - line - kFadeHeight;
    // With a line of 17, limited: top is 250 - 17 - 60 = 173, the fade is 77 high and the button
    // takes 233 to 250. In full with a column of 329: top is 304, the fade is 25 high and the
    // button starts at 312.
    l.fade = QRect(0, top, width, l.height - top);
    const QFontMetrics font(buttonFont());
    const int rowWidth = kArrowPx + kArrowGap + font.horizontalAdvance(l.buttonText());
    const int rowTop = top + (isAppendCollapsed ? kFullGap : kFadeHeight);
    l.button = QRect((width - rowWidth) / 2, rowTop, rowWidth, line);
    return l;
}

void AppendRecordList::paintButton(QPainter& painter, const Layout& l, QPoint origin) {
    if (!l.needCollapseAppend) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect fade = l.fade.translated(origin);
    QLinearGradient ground(fade.topLeft(), fade.bottomLeft());
    ground.setColorAt(0, QColor(255, 255, 255, 20));
    ground.setColorAt(1, QColor(255, 255, 255, 245));
    painter.fillRect(fade, ground);
    const QRect row = l.button.translated(origin);
    const QRect arrow(row.left(), row.center().y() - kArrowPx / 2 + 1, kArrowPx, kArrowPx);
    const QPixmap icon = ImageWidget::svgPixmap(kArrow, arrow.size(), kButtonText, painter.device()->devicePixelRatioF());
    painter.save();
    painter.translate(QRectF(arrow).center());
    if (l.isAppendCollapsed) painter.rotate(180);  // pointing up: the list folds away
    painter.drawPixmap(QRectF(-arrow.width() / 2.0, -arrow.height() / 2.0, arrow.width(), arrow.height()), icon,
                       QRectF(icon.rect()));
    painter.restore();
    painter.setFont(buttonFont());
    painter.setPen(kButtonText);
    painter.drawText(row.adjusted(kArrowPx + kArrowGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, l.buttonText());
    painter.restore();
}

AppendRecordList::Hit AppendRecordList::hitTest(const Layout& l, QPoint point) {
    if (point.y() < 0 || point.y() >= l.height) return {};
    // The button lies inside the fade, so it has to be tested first.
    if (l.button.contains(point)) return {Hit::Part::button};
    if (l.fade.contains(point)) return {};
    for (int i = 0; i < l.cards.size(); ++i)
        if (l.cards[i].rect.contains(point)) return {Hit::Part::card, i};
    return {};
}
