#include "widget/views_resources.h"

#include <QtCore/qglobal.h>

// Every resource file of assets/ that the views draw from; a new one is
// added here.
static void initViewsResourcesOnce() {
    Q_INIT_RESOURCE(views);
    Q_INIT_RESOURCE(desktop);
    Q_INIT_RESOURCE(login);
    Q_INIT_RESOURCE(media);
}

void initViewsResources() {
    static const bool done = (initViewsResourcesOnce(), true);
    (void)done;
}
