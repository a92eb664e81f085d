#pragma once

#include "beans/content_bean.h"

#include <QWidget>

class BuildText;
class CopyInfoWidget;
class QScrollArea;
class ShowBasePage;
class SvgIcon;
class WaitingUpdateTag;

// One other note, read-only, in the detail frame: a box as wide as the
// window and 9/16 of its width high centres a white card 800 wide (at
// least 300 high, scrolling without bars) with the note's header (time,
// markers, copy and close buttons) and its body by type. Nothing in it
// changes the note: tags and check boxes do nothing, links and quotes work
// (a quote opens a further viewer over this one). A note in the recycle
// bin shows nothing but the frame.
class ShowNoteInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
    static constexpr int kMinHeight = 300;
    static constexpr int kCopySpace = 30;  // the copy button's place when a note offers none

    explicit ShowNoteInfo(ContentBean note, QWidget* parent = nullptr);

    // Shows the note in a detail frame over `context`'s window; nullptr when
    // that window has no overlay.
    static ShowBasePage* show(QWidget* context, ContentBean note);

    const ContentBean& note() const { return m_note; }
    // The parts shown; nullptr where the note has none (all of them for a
    // note in the recycle bin).
    QWidget* card() const { return m_card; }
    BuildText* textView() const { return m_text; }
    CopyInfoWidget* copyButton() const { return m_copy; }
    WaitingUpdateTag* waitingTag() const { return m_waiting; }
    SvgIcon* closeButton() const { return m_close; }
    // The body's views under the text (tiles, place), in order.
    QList<QWidget*> bodyViews() const { return m_bodyViews; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool isRecycled() const { return m_note.status.value_or(1) == 2; }
    bool onCard(QPoint pos) const { return m_card && m_card->geometry().contains(pos); }
    QWidget* buildHeader();
    void buildBody(QWidget* column);
    void addBodyView(QWidget* column, QWidget* view);
    void placeCard();
    void closeDialog();

    ContentBean m_note;
    QWidget* m_card = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    BuildText* m_text = nullptr;
    CopyInfoWidget* m_copy = nullptr;
    WaitingUpdateTag* m_waiting = nullptr;
    SvgIcon* m_close = nullptr;
    QList<QWidget*> m_bodyViews;
};
