#pragma once

// Registers the icons of the shared views (assets/views.qrc). The resource
// lives in a static library, whose initialiser the linker would otherwise
// drop; every view that draws an icon calls this, so callers need not.
void initViewsResources();
