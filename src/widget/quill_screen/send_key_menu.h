#pragma once

#include "beans/keyboard_set_type.h"
#include "widget/menu/expand_popup_menu.h"

#include <QPointer>
#include <QWidget>

class SvgIcon;

// The menu on the composer's send button that chooses the send key: an
// up-arrow that lights under the pointer and opens, 140 px above the button
// and 12 px to its right, the header "快捷发送方式" and one row per send key,
// the current one checked on a light background. The focus goes back to
// where it was when the menu closes, so the editor keeps the keyboard.
class SendKeyMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 37;
    static constexpr QPoint kOffset{12, -140};
    static inline const QString kHeader = QStringLiteral("快捷发送方式");

    explicit SendKeyMenu(QWidget* parent = nullptr);

    // Sets the send key and the line-break key (always the other one) of
    // AppService, storing "keyBoardLineType", then "keyBoardSendDataType".
    static void choose(KeyboardSetType sendKey);
    // "按 Enter 键发送" / "按 Shift + Enter 键发送".
    static QString rowLabel(KeyboardSetType sendKey);

    ExpandDropdownButton* button() const { return m_button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuEntries buildEntries();
    ExpandPopupMenuItem* row(KeyboardSetType sendKey);
    void restoreFocus();

    SvgIcon* m_icon;
    ExpandDropdownButton* m_button;
    QPointer<QWidget> m_focusBefore;
};
