/*
 * Makes the parts the bubbles are put together from and places one bubble in a row of the list.
 * Widths come first: fitToText measures the message, bubbleWidth bounds the result by the row, and
 * both heightForWidth and placeBubble go through bubbleWidth. So the height a row reports belongs
 * to the width its bubble really gets. A resize or a layout request from the content places the
 * bubble again.
 */
#include "pages/content/widget/ai_helper/item_widgets/ai_bubble_parts.h"

#include "widget/build_text/build_text.h"
#include "widget/view_theme.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QTextDocument>
#include <QtMath>
#include <memory>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initAiBubbleResourcesOnce() { Q_INIT_RESOURCE(ai_bubbles); }

namespace AiBubbleParts {

void initResources() {
    static const bool done = (initAiBubbleResourcesOnce(), true);
    (void)done;
}

QFrame* bubbleFrame(QColor background, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("aiBubble"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("#aiBubble { background: %1; border-radius: %2px; }")
                             .arg(background.name())
                             .arg(kRadius));
    return frame;
}

QLabel* plainLabel(const QString& text, QColor color, double px, QWidget* parent, QFont::Weight weight) {
    auto* label = new QLabel(text, parent);
    // Markup in the text is shown as typed and not read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    ViewTheme::followTextScale(label, [label, px, weight] { label->setFont(ViewTheme::font(px, weight)); });
    return label;
}

namespace {
QList<ContentItem> oneItem(const QString& text) {
    ContentItem item;
    item.insert = text.isNull() ? QStringLiteral("") : text;
    return {item};
}
}  // namespace

BuildText* messageText(const QString& text, QWidget* parent) {
    auto* view = new BuildText(parent);
    view->setObjectName(QStringLiteral("aiMessageText"));
    // Tags, links, quotes and check boxes of a message lead nowhere.
    view->onSelectText = [](const QString&, bool) {};
    view->checkedChange = [](int, const QString&) {};
    view->onTagTap = [](const QString&) {};
    view->onQuoteTap = [](const QString&) {};
    view->onDoubleTap = [] {};
    view->setContent(oneItem(text));
    return view;
}

void setMessageText(BuildText* view, const QString& text) { view->setContent(oneItem(text)); }

QString noteTimeText(const ContentBean& note) {
    if (!note.createTime) return QString();
    // createTime counts seconds, not milliseconds.
    return QDateTime::fromSecsSinceEpoch(*note.createTime).toString(QStringLiteral("yyyy/M/d H:m:s"));
}

QString relatedNoteText(const ContentBean& note) {
    QString text;
    for (const ContentItem& item : note.content)
        if (!item.isQuote()) text += item.insert;
    // A text of white space alone ends up empty; white space at the end stays.
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) ++start;
    return text.mid(start);
}

int fittedTextWidth(const BuildText* text, int maxWidth) {
    // Without a document or any room there is nothing to measure; a negative limit becomes 0.
    if (!text->document() || maxWidth <= 0) return qMax(0, maxWidth);
    // A copy, so the shown text keeps the layout of its own width.
    const std::unique_ptr<QTextDocument> copy(text->document()->clone());
    copy->setTextWidth(maxWidth);
    // The extra pixel keeps rounding from wrapping the longest line. With a limit of 300, an ideal
    // width of 100.2 gives 102 and one of 299.5 gives 300.
    return qMin(maxWidth, qCeil(copy->idealWidth()) + 1);
}

std::function<int(int)> fitToText(const BuildText* text) {
    // The padding is taken off for the text and put back for the frame: of 360 the text may use
    // 336, and a text of 100 makes a frame of 124. The function holds the bare pointer, so the
    // text must outlive it.
    return [text](int widest) { return fittedTextWidth(text, widest - 2 * kPadding) + 2 * kPadding; };
}

}  // namespace AiBubbleParts

AiBubbleRow::AiBubbleRow(QWidget* parent) : QWidget(parent) {}

void AiBubbleRow::setBubble(QWidget* bubble, bool alignRight, FitWidth fitWidth) {
    m_bubble = bubble;
    m_alignRight = alignRight;
    m_fitWidth = std::move(fitWidth);
    m_bubble->setParent(this);
    placeBubble();
    updateGeometry();
}

int AiBubbleRow::bubbleWidth(int rowWidth) const {
    // A row of 300 leaves 260 for the bubble, a row under 40 leaves 0.
    const int widest = qMax(0, rowWidth - AiBubbleParts::kSideGap);
    return m_fitWidth ? qBound(0, m_fitWidth(widest), widest) : widest;
}

int AiBubbleRow::heightForWidth(int width) const {
    return m_bubble ? m_bubble->heightForWidth(bubbleWidth(width)) : 0;
}

QSize AiBubbleRow::sizeHint() const {
    // A row without a width is measured as if 320 wide, so that its hint still has a sensible
    // height.
    const int w = width() > 0 ? width() : 320;
    return QSize(w, heightForWidth(w));
}

void AiBubbleRow::resizeEvent(QResizeEvent*) { placeBubble(); }

// The bubble's content changed (a streamed piece, the notes unfolded): its
// height, and so the row's, may have too.
bool AiBubbleRow::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeBubble();
    }
    return QWidget::event(event);
}

void AiBubbleRow::placeBubble() {
    if (!m_bubble || width() <= 0) return;
    const int w = bubbleWidth(width());
    const int h = m_bubble->heightForWidth(w);
    // heightForWidth answers -1 for a widget whose height does not depend on its width; the size
    // hint then gives the height.
    m_bubble->setGeometry(m_alignRight ? width() - w : 0, 0, w, h > 0 ? h : m_bubble->sizeHint().height());
}
