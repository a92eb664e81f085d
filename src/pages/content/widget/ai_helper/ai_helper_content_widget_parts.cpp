/*
 * Draws the small interactive pieces of the AI pane and passes user actions outward as signals or
 * callbacks, leaving what happens next to the widget's owner. The resize handle turns pointer
 * motion into relative steps, a button repaints from an observable hover flag, and the question
 * field trims its text and sorts its Enter keys. The message column works the other way round: it
 * follows the controller's signals and mirrors its message list by index, so its widget list and
 * its layout have to change together.
 */
#include "pages/content/widget/ai_helper/ai_helper_content_widget_parts.h"

#include "ai_helper/ai_helper_controller.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_msg_item_builder.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
const QColor kPaneGround{0xF4, 0xF5, 0xF7};
const QColor kLine{0xE5, 0xE6, 0xEB};
const QColor kText{0x33, 0x33, 0x33};
const QColor kPill{0xE8, 0xE9, 0xEC};
const QColor kPillHover{0xD9, 0xDB, 0xE0};
const QColor kSendHover{0x52, 0xCE, 0x90};
}  // namespace

// ---- resize handle ----------------------------------------------------------------

AiResizeHandle::AiResizeHandle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aiResizeHandle"));
    setFixedWidth(kWidth);
    setCursor(Qt::SizeHorCursor);
}

void AiResizeHandle::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), kPaneGround); }

void AiResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Global coordinates are used because the handle itself moves as the pane is resized;
    // positions local to it would shift under the pointer and distort the steps.
    m_lastX = event->globalPosition().x();
    event->accept();
}

void AiResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    // An empty m_lastX means that no left-button drag is running.
    if (!m_lastX) return;
    const double x = event->globalPosition().x();
    // Each step is measured from the previous event, so the steps add up to the whole drag: a
    // press at 500 followed by moves to 497 and 495 emits -3 and then -2.
    const double dx = x - *m_lastX;
    m_lastX = x;
    if (dx != 0) Q_EMIT dragged(dx);
}

void AiResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_lastX || event->button() != Qt::LeftButton) return;
    m_lastX.reset();
    Q_EMIT dragEnded();
}

// ---- buttons ----------------------------------------------------------------------

