/*
 * Registers the picture resources once, through the initializer of a function-local static.
 */
#include "widget/media/media_resources.h"

#include <QtCore/qglobal.h>

static void initMediaResourcesOnce() { Q_INIT_RESOURCE(media_image); }

void initMediaResources() {
    static const bool done = (initMediaResourcesOnce(), true);
    (void)done;
}
