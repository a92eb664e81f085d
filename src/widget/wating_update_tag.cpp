/*
 * Measures and paints a small badge of an icon and a text. Both steps are static, so a badge can
 * be drawn with a foreign painter as well as by the widget, which only keeps its fixed size in
 * step with the text scale. paint takes its box from badgeSize, so space reserved by that size
 * fits what is drawn.
 */
#include "widget/wating_update_tag.h"

#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIconPx = 12;
constexpr int kPadX = 6;
constexpr int kPadY = 3;
constexpr int kGap = 3;
constexpr qreal kCorner = 4;
constexpr double kFontPx = 12;
const QColor kBox(0xF2, 0xF3, 0xF5);
}  // namespace

WaitingUpdateTag::WaitingUpdateTag(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("waitingUpdateTag"));
    ViewTheme::followTextScale(this, [this] {
        setFixedSize(badgeSize());
        update();
    });
}

// With a text 36 px wide and 16 px high the badge is 6 + 12 + 3 + 36 + 6 = 63 wide and 16 + 2 * 3
// = 22 high. The icon sets the height once the text is lower than 12 px.
QSize WaitingUpdateTag::badgeSize() {
    const QFontMetrics metrics(ViewTheme::font(kFontPx));
    const int text = metrics.horizontalAdvance(kText);
    return {kPadX + kIconPx + kGap + text + kPadX, qMax(kIconPx, metrics.height()) + 2 * kPadY};
}

void WaitingUpdateTag::paint(QPainter* painter, QPoint topLeft) {
    const QRect box(topLeft, badgeSize());
    // The painter may be the caller's, so its pen, font and hints are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(box), kCorner, kCorner);
    painter->fillPath(path, kBox);
    const QRect icon(box.left() + kPadX, box.center().y() - kIconPx / 2, kIconPx, kIconPx);
    // Looked for once: a missing icon draws nothing and is not parsed at every paint.
    static const bool hasIcon = QFile::exists(ImageWidget::resourcePath(kIcon));
    const QPixmap pixmap = hasIcon ? ImageWidget::svgPixmap(kIcon, icon.size(), ViewTheme::kGrey,
                                                            painter->device()->devicePixelRatioF())
                                   : QPixmap();
    if (!pixmap.isNull()) painter->drawPixmap(icon, pixmap);
    painter->setFont(ViewTheme::font(kFontPx));
    painter->setPen(ViewTheme::kGrey);
    // QRect::right() is the last column inside, hence the + 1. The rectangle runs to the box's
    // right edge, padding included, which leaves the text some slack.
    const QRect text(icon.right() + 1 + kGap, box.top(), box.right() - icon.right() - kGap, box.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, kText);
    painter->restore();
}

void WaitingUpdateTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(&painter, QPoint(0, 0));
}
