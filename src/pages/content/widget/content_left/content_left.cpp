#include "pages/content/widget/content_left/content_left.h"

ContentLeft::ContentLeft(QWidget* parent) : QWidget(parent) {}
