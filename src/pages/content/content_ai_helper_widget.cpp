#include "pages/content/content_ai_helper_widget.h"

#include "utils/event_bus.h"

#include <QPainter>

ContentAiHelperWidget::ContentAiHelperWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContentAiHelperWidget"));
    setFixedWidth(kPaneWidth);
    setVisible(false);
    eventBus().on(kEvent, this, [this](const QVariant& v) {
        if (v.metaType().id() != QMetaType::Bool) return;
        m_expanded = v.toBool();
        setVisible(m_expanded);
    });
}

ContentAiHelperWidget::~ContentAiHelperWidget() { eventBus().offOwner(kEvent, this); }

void ContentAiHelperWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF4, 0xF5, 0xF7));
}
