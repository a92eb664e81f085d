#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/card/card_actions.h"
#include "pages/content/widget/card/custom_card.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class DropMenuWidget;
class NoteBodyRenderer;
class QTextDocument;

// One note of the related-notes dialog as the notes list draws it: the
// list's CustomCard (header, body, tiles) painted by this widget, with the
// card's header buttons, its "..." menu, the right-click menu and the double
// click that starts editing in place, all going to the card operations.
// The notes list itself is bound to the notes page's own list, so the few
// cards of the dialog are widgets of their own.
class RelateNoteCard : public QWidget {
    Q_OBJECT
public:
    // `onEdit` starts the in-place edit of this card's note (its "编辑"
    // button, menu entry and double click); every other key goes to the
    // card operations.
    RelateNoteCard(const ContentBean& note, int index, std::function<void()> onEdit, QWidget* parent = nullptr);
    ~RelateNoteCard() override;

    const ContentBean& note() const { return m_note; }
    int index() const { return m_index; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    DropMenuWidget* dropMenu() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int textHeight(int width) const;
    CustomCard::Geometry geometryAt(int width) const;
    void openDropMenu(const HeaderItem& more, const QRect& headerRect);
    void openContextMenu(QPoint pos);

    ContentBean m_note;
    int m_index;
    CardActions m_actions;
    std::function<void()> m_onEdit;
    std::unique_ptr<NoteBodyRenderer> m_renderer;
    std::shared_ptr<QTextDocument> m_document;
    int m_pressItem = -1;
    bool m_menuOpen = false;
    QPointer<DropMenuWidget> m_dropMenu;
};
