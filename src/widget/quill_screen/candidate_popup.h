#pragma once

#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "utils/observable.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <functional>

class QKeyEvent;
class QWidget;
class CandidateRowsModel;

// One row of a candidate pop-up: the text handed to the pick action (a
// tag's name, a note's unique id) and what the row shows.
struct CandidateRow {
    QString pick;
    QString text;
    QString time;  // notes only: the note's create time
};

// The shared behaviour of the #tag and @note pop-ups: one floating list
// over the editor's window, shown without activation and never taking the
// focus, so typing goes on into the editor. While it is open a process-wide
// key handler takes Arrow Down, Arrow Up and Enter before the editor sees
// them; every other key (Escape too) reaches the editor.
class CandidatePopup : public QObject {
    Q_OBJECT
public:
    using PickAction = std::function<void(const QString& pick)>;
    using CloseAction = std::function<void()>;

    bool isOpen() const { return !m_layer.isNull(); }
    bool pointerInside() const { return m_pointerInside; }
    int selectedIndex() const { return m_selectedIndex; }
    // The highlighted row: the selected one, or the last when it is past the end.
    int highlightedRow() const;
    int rowCount() const;
    QWidget* layer() const { return m_layer; }

    // Closes unless the pointer is over the pop-up (a pointer-down elsewhere).
    void hideEmojiToast(bool isClear = false);
    // Closes now; with isClear the stored close action (the owner's reset) runs.
    void clearTagsRes(bool isClear = false);
    // The keyboard handler: true when it took the key.
    bool handleKeyEvent(const QKeyEvent* event);
    // What a tap on a row does.
    void pickRow(int row);
    void setHighlighted(int row);

protected:
    struct Look {
        QSize maxBox;
        bool noteRows = false;
    };
    explicit CandidatePopup(Look look) : m_look(look) {}
    // Opens the list over the owner's window at `corner` (window
    // coordinates); `rows` is read now and whenever `subscribe` says the
    // list changed. An open pop-up only takes the new close action.
    void open(QWidget* owner, QPoint corner, std::function<QList<CandidateRow>()> rows,
              const std::function<void(QObject* layer, std::function<void()> changed)>& subscribe, PickAction onPick,
              CloseAction onClose);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CandidateLayer;
    void refreshRows();
    void layerGone(QWidget* layer);

    Look m_look;
    bool m_pointerInside = false;
    QPointer<QWidget> m_layer;
    QPointer<QWidget> m_window;  // the owner's window
    CandidateRowsModel* m_model = nullptr;
    int m_selectedIndex = 0;
    std::function<QList<CandidateRow>()> m_rows;
    PickAction m_onPick;
    CloseAction m_onClose;
};

// The #tag pop-up, one for the process, shared by every editor.
class TagHeaper : public CandidatePopup {
    Q_OBJECT
public:
    static TagHeaper& instance();
    // Where the pop-up's corner goes for a caret at `position` (window
    // coordinates) in an owner view `ownerWidth` wide.
    static QPoint corner(QPoint position, int ownerWidth);
    void showTagListToast(QWidget* owner, Observable<QList<TagList>>* candidates, QPoint position, PickAction onPick,
                          CloseAction onClose);

private:
    TagHeaper() : CandidatePopup({QSize(200, 200), false}) {}
};

// The @note pop-up, the tag pop-up's twin over notes.
class NoteListHelper : public CandidatePopup {
    Q_OBJECT
public:
    static NoteListHelper& instance();
    static QPoint corner(QPoint position, int ownerWidth);
    void showNoteListToast(QWidget* owner, Observable<QList<ContentBean>>* candidates, CloseAction onClose,
                           QPoint position, PickAction onPick);

private:
    NoteListHelper() : CandidatePopup({QSize(320, 300), true}) {}
};
