#pragma once

#include "beans/app_enums.h"
#include "constants/operate_item.h"
#include "platform/ui/native_context_menu.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QMenu>

// The copy state of the note under the pointer, written by the note views:
// true while a note's text has a non-empty selection.
extern bool isTextSelected;
// Text while the pointer is over a note's text, image over an attachment
// image, none otherwise.
extern std::optional<CopyType> hoverCopyType;

// Opens the desktop's own context menu on a right-click (secondary mouse
// button only; a touch, a pen or another button never does) anywhere over
// its child: the card's rows, reduced to "复制" while text is selected under
// the pointer, with "另存为" over an image. The chosen row's value reaches
// the selection action with the copy type of the moment the menu opened;
// the close action runs after it, also when the menu was dismissed.
class ContextualMenuArea : public QWidget {
    Q_OBJECT
public:
    using SelectionAction = std::function<void(const QString& value, std::optional<CopyType> copyType)>;
    using CloseAction = std::function<void()>;

    ContextualMenuArea(QWidget* child, QList<OperateItem> rows, SelectionAction onSelected,
                       CloseAction onClosed = {}, QWidget* parent = nullptr);

    void setRows(QList<OperateItem> rows) { m_rows = std::move(rows); }
    const QList<OperateItem>& rows() const { return m_rows; }
    void setMenuDisabled(bool disabled) { m_disabled = disabled; }
    bool isMenuDisabled() const { return m_disabled; }
    QWidget* child() const { return m_child; }
    // The menu on screen, if any (tests).
    QMenu* openMenu() const { return m_menu; }

    // The rows of one menu: the copy row alone while text is selected under
    // the pointer, else the own rows; over an image the save-as row is added
    // at the end of a single row, else before the last row (unless a row
    // already has "downOther"). The own rows are never changed.
    static QList<OperateItem> menuRows(const QList<OperateItem>& rows, bool textSelected,
                                       std::optional<CopyType> copyType);
    // The desktop menu's entries for those rows, a separator between two;
    // `rowOfEntry` gets each entry's row (-1 for a separator).
    static QList<NativeContextMenu::Entry> menuEntries(const QList<OperateItem>& rows, QList<int>& rowOfEntry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    // Opens the menu at a position in window coordinates.
    void handleClickPopUp(const QPoint& windowPosition);

    QWidget* m_child;
    QList<OperateItem> m_rows;
    SelectionAction m_onSelected;
    CloseAction m_onClosed;
    bool m_disabled = false;
    bool m_secondaryPress = false;
    QPoint m_releasePosition;
    QPointer<QMenu> m_menu;
};
