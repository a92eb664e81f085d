#include "widget/common/shapes.h"

#include "widget/view_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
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
    if (!m_image.isNull())
        p.drawPixmap(inner.toRect(), m_image);
    else
        p.fillRect(inner, QColor(0xE5, 0xE6, 0xEB));
}

BaseContainer::BaseContainer(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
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
