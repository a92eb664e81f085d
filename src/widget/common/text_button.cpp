/*
 * A text button that paints itself and takes its size from font, text and padding. The text scale
 * callback and setFontWeight() both build the font from m_px and m_weight, so a chosen weight
 * survives a later change of scale. A release inside the bounds counts as a click only after a
 * left press.
 */
#include "widget/common/text_button.h"

#include "widget/view_theme.h"

#include <QMouseEvent>
#include <QPainter>

TextButton::TextButton(const QString& text, double fontPx, QColor textColor, QColor background, int radius,
                       std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_text(text), m_px(fontPx), m_fg(textColor), m_bg(background), m_radius(radius),
      m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key alone, so a mouse click does not take it from another widget.
    setFocusPolicy(Qt::TabFocus);
    ViewTheme::followTextScale(this, [this] {
        setFont(ViewTheme::font(m_px, m_weight));
        updateGeometry();
        update();
    });
}

void TextButton::setPadding(QMargins padding) {
    m_padding = padding;
    updateGeometry();
}

void TextButton::setFontWeight(QFont::Weight weight) {
    m_weight = weight;
    setFont(ViewTheme::font(m_px, m_weight));
    updateGeometry();
}

void TextButton::click() {
    if (m_onTap) m_onTap();
}

QSize TextButton::sizeHint() const {
    const QFontMetrics fm(font());
    // Text of 40 x 16 px with margins of 8 px at the sides and 4 px above and below gives 56 x 24.
    return QSize(fm.horizontalAdvance(m_text), fm.height()).grownBy(m_padding);
}

void TextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_bg.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_bg);
        p.drawRoundedRect(rect(), m_radius, m_radius);
    }
    p.setPen(m_fg);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

void TextButton::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TextButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    // Reset before click(), so no member is written once the action has run.
    m_pressed = false;
    if (tap) click();
}
