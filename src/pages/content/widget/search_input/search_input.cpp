#include "pages/content/widget/search_input/search_input.h"

SearchInput::SearchInput(QWidget* parent) : QWidget(parent) {}
