#pragma once

#include "beans/content_bean.h"

#include <QWidget>

class QLabel;
class ShowBasePage;

// One other note, read-only, on a white card in the detail frame. A note in
// the recycle bin shows nothing but the frame. Taps on the card do nothing,
// so only the frame's own ways close it.
class ShowNoteInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
    static constexpr int kMinHeight = 300;

    explicit ShowNoteInfo(ContentBean note, QWidget* parent = nullptr);

    // Shows the note in a detail frame over `context`'s window; nullptr when
    // that window has no overlay.
    static ShowBasePage* show(QWidget* context, ContentBean note);

    const ContentBean& note() const { return m_note; }
    // The card's text view; nullptr for a note in the recycle bin.
    QLabel* textView() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool isRecycled() const { return m_note.status.value_or(1) == 2; }

    ContentBean m_note;
    QLabel* m_text = nullptr;
};
