#pragma once

// Registers the icons of the picture views (assets/media_image.qrc) once;
// every media view calls it before it draws.
void initMediaResources();
