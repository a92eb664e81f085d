#include "pages/page_controllers.h"

#include "pages/content/content_controller.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"

#include <exception>

void PageControllers::removeAll() {
    try {
        // Removal destroys the controller, whose close drops its timers,
        // player and subscriptions.
        ServiceRegistry::remove<ContentController>();
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("删除页面控制器失败 ") + QString::fromUtf8(error.what()));
    }
}
