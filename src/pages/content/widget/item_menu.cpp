/*
 * Draws one selectable row whose look depends on two separate inputs: whether its own view equals
 * the selected one, and whether the pointer is over it. A change of selection runs applyLook(),
 * which restyles the icon and texts and asks for a repaint, while a hover change only asks for the
 * repaint. paintEvent() then picks the ground from the same state. A left press arms the row and a
 * release inside it completes the tap.
 */
#include "pages/content/widget/item_menu.h"

#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
void setTextColor(QLabel* label, QColor color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
}  // namespace

ItemMenu::ItemMenu(ElementEvent view, TapAction onTap, ElementEvent selected, int count, QWidget* parent)
    : QWidget(parent), m_view(view), m_onTap(std::move(onTap)), m_selected(selected), m_meta(view) {
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    m_icon = ImageWidget::showSvg(m_meta.icon, ViewTheme::kGrey, kIconSize, kIconSize, {}, this);
    // The icon and texts never take the pointer, so the row alone sees
    // hovers and taps.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label = new QLabel(m_meta.label, this);
    m_label->setTextFormat(Qt::PlainText);
    m_count = new QLabel(QString::number(count), this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(8);
    line->addWidget(m_icon);
    // The stretch of 1 gives the label all spare width, which pushes the count to the right edge.
    line->addWidget(m_label, 1);
    line->addWidget(m_count);
    // Registered after the children are built, because applyLook() uses all three of them.
    ViewTheme::followTextScale(this, [this] { applyLook(); });
}

void ItemMenu::setSelected(ElementEvent selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    applyLook();
}

void ItemMenu::setCount(int count) { m_count->setText(QString::number(count)); }

// Selection wins over hover, so the selected row keeps its ground under the pointer.
QColor ItemMenu::groundColor() const {
    if (isSelected()) return kSelectedGround;
    return m_hovered ? kHoverGround : kGround;
}

void ItemMenu::applyLook() {
    const bool selected = isSelected();
    const QFont::Weight weight = selected ? QFont::Bold : QFont::Normal;
    m_icon->setColor(selected ? kSelectedColor : ViewTheme::kGrey);
    m_label->setFont(ViewTheme::font(14, weight));
    setTextColor(m_label, selected ? kSelectedColor : ViewTheme::kDark);
    m_count->setFont(ViewTheme::font(14, weight));
    setTextColor(m_count, selected ? kSelectedColor : ViewTheme::kGrey);
    update();
}

void ItemMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), groundColor());
}

void ItemMenu::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void ItemMenu::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

void ItemMenu::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    event->accept();
}

void ItemMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    // Qt sends the release to the pressed widget even when the pointer has left it, so dragging
    // off cancels the tap. In a row 40 high, a release at y = 39 counts and one at y = 40 does
    // not.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!tap) return;
    ElementEventExtension::clickSend(m_view);
    // The action may rebuild the pane and delete this row; the copy keeps
    // the call valid.
    const TapAction action = m_onTap;
    // Has to stay the last statement, since no member may be read once the row could be gone.
    if (action) action(m_view);
}
