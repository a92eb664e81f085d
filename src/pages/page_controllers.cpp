#include "pages/page_controllers.h"

#include "utils/log_utils.h"

#include <exception>

void PageControllers::removeAll() {
    try {
        // No page controller registers itself yet: the notes page adds
        // ServiceRegistry::remove<...>() lines for its four controllers here.
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("删除页面控制器失败 ") + QString::fromUtf8(error.what()));
    }
}
