/*
 * Paints a bubble of fixed size in one pass, where each layer covers part of the one before:
 * shadow, box, border, arrow, text. The widget lets mouse events through to whatever lies beneath
 * it.
 */
#include "widget/tooltip/simple_popover_widget.h"

#include "widget/view_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kFill(0xE9, 0xF8, 0xF0);
QColor border() {
    QColor c = ViewTheme::kGreen;
    c.setAlphaF(0.2);
    return c;
}
}  // namespace

SimplePopoverWidget::SimplePopoverWidget(const QString&, QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString SimplePopoverWidget::shownText() { return QStringLiteral("提取音视频和文章"); }

QFont SimplePopoverWidget::textFont() const { return ViewTheme::font(12, QFont::Normal, true); }

void SimplePopoverWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px pen on whole pixels: the left border runs along x =
    // 0.5 and fills column 0, the right one along 109.5 and fills column 109.
    const QRectF box(0.5, 0.5, kBoxWidth - 1, kBoxHeight - 1);
    QPainterPath boxPath;
    boxPath.addRoundedRect(box, 4, 4);
    p.fillPath(boxPath.translated(0, 1), QColor(0, 0, 0, 12));  // soft shadow
    p.fillPath(boxPath, kFill);
    p.setPen(QPen(border(), 1));
    p.drawPath(boxPath);

    // The arrow: a 6 px square turned 45°, centred on the box's bottom edge,
    // with the border on its right and bottom sides only.
    p.save();
    p.translate(kBoxWidth / 2.0, kBoxHeight - 0.5);
    p.rotate(45);
    const QRectF square(-3, -3, 6, 6);
    // Filled after the box's border, so it wipes out the stretch where the arrow joins. Turned by
    // 45°, the square's bottom right corner points straight down, and the two sides drawn next
    // meet there.
    p.fillRect(square, kFill);
    p.setPen(QPen(border(), 1));
    p.drawLine(square.topRight(), square.bottomRight());
    p.drawLine(square.bottomLeft(), square.bottomRight());
    p.restore();

    p.setPen(ViewTheme::kGreen);
    p.setFont(textFont());
    p.drawText(QRectF(0, 0, kBoxWidth, kBoxHeight), Qt::AlignCenter, shownText());
}
