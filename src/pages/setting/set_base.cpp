/*
 * Gives the settings pages their shared frame and back row. Both work without being told about
 * their surroundings: the frame reports a press over the event bus, and the back row looks up its
 * router through the parent chain at the moment of the click.
 */
#include "pages/setting/set_base.h"

#include "pages/app_routes.h"
#include "utils/event_bus.h"
#include "widget/common/shapes.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include "pages/setting/setting_resources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

// Starts at the view itself and looks only at direct children on each level, so a router nested
// deeper in a sibling is passed over. A null view gives nullptr.
AppRouter* routerOf(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* router = w->findChild<AppRouter*>(QString(), Qt::FindDirectChildrenOnly)) return router;
    }
    return nullptr;
}

SetBase::SetBase(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    setObjectName(QStringLiteral("SetBase"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new BaseContainer(child));
}

void SetBase::mousePressEvent(QMouseEvent* event) {
    EventBus::instance().emit(QStringLiteral("editName"));
    QWidget::mousePressEvent(event);
}

TitleWidget::TitleWidget(const QString& title, QWidget* parent) : QWidget(parent) {
    initSettingResources();
    setObjectName(QStringLiteral("TitleWidget"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(8);
    row->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_arrowLeft.svg"), QColor(0x33, 0x33, 0x33), 20));
    m_title = new QLabel(title);
    row->addWidget(m_title);
    row->addStretch(1);
    ViewTheme::followTextScale(this, [this] { m_title->setFont(ViewTheme::font(16, QFont::Bold)); });
}

QString TitleWidget::title() const { return m_title->text(); }

void TitleWidget::back() {
    if (AppRouter* router = routerOf(this)) router->pop();
}

void TitleWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Only the arrow and the title go back, not the empty rest of the row.
    QWidget* hit = childAt(event->position().toPoint());
    // childAt is null over the margins and the stretch, so a release there does nothing.
    if (event->button() == Qt::LeftButton && hit) back();
}
