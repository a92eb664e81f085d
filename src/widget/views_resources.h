#pragma once

// Registers the icons of the views (assets/views.qrc, desktop.qrc, login.qrc, media.qrc). The resource
// lives in a static library, whose initialiser the linker would otherwise
// drop; every view that draws an icon calls this, so callers need not.
void initViewsResources();
