/*
 * Draws small decorative shapes: a dot, a round picture, a card background and a block pattern.
 * The first three share softShadow(), which has to run before the shape is painted because it
 * fills the middle as well as the rim. They also keep a margin round the shape, where the shadow
 * shows.
 */
#include "widget/common/shapes.h"

#include "widget/view_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// Stacks translucent boxes, each 1 px larger all round than the one before and all shifted down by
// 1 px. The integer division thins the outer ones: alpha 24 with spread 4 gives 24, 12, 8 and 6.
// Because the layers overlap, the shadow is darkest next to the box.
void softShadow(QPainter& p, const QRectF& box, qreal radius, int spread, int alpha) {
    for (int i = 1; i <= spread; ++i) {
        QPainterPath path;
        path.addRoundedRect(box.adjusted(-i, -i + 1, i, i + 1), radius + i, radius + i);
        p.fillPath(path, QColor(0, 0, 0, alpha / i));
    }
}
}  // namespace

Circle::Circle(bool shadow, QWidget* parent) : QWidget(parent), m_shadow(shadow) { setFixedSize(sizeHint()); }

void Circle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF dot(2, 2, 8, 8);
    if (m_shadow) softShadow(p, dot, 4, 2, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(ViewTheme::kGreen);
    p.drawEllipse(dot);
}

CircleImage::CircleImage(const QPixmap& image, int diameter, QWidget* parent)
    : QWidget(parent), m_image(image), m_diameter(diameter) {
    // Adds 2 px on each side for the shadow, so a diameter of 40 makes a 44 px widget.
    setFixedSize(diameter + 4, diameter + 4);
}

void CircleImage::setImage(const QPixmap& image) {
    m_image = image;
    update();
}

void CircleImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF outer(2, 2, m_diameter, m_diameter);
    softShadow(p, outer, m_diameter / 2.0, 2, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(outer);
    const QRectF inner = outer.adjusted(3, 3, -3, -3);
    QPainterPath clip;
    clip.addEllipse(inner);
    p.setClipPath(clip);
    // The picture is stretched to the circle's bounding square whatever its proportions; a null
    // one leaves a grey disc.
    if (!m_image.isNull())
        p.drawPixmap(inner.toRect(), m_image);
    else
        p.fillRect(inner, QColor(0xE5, 0xE6, 0xEB));
}

BaseContainer::BaseContainer(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    // In each sum the first number repeats the box inset used in paintEvent() and the second is
    // padding inside the box, so the insets must be changed in both places.
    box->setContentsMargins(12 + 6, 3 + 6, 3 + 6, 3 + 6);
    if (child) box->addWidget(child);
}

void BaseContainer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(12, 3, -3, -3);
    softShadow(p, box, 6, 4, 24);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, QColor(0xF7, 0xF8, 0xFA));
}

void CodeSquare::paint(QPainter& p, const QRect& r, const QColor& color) {
    p.save();
    p.fillRect(r, Qt::white);
    const int cells = 13;
    // The width alone sets the cell size, so r has to be square for the pattern to fit; 130 px
    // gives cells of 10 px.
    const double cell = r.width() / double(cells);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            // Only the position decides: x = 0, y = 3 gives 15 and is filled, while x = 1, y = 1
            // gives 13 and stays white.
            if (((x * 7 + y * 5 + x * y) % 3) == 0) p.drawRect(QRectF(r.x() + x * cell, r.y() + y * cell, cell, cell));
        }
    }
    // Each mark first clears 4 x 4 cells of the pattern, then nests a coloured square of 3.5
    // cells, a white one of 1.9 and a coloured core of 0.9.
    for (QPoint corner : {QPoint(0, 0), QPoint(cells - 4, 0), QPoint(0, cells - 4)}) {
        const QRectF mark(r.x() + corner.x() * cell, r.y() + corner.y() * cell, cell * 4, cell * 4);
        p.fillRect(mark, Qt::white);
        p.setBrush(color);
        p.drawRect(mark.adjusted(0, 0, -cell / 2, -cell / 2));
        p.fillRect(mark.adjusted(cell * 0.8, cell * 0.8, -cell * 1.3, -cell * 1.3), Qt::white);
        p.drawRect(mark.adjusted(cell * 1.3, cell * 1.3, -cell * 1.8, -cell * 1.8));
    }
    p.restore();
}

QPixmap CodeSquare::picture(int side, const QColor& color, qreal dpr) {
    // Sized in device pixels: side 135 at a ratio of 2 makes 270 x 270.
    QPixmap pm(QSize(side, side) * dpr);
    pm.fill(Qt::white);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        CodeSquare::paint(p, QRect(0, 0, side, side), color);
    }
    // Set only after painting, since a painter opened on a pixmap with a ratio applies it itself
    // and p.scale() would then double it.
    pm.setDevicePixelRatio(dpr);
    return pm;
}
