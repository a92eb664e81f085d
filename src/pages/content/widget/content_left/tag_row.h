#pragma once

#include "beans/tag_list.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QLabel;
class MenuBottomWidget;
class SvgIcon;

// One tag of the pane's list: pin mark, tag icon, the name cut with an
// ellipsis, and the menu button. The row tells the pane about hovers and
// taps; the pane decides the highlight.
class TagRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    inline static const QColor kHighlight{0xE8, 0xEA, 0xEA};
    inline static const QColor kGround{0xF3, 0xF3, 0xF3};
    inline static const QColor kMenuHoverGround{0xDC, 0xDE, 0xDE};

    struct Actions {
        std::function<void(const TagList&)> onTap;
        std::function<void(const TagList*)> onHover;      // nullptr: the pointer left
        std::function<void(const TagList*)> onMenuHover;  // nullptr: the pointer left the button
        std::function<void(const QString& value, const TagList& tag, const QString& rowKey)> onMenu;
    };

    TagRow(const TagList& tag, Actions actions, QWidget* parent = nullptr);

    const TagList& tag() const { return m_tag; }
    // The key the rename dialog finds the row by (also its object name).
    QString rowKey() const { return objectName(); }
    static QString rowKeyOf(const TagList& tag);

    void setHighlighted(bool on);
    bool isHighlighted() const { return m_highlighted; }
    QColor groundColor() const { return m_highlighted ? kHighlight : kGround; }
    SvgIcon* pinIcon() const { return m_pin; }
    QLabel* nameLabel() const { return m_name; }
    MenuBottomWidget* menu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MenuBottomWidget* buildMenu();
    void elideName();

    TagList m_tag;
    Actions m_actions;
    bool m_highlighted = false;
    bool m_pressed = false;
    SvgIcon* m_pin = nullptr;
    QLabel* m_name;
    MenuBottomWidget* m_menu;
};
