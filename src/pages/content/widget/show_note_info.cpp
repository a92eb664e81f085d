/*
 * Shows one note as wrapped, selectable text inside a scroll area, on a white rounded card that
 * paintEvent draws beneath it. A note with status 2 takes another path throughout: the constructor
 * builds no label, sizeHint falls back to the minimum, nothing is painted, and mouse events go on
 * to the parent.
 */
#include "pages/content/widget/show_note_info.h"

#include "widget/common/show_base_page.h"
#include "widget/view_theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kRadius = 8;
constexpr int kPadding = 20;
}  // namespace

ShowNoteInfo::ShowNoteInfo(ContentBean note, QWidget* parent) : QWidget(parent), m_note(std::move(note)) {
    if (isRecycled()) return;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the label stay transparent so the card's white ground and
    // rounded corners show through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_text = new QLabel(getCopyValue(m_note.content));
    // The note's text is shown as it stands, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, ViewTheme::kDark);
    m_text->setPalette(palette);
    ViewTheme::followTextScale(m_text, [this] { m_text->setFont(ViewTheme::font(14)); });
    scroll->setWidget(m_text);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->addWidget(scroll);
}

ShowBasePage* ShowNoteInfo::show(QWidget* context, ContentBean note) {
    return ShowBasePage::show(context, new ShowNoteInfo(std::move(note)));
}

QSize ShowNoteInfo::sizeHint() const {
    if (!m_text) return {kWidth, kMinHeight};
    // The text is measured at the width inside the padding, 800 - 2 * 20 = 760. A text 500 high
    // gives a card of 540; one 200 high would give 240 and is raised to 300.
    const int textHeight = m_text->heightForWidth(kWidth - 2 * kPadding);
    return {kWidth, qMax(kMinHeight, textHeight + 2 * kPadding)};
}

void ShowNoteInfo::paintEvent(QPaintEvent*) {
    if (isRecycled()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(card, Qt::white);
}

void ShowNoteInfo::mousePressEvent(QMouseEvent* event) {
    // QWidget's handler ignores the event, so it travels on to the parent; accepting it below
    // stops it at the card.
    if (isRecycled()) return QWidget::mousePressEvent(event);
    event->accept();
}

void ShowNoteInfo::mouseReleaseEvent(QMouseEvent* event) {
    if (isRecycled()) return QWidget::mouseReleaseEvent(event);
    event->accept();
}
