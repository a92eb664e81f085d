#include "pages/content/widget/content_right_top/ai_expand_right_btn.h"

#include "utils/event_bus.h"
#include "utils/point/send_point_manager.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QMouseEvent>
#include <QPainter>

AIExpandRightBtn::AIExpandRightBtn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AIExpandRightBtn"));
    setFixedSize(kSize);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("AI助手"));
}

void AIExpandRightBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ViewTheme::kGreen;
    p.setPen(QPen(accent, 1));
    p.setBrush(m_open ? QColor(accent.red(), accent.green(), accent.blue(), 30) : QColor(Qt::white));
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const int icon = 16;
    const QPixmap star = ImageWidget::svgPixmap(QStringLiteral("assets/svg/ic_ai_switch.svg"), {icon, icon}, accent,
                                                devicePixelRatioF());
    p.drawPixmap(QPoint(12, (height() - icon) / 2), star);
    p.setFont(ViewTheme::font(12, QFont::Bold, true));
    p.setPen(accent);
    p.drawText(QRect(12 + icon + 4, 0, width() - 12 - icon - 4, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("AI助手"));
}

void AIExpandRightBtn::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    PointActionTypeSend::send(m_open ? PointActionType::exitAiAssistant : PointActionType::enterAiAssistant);
    m_open = !m_open;
    update();
    eventBus().emit(kEvent, QVariant(m_open));
}
