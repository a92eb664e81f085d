#include "pages/content/widget/content_right_top/ai_expand_right_btn.h"

#include "point/send_point_manager.h"
#include "utils/event_bus.h"
#include "widget/image_widget.h"

#include <QMouseEvent>
#include <QPainter>

AIExpandRightBtn::AIExpandRightBtn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AIExpandRightBtn"));
    setFixedSize(kSize);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("AI助手"));
}

void AIExpandRightBtn::paintEvent(QPaintEvent*) {
    // The toggle is its picture: the drawing carries the pill, the mark and
    // the label, so the button looks the same wherever it is placed.
    QPainter p(this);
    p.drawPixmap(0, 0, ImageWidget::svgPixmap(kPicture, kSize, QColor(), devicePixelRatioF()));
}

void AIExpandRightBtn::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    PointActionTypeSend::send(m_open ? PointActionType::exitAiAssistant : PointActionType::enterAiAssistant);
    m_open = !m_open;
    update();
    eventBus().emit(kEvent, QVariant(m_open));
}
