/*
 * Shows the notes related to an answer as a count, a column of cards and, for more than two notes,
 * a toggle. The expanded flag decides what the cards and the toggle look like: a click caught in
 * eventFilter or a call of setExpanded changes it, then rebuildCards adds or removes cards at the
 * end and updateToggle renews the text and the arrow. Each card holds its own note and full text
 * and cuts the shown line to its width.
 */
#include "pages/content/widget/ai_helper/item_widgets/ai_related_notes_widget.h"

#include "pages/content/widget/ai_helper/item_widgets/ai_bubble_parts.h"
#include "pages/content/widget/ai_helper/item_widgets/note_detail_widget.h"
#include "point/send_point_manager.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTransform>
#include <QVBoxLayout>

using namespace AiBubbleParts;

namespace {
constexpr int kCardPadding = 8;
constexpr int kIconSize = 14;
constexpr int kArrowSize = 12;
}  // namespace

// ---- one card -------------------------------------------------------------------

AiRelatedNoteCard::AiRelatedNoteCard(const ContentBean& note, QWidget* parent)
    : QFrame(parent), m_note(note), m_text(relatedNoteText(note)) {
    setObjectName(QStringLiteral("aiRelatedNoteCard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#aiRelatedNoteCard { background: %1; border-radius: 6px; }")
                      .arg(kNoteCardBackground.name()));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(4);
    const QString time = noteTimeText(note);
    if (!time.isEmpty()) {
        m_time = plainLabel(time, ViewTheme::kGrey, 12, this);
        column->addWidget(m_time);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(ImageWidget::showSvg(kIcon, ViewTheme::kGrey, kIconSize, kIconSize, {}, this), 0, Qt::AlignVCenter);
    m_line = plainLabel(QString(), ViewTheme::kDark, 13, this);
    // Ignored lets the label get narrower than its text; otherwise the text already in it would
    // set a least width and the card could not shrink.
    m_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_line, 1);
    column->addLayout(row);
    elide();
}

void AiRelatedNoteCard::tap() {
    PointActionTypeSend::send(PointActionType::aiClickRelatedNote);
    showNoteDetailDialog(this, m_note);
}

void AiRelatedNoteCard::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the card before the release does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void AiRelatedNoteCard::resizeEvent(QResizeEvent* event) {
    // Qt lets the layout place the children before this handler runs, so the label already has its
    // new width to cut to.
    QFrame::resizeEvent(event);
    elide();
}

// One line: line breaks read as blanks, and what does not fit ends in "…".
void AiRelatedNoteCard::elide() {
    // Starts from the full text and not from the shown one, so a card that grows wider gets back
    // what was cut.
    QString line = m_text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // 200 px stand in while the label has no width.
    const int width = m_line->width() > 0 ? m_line->width() : 200;
    m_line->setText(m_line->fontMetrics().elidedText(line, Qt::ElideRight, width));
}

// ---- the list -------------------------------------------------------------------

AiRelatedNotesWidget::AiRelatedNotesWidget(const QList<ContentBean>& notes, QWidget* parent)
    : QWidget(parent), m_notes(notes) {
    setObjectName(QStringLiteral("AiRelatedNotesWidget"));
    initResources();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (m_notes.isEmpty()) {
        // The labels, the card column and the toggle stay nullptr here, which setExpanded,
        // rebuildCards and updateToggle check for.
        hide();
        return;
    }
    m_count = plainLabel(QString::number(m_notes.size()) + kCountSuffix, ViewTheme::kGrey, 12, this);
    column->addWidget(m_count);
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(6);
    column->addLayout(m_cardColumn);
    if (hasToggle(int(m_notes.size()))) {
        m_toggle = new QWidget(this);
        m_toggle->setCursor(Qt::PointingHandCursor);
        // The toggle is a plain QWidget, so its clicks are caught by this widget's event filter.
        m_toggle->installEventFilter(this);
        auto* row = new QHBoxLayout(m_toggle);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        m_toggleText = plainLabel(kMore, ViewTheme::kGreen, 12, m_toggle);
        m_toggleArrow = new QLabel(m_toggle);
        m_toggleArrow->setFixedSize(kArrowSize, kArrowSize);
        row->addWidget(m_toggleText);
        row->addWidget(m_toggleArrow, 0, Qt::AlignVCenter);
        row->addStretch(1);
        column->addWidget(m_toggle);
    }
    rebuildCards();
    updateToggle();
}

int AiRelatedNotesWidget::shownCount(int total, bool expanded) {
    // Five notes show 2 cards folded and 5 expanded; two notes show 2 either way.
    return expanded || total <= kFoldedCount ? total : kFoldedCount;
}

void AiRelatedNotesWidget::setExpanded(bool expanded) {
    // Without a toggle every card is shown already, so the flag stays false.
    if (expanded == m_expanded || !m_toggle) return;
    m_expanded = expanded;
    rebuildCards();
    updateToggle();
}

void AiRelatedNotesWidget::rebuildCards() {
    if (!m_cardColumn) return;
    // Only the end of the list changes, and cards already shown are kept: with five notes,
    // unfolding adds those at index 2 to 4 and folding deletes them again, the last one first.
    const int shown = shownCount(int(m_notes.size()), m_expanded);
    while (m_cards.size() > shown) delete m_cards.takeLast();
    for (qsizetype i = m_cards.size(); i < shown; ++i) {
        auto* card = new AiRelatedNoteCard(m_notes.at(i), this);
        m_cardColumn->addWidget(card);
        m_cards << card;
    }
}

void AiRelatedNotesWidget::updateToggle() {
    if (!m_toggle) return;
    m_toggleText->setText(m_expanded ? kFold : kMore);
    const qreal dpr = devicePixelRatioF();
    QPixmap arrow = ImageWidget::svgPixmap(kToggleIcon, QSize(kArrowSize, kArrowSize), ViewTheme::kGreen, dpr);
    // The icon is fetched upright on each call, so half turns do not add up. A half turn also
    // keeps the square's size, so the arrow still fits its fixed label; a null pixmap is left as
    // it is.
    if (m_expanded && !arrow.isNull()) arrow = arrow.transformed(QTransform().rotate(180));
    arrow.setDevicePixelRatio(dpr);
    m_toggleArrow->setPixmap(arrow);
    m_toggleArrow->setProperty("turned", m_expanded);
}

bool AiRelatedNotesWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_toggle && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // As with a card, only a left release inside the toggle counts. Other events go on to the
        // base class.
        if (mouse->button() == Qt::LeftButton && m_toggle->rect().contains(mouse->position().toPoint())) {
            toggle();
            // The release is used up here and does not travel on to the widgets behind the toggle.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
