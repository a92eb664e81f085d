#pragma once

#include "constants/element_event.h"

#include <QString>

// Label and icon of a fixed view of the tag pane; views without an entry
// (the tag list itself) have neither.
struct ConetentMenuMeta {
    explicit ConetentMenuMeta(ElementEvent event);
    QString label;
    QString icon;
};

// One entry of the navigation rail.
struct MenuMeta {
    QString label;
    QString path;  // route path
    QString icon;
    QString activeIcon;
};
