#pragma once

#include "utils/observable.h"
#include "widget/menu/expand_popup_menu.h"
#include "widget/quill_screen/toolbar_format.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class CustomQuillController;
class QHBoxLayout;
class ToolbarButton;

// The row of rich-text buttons beside an editor: bold, underline,
// highlight, bullet list, numbered list and checklist. It measures the width
// it gets and puts the buttons that do not fit into a "more" menu at its
// end. Every button acts on the controller's selection and gives the
// keyboard back to the editor; none of them takes the focus.
class MyQuillToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuWidth = 130;
    static constexpr int kMenuEntryHeight = 34;
    static constexpr int kMenuDurationMs = 100;

    MyQuillToolbar(CustomQuillController* controller, QWidget* editor, int buttonSize = 28, int iconSize = 28,
                   QWidget* parent = nullptr);

    Observable<bool> highlightOn{false};
    bool inMoreMenu() const { return m_inMoreMenu; }
    QList<ToolbarButtonType> barButtons() const { return m_bar; }
    QList<ToolbarButtonType> menuButtons() const { return m_menu; }
    // The bar's button of a type, or nullptr when it stands in the menu.
    ToolbarButton* barButton(ToolbarButtonType type) const;
    QWidget* moreButton() const { return m_more; }
    PopupMenuRoute* openMenu() const { return m_route; }

    // Runs a button's action as a tap does (the bar's and the menu's alike).
    void tapButton(ToolbarButtonType type);
    // Opens the "more" menu above its button.
    void openMoreMenu();
    // Where the "more" menu goes, in window coordinates.
    QRect menuPosition() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refreshStates();
    bool isOn(ToolbarButtonType type) const;

    QPointer<CustomQuillController> m_controller;
    QPointer<QWidget> m_editor;
    int m_buttonSize;
    int m_iconSize;
    bool m_inMoreMenu = false;
    std::optional<int> m_measuredWidth;
    std::optional<int> m_lastWidth;
    QList<ToolbarButtonType> m_bar;
    QList<ToolbarButtonType> m_menu;
    QHBoxLayout* m_row;
    QList<ToolbarButton*> m_buttons;
    QWidget* m_more = nullptr;
    QPointer<PopupMenuRoute> m_route;
};

// One toolbar button: its icon in a box that is grey while the format is
// on. It never takes the focus.
class ToolbarButton : public QWidget {
    Q_OBJECT
public:
    ToolbarButton(ToolbarButtonType type, int size, bool inMenu, std::function<void()> onTap, QWidget* parent = nullptr);
    ToolbarButtonType type() const { return m_type; }
    bool isOn() const { return m_on; }
    void setOn(bool on);
    QString iconAsset() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ToolbarButtonType m_type;
    int m_size;
    bool m_inMenu;
    bool m_on = false;
    bool m_pressed = false;
    std::function<void()> m_onTap;
};
