/*
 * Finds the manager in ServiceRegistry anew each call, caching nothing.
 */
#include "pages/content/content_page_services.h"

#include "utils/service_registry.h"

VersionUpdateDialogManager* VersionUpdateDialogManager::getInstance() {
    return ServiceRegistry::find<VersionUpdateDialogManager>();
}
