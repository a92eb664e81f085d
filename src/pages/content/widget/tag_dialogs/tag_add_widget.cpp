#include "pages/content/widget/tag_dialogs/tag_add_widget.h"

TagAddWidget::TagAddWidget(std::function<void(const TagList&)> onAdd, QWidget* parent)
    : QWidget(parent), m_onAdd(std::move(onAdd)) {}
