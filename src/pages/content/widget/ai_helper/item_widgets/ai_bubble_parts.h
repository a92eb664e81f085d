#pragma once

#include "beans/content_bean.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>

class BuildText;
class QLabel;

// What the AI pane's bubbles share: their colours and frame, the read-only
// text every bubble shows its message in, and the related-note texts.
namespace AiBubbleParts {

inline const QColor kQuestionBackground{0xDF, 0xF6, 0xE8};  // light green
inline const QColor kAnswerBackground{0xFF, 0xFF, 0xFF};
inline const QColor kNoteCardBackground{0xF4, 0xF5, 0xF7};  // light grey
inline const QColor kActionGrey{0x99, 0x99, 0x99};
// Room kept on the side a bubble does not lean to.
constexpr int kSideGap = 40;
constexpr int kPadding = 12;
constexpr int kRadius = 8;

// Makes the icons of the bubbles available (once per process).
void initResources();

// The bubble's box: rounded, on the given background.
QFrame* bubbleFrame(QColor background, QWidget* parent);

// The width of a text shown in at most `maxWidth`: its longest line.
int fittedTextWidth(const BuildText* text, int maxWidth);
// The width of a bubble frame (with kPadding inside) that fits its text.
std::function<int(int)> fitToText(const BuildText* text);

}  // namespace AiBubbleParts

// One row of the message list: the bubble at the left or the right, with the
// side gap on the other side. A fitted bubble is as wide as its text needs
// (fitWidth answers the bubble's width for the widest it may be); otherwise
// it takes the whole row.
class AiBubbleRow : public QWidget {
    Q_OBJECT
public:
    using FitWidth = std::function<int(int maxWidth)>;
    explicit AiBubbleRow(QWidget* parent = nullptr);

    void setBubble(QWidget* bubble, bool alignRight, FitWidth fitWidth = {});

    QWidget* bubble() const { return m_bubble; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeBubble();
    int bubbleWidth(int rowWidth) const;

    QWidget* m_bubble = nullptr;
    bool m_alignRight = false;
    FitWidth m_fitWidth;
};

namespace AiBubbleParts {

// A plain-text label in `color` at `px`, its font following the text scale.
QLabel* plainLabel(const QString& text, QColor color, double px, QWidget* parent,
                   QFont::Weight weight = QFont::Normal);

// The read-only note text showing one plain text item that holds `text`
// ("" when null); every callback does nothing.
BuildText* messageText(const QString& text, QWidget* parent);
void setMessageText(BuildText* view, const QString& text);

// A note's creation time in local time as "2024/3/5 9:5:7"; "" without one.
QString noteTimeText(const ContentBean& note);
// A related note's one-line text: the inserts of its content items joined,
// quotes left out, leading white space removed.
QString relatedNoteText(const ContentBean& note);

}  // namespace AiBubbleParts
