#include "layout/router_view.h"

#include "layout/desk_unit_desk_navigation.h"
#include "pages/app_routes.h"
#include "platform/ui/window_buttons.h"
#include "routes/placeholder_page.h"

#include <QUrl>
#include <QVBoxLayout>

namespace {
// A page outside the shell: it drags the window and carries the caption
// buttons, as the shell does; the sign-in page draws its own close button.
QWidget* framedPage(const QString& location, AppRouter* router, QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new DragToMoveAreaNoDouble(Pages::build(location, nullptr, router)));
    if (QUrl(location).path() != QLatin1String("/login")) {
        auto* buttons = new WindowButtons(frame);
        buttons->adjustSize();
        buttons->setObjectName(QStringLiteral("pageButtons"));
    }
    frame->setAutoFillBackground(true);
    return frame;
}
}  // namespace

RouterView::RouterView(AppRouter* router, QWidget* parent) : QWidget(parent), m_router(router) {
    connect(router, &AppRouter::changed, this, &RouterView::sync);
    sync();
}

void RouterView::sync() {
    if (!m_router) return;
    const QString location = m_router->location();
    const RouteEntry* entry = AppRoutes::find(location);
    if (entry && entry->inShell) {
        if (m_page) {
            m_page->deleteLater();
            m_page = nullptr;
            m_pageLocation.clear();
        }
        if (!m_shell) {
            m_shell = new DeskUnitDeskNavigation(m_router, this);
            m_shell->show();
        } else {
            m_shell->sync();
        }
    } else {
        // The shell may be ending from inside one of its own callbacks
        // (token expiry): it goes once that has returned.
        if (m_shell) {
            m_shell->hide();
            m_shell->deleteLater();
            m_shell = nullptr;
        }
        if (!m_page || m_pageLocation != location) {
            if (m_page) m_page->deleteLater();
            m_page = framedPage(location, m_router, this);
            m_pageLocation = location;
            m_page->show();
        }
    }
    layoutChildren();
}

void RouterView::layoutChildren() {
    if (m_shell) m_shell->setGeometry(rect());
    if (m_page) {
        m_page->setGeometry(rect());
        if (auto* buttons = m_page->findChild<WindowButtons*>(QStringLiteral("pageButtons")))
            buttons->move(width() - buttons->width(), 0);
    }
}

void RouterView::resizeEvent(QResizeEvent*) { layoutChildren(); }