AiPaneButton::AiPaneButton(Look look, const QString& asset, const QString& text, Observable<bool>* hover,
                           std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_look(look), m_asset(asset), m_text(text), m_hover(hover), m_onTap(std::move(onTap)) {
    // Without a flag from the caller the button makes its own and deletes it in the destructor. A
    // flag passed in stays the caller's and has to outlive the button, which reads it on every
    // paint.
    if (!m_hover) {
        m_hover = new Observable<bool>(false);
        m_ownHover = true;
    }
    // setHover only writes the flag; the repaint comes from this listener, so a change made to the
    // flag elsewhere shows as well.
    m_hover->listen(this, [this](const bool&) { update(); });
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

AiPaneButton::~AiPaneButton() {
    if (m_ownHover) delete m_hover;
}

bool AiPaneButton::hovered() const { return m_hover->value(); }

QSize AiPaneButton::sizeHint() const {
    switch (m_look) {
    case Look::outlined: return {74, 28};
    case Look::icon: return {28, 28};
    case Look::pill: return {104, 32};
    case Look::send: return {28, 28};
    }
    return {28, 28};
}

void AiPaneButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hover = hovered();
    const qreal dpr = devicePixelRatioF();
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget: at 74 by 28 the box runs from 0.5 to 73.5 and from 0.5 to 27.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (m_look) {
    case Look::outlined: {
        const QColor ink = hover ? ViewTheme::kGreen : kText;
        p.setPen(QPen(hover ? ViewTheme::kGreen : kLine, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 6, 6);
        p.drawPixmap(QPoint(10, (height() - 14) / 2), ImageWidget::svgPixmap(m_asset, {14, 14}, ink, dpr));
        p.setPen(ink);
        p.setFont(ViewTheme::font(12, QFont::Normal, true));
        // The text starts after the icon and ends 4 px before the right edge: 28 + (74 - 32) = 70
        // of 74. The pill below keeps the same gap with 38 + (104 - 42) = 100 of 104.
        p.drawText(QRect(28, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        break;
    }
    case Look::icon: {
        if (hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(kPill);
            p.drawRoundedRect(box, 6, 6);
        }
        p.drawPixmap(QPoint((width() - 18) / 2, (height() - 18) / 2),
                     ImageWidget::svgPixmap(m_asset, {18, 18}, hover ? ViewTheme::kGreen : kText, dpr));
        break;
    }
    case Look::pill: {
        p.setPen(Qt::NoPen);
        p.setBrush(hover ? kPillHover : kPill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.drawPixmap(QPoint(16, (height() - 16) / 2), ImageWidget::svgPixmap(m_asset, {16, 16}, kText, dpr));
        p.setPen(kText);
        p.setFont(ViewTheme::font(13, QFont::Normal, true));
        p.drawText(QRect(38, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        break;
    }
    case Look::send:
        p.drawPixmap(QPoint((width() - 24) / 2, (height() - 24) / 2),
                     ImageWidget::svgPixmap(m_asset, {24, 24}, hover ? kSendHover : ViewTheme::kGreen, dpr));
        break;
    }
}

void AiPaneButton::enterEvent(QEnterEvent*) { setHover(true); }
void AiPaneButton::leaveEvent(QEvent*) { setHover(false); }
void AiPaneButton::setHover(bool hover) { m_hover->set(hover); }

void AiPaneButton::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AiPaneButton::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs the left button pressed on this widget and released within it, so dragging off
    // before the release cancels it.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    // The callback runs last, after m_pressed is cleared, so no member is touched once it returns.
    if (tap && m_onTap) m_onTap();
}

// ---- input ------------------------------------------------------------------------

AiInputEdit::AiInputEdit(int limit, QWidget* parent) : QPlainTextEdit(parent), m_limit(limit) {
    setObjectName(QStringLiteral("aiInput"));
    setPlaceholderText(QStringLiteral("💡查阅笔记，获得灵感.."));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    // contentsChange reports where text went in and how much, which textChanged does not; the cut
    // needs both to find the new part. It covers typing, pasting and programmatic inserts alike.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { cutToLimit(position, added); });
}

// Like a length-limiting input formatter: what goes past the limit is cut
// from the end of what was just typed or pasted, not from the text's end.
void AiInputEdit::cutToLimit(int position, int added) {
    // Removing text below fires contentsChange again, and this flag keeps that nested call from
    // cutting a second time.
    if (m_cutting) return;
    const int excess = int(toPlainText().size()) - m_limit;
    // A pure deletion adds nothing, so there is no new text to trim.
    if (excess <= 0 || added <= 0) return;
    m_cutting = true;
    QTextCursor cut(document());
    const int end = position + added;
    // With a limit of 10 and 8 characters present, pasting 5 at position 3 gives an excess of 3
    // and an end of 8, so positions 5 to 8 go and the old tail stays. The max keeps the cut from
    // reaching back into text before the insertion.
    cut.setPosition(std::max(position, end - excess));
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    m_cutting = false;
}

void AiInputEdit::keyPressEvent(QKeyEvent* event) {
    const bool mainEnter = event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier);
    // The keypad's key may arrive as Key_Enter or as Key_Return with the keypad modifier; both
    // count as the keypad here.
    const bool keypadEnter = event->key() == Qt::Key_Enter ||
                             (event->key() == Qt::Key_Return && (event->modifiers() & Qt::KeypadModifier));
    // Shift alone turns the main Enter into a line break; with Ctrl or Alt it still sends.
    if (mainEnter && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        Q_EMIT sendRequested();
        return;
    }
    if (mainEnter || keypadEnter) {
        // A plain line break, never the editor's soft line separator.
        textCursor().insertText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AiInputEdit::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void AiInputEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

// ---- message column ----------------------------------------------------------------

AiMsgColumn::AiMsgColumn(AiHelperController& controller, QWidget* parent)
    : QScrollArea(parent), m_controller(controller) {
    setObjectName(QStringLiteral("aiMsgColumn"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("aiMsgContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(12);
    // The stretch stays the last layout entry and pushes a short dialogue to the top. With the
    // items in front of it, an item's index in m_items is also its index in the layout.
    m_column->addStretch(1);
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    connect(&controller, &AiHelperController::messagesReset, this, &AiMsgColumn::reset);
    connect(&controller, &AiHelperController::messageInserted, this, &AiMsgColumn::insertAt);
    connect(&controller, &AiHelperController::messageRemoved, this, &AiMsgColumn::removeAt);
    // The signals report only later changes, so messages the controller already holds are loaded
    // here.
    reset();
}

void AiMsgColumn::reset() {
    // drop leaves m_items alone, which makes this loop valid; the list is cleared afterwards.
    for (QWidget* item : std::as_const(m_items)) drop(item);
    m_items.clear();
    for (int i = 0; i < m_controller.messages().size(); ++i) insertAt(i);
}

void AiMsgColumn::insertAt(int index) {
    const AiChatItem item = m_controller.messages().value(index);
    // An index equal to the size appends; a larger one is refused because it would leave a gap
    // between the list and the layout.
    if (!item || index < 0 || index > m_items.size()) return;
    QWidget* widget = AiMsgItemBuilder::build(item, m_controller, this, m_content);
    if (!widget) return;
    m_items.insert(index, widget);
    m_column->insertWidget(index, widget);
    widget->show();
}

void AiMsgColumn::removeAt(int index) {
    if (index < 0 || index >= m_items.size()) return;
    drop(m_items.takeAt(index));
}

// The removal may come from the item's own button (regenerate), so the
// widget goes once that handler has returned.
void AiMsgColumn::drop(QWidget* item) {
    // The item leaves the layout at once although its deletion is deferred, so an insertion that
    // follows immediately still finds matching indices.
    m_column->removeWidget(item);
    item->hide();
    item->deleteLater();
}
