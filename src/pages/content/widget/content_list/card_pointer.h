#pragma once

#include "pages/content/widget/card/custom_card.h"

#include <QModelIndex>
#include <QObject>
#include <QPointer>

class DropMenuWidget;
class NoteListDelegate;
class NoteListModel;
class QHelpEvent;
class QAbstractItemView;
class QMenu;
class QMouseEvent;
class QVariantAnimation;

// The pointer over the painted cards of the note list: hover (shadow,
// button colour, cursor, the image copy type), presses and releases on the
// header buttons and the place, the double click of an editable card, the
// right-click menu, the "..." menu and the tooltips of icon-only buttons.
// Everything it does goes through the delegate's CardActions; its pop-ups
// exist only while they are open. Points are in the list's viewport.
class CardPointer : public QObject {
    Q_OBJECT
public:
    static constexpr int kHoverMs = 200;  // the card's shadow deepens over this

    CardPointer(QAbstractItemView* view, NoteListModel* model, NoteListDelegate* delegate);
    ~CardPointer() override;

    void move(QPoint pos);
    // The pointer left the cards.
    void leave();
    // A press or release on a card: true when it was on one (it is taken).
    bool press(QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons, bool fromMouse);
    bool release(QPoint pos, Qt::MouseButton button);
    // Shows the label of an icon-only button; true when the event is answered.
    bool toolTip(QHelpEvent* event);

    DropMenuWidget* dropMenu() const;
    QMenu* contextMenu() const;

    static bool isMousePress(const QMouseEvent* event);

private:
    // The card under a point, and what of it.
    struct CardAt {
        QModelIndex index;
        CustomCard::Geometry geometry;
        NoteHeader header;
        CustomCard::Hit hit;
    };
    CardAt cardAt(QPoint pos) const;
    int imageUnder(const CardAt& at, QPoint pos) const;
    void setHover(const QString& key, int item);
    // The follow-up record under the pointer; true over something tappable.
    bool hoverRecords(const CardAt& at, QPoint viewportPos);
    void repaintRow(const QString& key);
    void remeasureRow(const QString& key);
    void openDropMenu(const CardAt& at);
    void openContextMenu(const ContentBean& note, QPoint pos);

    QAbstractItemView* m_view;
    NoteListModel* m_model;
    NoteListDelegate* m_delegate;
    CardDoubleTap m_doubleTap{this};
    QVariantAnimation* m_hoverMotion;
    QString m_pressKey;  // the card and header button a left press began on
    int m_pressItem = -1;
    int m_pressImage = -1;  // the grid picture a left press began on
    bool m_secondaryPress = false;
    QPointer<DropMenuWidget> m_dropMenu;
    QPointer<QMenu> m_contextMenu;
};
