#pragma once

#include "widget/menu/expand_popup_menu.h"

#include <functional>

class CustomTooltip;

// The tag menus of the left pane: a CustomTooltip trigger in a 25 px box that
// opens a menu 40 px below the trigger's top, at least 80 px and at most the
// given width wide and at most 200 px high. The open action runs when it
// opens, the cancel action on every close without a value, while the view
// lives.
class MenuBottomWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTriggerWidth = 25;
    static constexpr QPoint kOffset{0, 40};
    static constexpr int kMinWidth = 80;
    static constexpr int kMaxHeight = 200;
    static constexpr int kDurationMs = 100;

    template <typename Item>
    MenuBottomWidget(QList<Item> items, std::function<ExpandPopupMenuEntry*(const Item&)> itemBuilder,
                     CustomTooltip* trigger, std::function<void()> onOpen, std::function<void()> onCancel = {},
                     int maxWidth = 280, QMargins padding = QMargins(0, 0, 0, 7), QWidget* parent = nullptr)
        : MenuBottomWidget(
              [items = std::move(items), itemBuilder = std::move(itemBuilder)] {
                  MenuEntries out;
                  for (const Item& item : items)
                      if (ExpandPopupMenuEntry* e = itemBuilder(item)) out.append(e);
                  return out;
              },
              trigger, std::move(onOpen), std::move(onCancel), maxWidth, padding, parent) {}

    MenuBottomWidget(ExpandDropdownButton::ItemBuilder entries, CustomTooltip* trigger, std::function<void()> onOpen,
                     std::function<void()> onCancel, int maxWidth, QMargins padding, QWidget* parent);

    ExpandDropdownButton* button() const { return m_button; }

private:
    ExpandDropdownButton* m_button;
};
