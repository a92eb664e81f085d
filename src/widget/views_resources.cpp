#include "widget/views_resources.h"

#include <QtCore/qglobal.h>

static void initViewsResourcesOnce() { Q_INIT_RESOURCE(views); }

void initViewsResources() {
    static const bool done = (initViewsResourcesOnce(), true);
    (void)done;
}
