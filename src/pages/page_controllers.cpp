#include "pages/page_controllers.h"

#include "pages/content/widget/append_record/append_record_edit_controller.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_left_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/content_services.h"
#include "pages/content/widget/edit_content/edit_content_controller.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"

#include <exception>

void PageControllers::removeAll() {
    try {
        // Removal destroys each controller, whose close drops its timers,
        // player and subscriptions; removing an absent one does nothing.
        // The follow-up dialog's go first (a new record's controller, then
        // the in-place editors', an existing record's among them), closing
        // the dialog while the page it writes to still stands.
        ServiceRegistry::remove<AppendRecordEditController>();
        EditContentControllers::removeAll();
        ServiceRegistry::remove<ContentController>();
        ServiceRegistry::remove<ContentListController>();
        ServiceRegistry::remove<ContentBottomController>();
        ServiceRegistry::remove<ContentLeftController>();
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("删除页面控制器失败 ") + QString::fromUtf8(error.what()));
    }
}
