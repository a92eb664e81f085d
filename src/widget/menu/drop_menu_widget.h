#pragma once

#include "constants/operate_item.h"
#include "widget/menu/expand_popup_menu.h"

#include <functional>

class QLabel;

// The "..." operation menu of a note card and a recycle-bin row: one entry
// per row (icon and label), then the extra entry when there is one. Entries
// carry no value: a row's tap closes the menu and hands the row's value to
// the selection action, while the view lives.
class DropMenuWidget : public QWidget {
    Q_OBJECT
public:
    using ExtraEntry = std::function<ExpandPopupMenuEntry*()>;
    static constexpr int kTriggerWidth = 25;
    static constexpr QPoint kOffset{0, 30};
    static constexpr int kMinWidth = 80;
    static constexpr int kMaxWidth = 252;
    static constexpr int kDurationMs = 100;

    DropMenuWidget(QList<OperateItem> rows, std::function<void(const QString& value)> onSelected,
                   ExtraEntry extra = {}, QWidget* parent = nullptr);

    bool isMenuOpen() const { return m_open; }
    QColor triggerColor() const;
    ExpandDropdownButton* button() const { return m_button; }
    QLabel* trigger() const { return m_trigger; }

    // Reported when a menu opens (a usage hook of the tracking layer; none by
    // default).
    static void setOpenReporter(std::function<void(const QString& eventCode)> reporter);

private:
    MenuEntries buildEntries();
    ExpandPopupMenuItem* rowEntry(const OperateItem& row);
    void setOpen(bool open);

    QList<OperateItem> m_rows;
    std::function<void(const QString&)> m_onSelected;
    ExtraEntry m_extra;
    ExpandDropdownButton* m_button;
    QLabel* m_trigger;
    bool m_open = false;
};

// The note-info entry of the note menu: word count, creation and last-edit
// times in three grey lines under a thin border. Tapping it just closes the
// menu.
ExpandPopupMenuItem* getExpandChild(const QString& createTime, const QString& lastEditTime, const QString& wordCount);
