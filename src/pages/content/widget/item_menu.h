#pragma once

#include "beans/menu_meta.h"
#include "constants/element_event.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QLabel;
class SvgIcon;

// The row of one fixed view in the tag pane: the view's icon and label on
// the left, its note count on the right. The selected view's row is green
// and bold on a light green ground; the others darken their ground while the
// pointer is over them. A tap reports the view's usage event, then hands the
// view to the tap action.
class ItemMenu : public QWidget {
    Q_OBJECT
public:
    using TapAction = std::function<void(ElementEvent)>;
    static constexpr int kHeight = 40;
    static constexpr int kIconSize = 18;

    inline static const QColor kSelectedColor{0x08, 0xB8, 0x60};
    inline static const QColor kSelectedGround{0x08, 0xB8, 0x60, 26};  // the green at 10 %
    inline static const QColor kHoverGround{0xE8, 0xEA, 0xEA};
    inline static const QColor kGround{0xF3, 0xF3, 0xF3};

    ItemMenu(ElementEvent view, TapAction onTap, ElementEvent selected, int count, QWidget* parent = nullptr);

    // The row follows the page's current view and its counter without being
    // built again.
    void setSelected(ElementEvent selected);
    void setCount(int count);

    ElementEvent view() const { return m_view; }
    bool isSelected() const { return m_view == m_selected; }
    bool isHovered() const { return m_hovered; }
    QColor groundColor() const;
    SvgIcon* icon() const { return m_icon; }
    QLabel* label() const { return m_label; }
    QLabel* countLabel() const { return m_count; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyLook();

    ElementEvent m_view;
    TapAction m_onTap;
    ElementEvent m_selected;
    ConetentMenuMeta m_meta;
    bool m_hovered = false;
    bool m_pressed = false;
    SvgIcon* m_icon;
    QLabel* m_label;
    QLabel* m_count;
};
