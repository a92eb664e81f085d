/*
 * Registers the compiled-in resource set named setting the first time it is asked, guarded by a
 * function-local static.
 */
#include "pages/setting/setting_resources.h"

#include <QtCore/qglobal.h>

static void initSettingResourcesOnce() { Q_INIT_RESOURCE(setting); }

void initSettingResources() {
    static const bool done = (initSettingResourcesOnce(), true);
    (void)done;
}
