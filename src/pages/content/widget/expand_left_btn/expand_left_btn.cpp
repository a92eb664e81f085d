/*
 * Shows the pane's state and asks for the opposite one on a left press. The press only emits the
 * event; m_open changes through setLeftOpen, which whoever follows the event has to call.
 */
#include "pages/content/widget/expand_left_btn/expand_left_btn.h"

#include "utils/event_bus.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>

ExpandLeftBtn::ExpandLeftBtn(bool leftOpen, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ExpandLeftBtn"));
    setCursor(Qt::PointingHandCursor);
    m_icon = ImageWidget::showSvg(QStringLiteral("assets/svg/expand.svg"), ViewTheme::kGrey, kIconSize, kIconSize, {},
                                  this);
    // Presses on the icon fall through to this widget, which handles them.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(m_icon);
    m_open = !leftOpen;  // so that setLeftOpen applies the look
    setLeftOpen(leftOpen);
}

void ExpandLeftBtn::setLeftOpen(bool open) {
    if (open == m_open) return;
    m_open = open;
    setToolTip(open ? QStringLiteral("收起") : QStringLiteral("展开"));
}

void ExpandLeftBtn::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Until setLeftOpen is called, a second press asks for the same state again.
    if (event->button() == Qt::LeftButton) eventBus().emit(kEvent, QVariant(!m_open));
}
