#pragma once

#include "beans/content_bean.h"

#include <QFrame>
#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// One note related to an answer: a light grey card with the note's creation
// time (when it has one) over its text on one line. A tap reports
// aiClickRelatedNote and opens the note in the note-detail dialog.
class AiRelatedNoteCard : public QFrame {
    Q_OBJECT
public:
    static inline const QString kIcon = QStringLiteral("assets/svg/ic_ai_note_rel.svg");

    explicit AiRelatedNoteCard(const ContentBean& note, QWidget* parent = nullptr);
    const ContentBean& note() const { return m_note; }
    // The time line, or nullptr for a note without a creation time.
    QLabel* timeLabel() const { return m_time; }
    // The note's full one-line text (the label shows it cut to its width).
    QString text() const { return m_text; }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    ContentBean m_note;
    QString m_text;
    QLabel* m_time = nullptr;
    QLabel* m_line;
};

// The notes related to an answer, over its text: the count and "条相关笔记",
// the cards (the first two while folded, when there are more than two), and
// the green "更多笔记" / "收起" toggle when there are more than two.
// Nothing shows for an empty list.
class AiRelatedNotesWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCountSuffix = QStringLiteral("条相关笔记");
    static inline const QString kMore = QStringLiteral("更多笔记");
    static inline const QString kFold = QStringLiteral("收起");
    static inline const QString kToggleIcon = QStringLiteral("assets/svg/ic_ai_chat_note_arrows.svg");
    static constexpr int kFoldedCount = 2;

    explicit AiRelatedNotesWidget(const QList<ContentBean>& notes, QWidget* parent = nullptr);

    // How many cards show for a list of `total` notes.
    static int shownCount(int total, bool expanded);
    static bool hasToggle(int total) { return total > kFoldedCount; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }

    QLabel* countLabel() const { return m_count; }
    QList<AiRelatedNoteCard*> cards() const { return m_cards; }
    // The toggle's text, or nullptr when there is no toggle.
    QLabel* toggleLabel() const { return m_toggleText; }
    QWidget* toggleButton() const { return m_toggle; }
    // The toggle's arrow (turned half a turn while expanded).
    QLabel* toggleArrow() const { return m_toggleArrow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildCards();
    void updateToggle();

    QList<ContentBean> m_notes;
    bool m_expanded = false;
    QVBoxLayout* m_cardColumn = nullptr;
    QLabel* m_count = nullptr;
    QList<AiRelatedNoteCard*> m_cards;
    QWidget* m_toggle = nullptr;
    QLabel* m_toggleText = nullptr;
    QLabel* m_toggleArrow = nullptr;
};
