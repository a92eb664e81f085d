/*
 * Two pointer-aware widgets: a wrapper that sets the cursor over its child, and a text link that
 * paints itself. The link remembers a left press and runs its action if the release then falls
 * inside its bounds.
 */
#include "widget/common/mouse_regions.h"

#include "widget/view_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

CustomMouseRegion::CustomMouseRegion(QWidget* child, std::optional<Qt::CursorShape> cursor, QWidget* parent)
    : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (child) box->addWidget(child);
    setCursor(cursor.value_or(Qt::PointingHandCursor));
}

UnderlineMouseRegion::UnderlineMouseRegion(const QString& text, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_text(text), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    ViewTheme::followTextScale(this, [this] {
        setFont(ViewTheme::font(12));
        // The new font changes sizeHint(), and the layout asks for it again only when told.
        updateGeometry();
        update();
    });
}

QSize UnderlineMouseRegion::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text), fm.height() + 3};
}

void UnderlineMouseRegion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(ViewTheme::kGreen);
    const QFontMetrics fm(font());
    p.drawText(QPoint(0, fm.ascent()), m_text);
    // With an ascent of 11 the line covers rows 12 and 13. The 3 px added in sizeHint() keep it
    // inside the widget even when the font has no descent.
    if (m_hovered) p.fillRect(QRect(0, fm.ascent() + 1, fm.horizontalAdvance(m_text), 2), ViewTheme::kGreen);
}

void UnderlineMouseRegion::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void UnderlineMouseRegion::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

void UnderlineMouseRegion::mousePressEvent(QMouseEvent* event) {
    event->accept();
    m_pressed = event->button() == Qt::LeftButton;
}

void UnderlineMouseRegion::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    // Cleared before the action runs, so the next release needs a press of its own.
    m_pressed = false;
    if (tap && m_onTap) m_onTap();
}
