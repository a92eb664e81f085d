#include "pages/content/content_page.h"

#include "pages/content/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/content_list_controller.h"
#include "pages/page_controllers.h"
#include "utils/async.h"
#include "utils/service_registry.h"
#include "utils/socket/socket_servers.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ContentRight::ContentRight(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContentRight"));
    ContentListController::registerInstance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(kTopBarSpace);
    m_list = new ContentList(nullptr, nullptr, {}, this);
    column->addWidget(m_list, 1);
}

ContentPage::ContentPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContentPage"));
    // The channel starts when the notes page first shows, not at process start.
    SocketServers::initScoket();
    if (!ServiceRegistry::isRegistered<ContentController>()) {
        ContentController::registerInstance();
        m_registeredHere = true;
    }
    m_controller = ServiceRegistry::find<ContentController>();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_centre = new ContentRight(this);
    row->addWidget(m_centre, 1);
}

ContentPage::~ContentPage() {
    // The views go after this body; they hold their controllers weakly.
    if (ServiceRegistry::isRegistered<ContentController>()) PageControllers::removeAll();
}

ContentList* ContentPage::list() const { return m_centre->list(); }

void ContentPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_readyQueued || !m_registeredHere) return;
    m_readyQueued = true;
    // The controller's ready step follows the page's first frame.
    postToLoop(this, [this] {
        if (m_controller) m_controller->onReady();
    });
}
