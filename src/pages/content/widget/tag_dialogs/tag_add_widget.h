#pragma once

#include "beans/tag_list.h"

#include <QWidget>
#include <functional>

// The add button beside the tag heading and its name popup.
class TagAddWidget : public QWidget {
    Q_OBJECT
public:
    // `onAdd` receives the new tag once its row is stored.
    explicit TagAddWidget(std::function<void(const TagList&)> onAdd, QWidget* parent = nullptr);

private:
    std::function<void(const TagList&)> m_onAdd;
};
