/*
 * Shows the stored AI dialogues as rows in a panel over a dimmed pane, and takes a deletion from
 * the question to the updated list. The overlay queries the list once when built and then works on
 * its own copy. Rows share two observables owned by the overlay, one for the hovered row and one
 * for the hovered delete icon, and report clicks as signals. A deletion runs from the icon through
 * the confirm dialog to the injected deleter, and only its success removes the dialogue, closes
 * the dialog and rebuilds the rows.
 */
#include "pages/content/widget/ai_helper/ai_history_record_widget.h"

#include "ai_helper/ai_action_helper.h"
#include "pages/content/widget/ai_helper/history_delete_dialog_widget.h"
#include "platform/ui/window_buttons.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QColor kRowHover{0xF2, 0xF3, 0xF5};
const QColor kLine{0xEE, 0xEF, 0xF2};
const QColor kTrashGrey{0x99, 0x99, 0x99};
}  // namespace

// ---- a row --------------------------------------------------------------------------

AiHistoryRow::AiHistoryRow(const AiChatModel& dialogue, Observable<std::optional<qint64>>& hovered,
                           Observable<std::optional<qint64>>& hoveredDelete, QWidget* parent)
    : QWidget(parent), m_dialogue(dialogue), m_hovered(hovered), m_hoveredDelete(hoveredDelete) {
    setObjectName(QStringLiteral("aiHistoryRow"));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(6);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);  // a dialogue's title is the user's own question
    m_title->setFont(ViewTheme::font(14));
    // A label otherwise asks for at least the width of its text, which would keep the row from
    // shrinking with the pane.
    m_title->setMinimumWidth(1);
    column->addWidget(m_title);
    auto* line = new QHBoxLayout;
    m_time = new QLabel(m_dialogue.showTime(), this);
    m_time->setFont(ViewTheme::font(12));
    m_time->setStyleSheet(QStringLiteral("color: #999999;"));
    line->addWidget(m_time, 1);
    m_trash = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_trash_can.svg"), kTrashGrey, 16, 16,
                                   [this] { Q_EMIT deleteAsked(m_dialogue); }, this);
    m_trash->setToolTip(QStringLiteral("删除对话"));
    // Makes Qt send the HoverEnter and HoverLeave events that eventFilter waits for.
    m_trash->setAttribute(Qt::WA_Hover);
    m_trash->installEventFilter(this);
    line->addWidget(m_trash);
    column->addLayout(line);
    // Every row hears each change, so the row that loses the pointer repaints as well as the one
    // that gains it.
    m_hovered.listen(this, [this](const std::optional<qint64>&) { update(); });
    m_hoveredDelete.listen(this, [this](const std::optional<qint64>& id) {
        // An empty optional equals no id, so clearing the flag turns the icon grey again.
        m_trash->setColor(id == rowId() ? ViewTheme::kGreen : kTrashGrey);
    });
}

QString AiHistoryRow::titleText() const { return m_dialogue.title; }

void AiHistoryRow::paintEvent(QPaintEvent*) {
    if (m_hovered.value() == rowId()) QPainter(this).fillRect(rect(), kRowHover);
}

void AiHistoryRow::enterEvent(QEnterEvent*) { m_hovered.set(rowId()); }

void AiHistoryRow::leaveEvent(QEvent*) {
    // The flag is cleared only while it still names this row; if another row has already claimed
    // it, that newer id stays.
    if (m_hovered.value() == rowId()) m_hovered.set(std::nullopt);
}

void AiHistoryRow::mouseReleaseEvent(QMouseEvent* event) {
    // The delete icon accepts its own clicks, so they never open the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT selected(m_dialogue);
}

void AiHistoryRow::resizeEvent(QResizeEvent*) {
    // Line breaks in a question become spaces, since the label would otherwise grow to several
    // lines.
    const QString oneLine = QString(m_dialogue.title).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The title is first set here because shortening needs the real width. The 32 is the layout's
    // left and right margin of 16 each, so a row 300 px wide leaves 268 px for the text, and a
    // very narrow one is held at 0.
    m_title->setText(m_title->fontMetrics().elidedText(oneLine, Qt::ElideRight, std::max(0, width() - 32)));
}

bool AiHistoryRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_trash) {
        if (event->type() == QEvent::HoverEnter) m_hoveredDelete.set(rowId());
        if (event->type() == QEvent::HoverLeave && m_hoveredDelete.value() == rowId())
            m_hoveredDelete.set(std::nullopt);
    }
    // The event is only observed and passed on, so the icon still handles its own hovering and
    // clicks.
    return QWidget::eventFilter(watched, event);
}

// ---- the overlay ------------------------------------------------------------------------

AiHistoryRecordWidget::AiHistoryRecordWidget(std::function<void()> onClose,
                                             std::function<void(const AiChatModel&)> onDeleted,
                                             std::function<void(const AiChatModel&)> onSelected, Deleter deleter,
                                             QWidget* parent)
    : QWidget(parent), m_onClose(std::move(onClose)), m_onDeleted(std::move(onDeleted)),
      m_onSelected(std::move(onSelected)), m_deleter(std::move(deleter)) {
    setObjectName(QStringLiteral("AiHistoryRecordWidget"));
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("aiHistoryPanel"));
    // Presses the panel's children leave unhandled, such as one on a row, stop here. Without this
    // they would reach the overlay's mousePressEvent, which closes the history.
    m_panel->setAttribute(Qt::WA_NoMousePropagation);
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral(
        "QWidget#aiHistoryPanel { background: white; border-top-left-radius: 10px; border-top-right-radius: 10px; }"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 16, 8);
    m_title = new QLabel(m_panel);
    m_title->setObjectName(QStringLiteral("aiHistoryTitle"));
    m_title->setFont(ViewTheme::font(15, QFont::Bold));
    head->addWidget(m_title, 1);
    m_close = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_closeWindow.svg"), QColor(), 14, 14,
                                   [this] {
                                       if (m_onClose) m_onClose();
                                   },
                                   m_panel);
    m_close->setCursor(Qt::PointingHandCursor);
    head->addWidget(m_close);
    column->addLayout(head);
    auto* scroll = new QScrollArea(m_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // This stretch stays the last entry of the list: rows are inserted before it, and a short list
    // gathers at the top.
    m_list->addStretch(1);
    scroll->setWidget(content);
    // The panel's white shows through the list.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // Loading comes last because it fills m_list and sets the text of m_title, which must both
    // exist by then.
    loadData();
}

AiHistoryRecordWidget::~AiHistoryRecordWidget() = default;

void AiHistoryRecordWidget::loadData() {
    // The rows appear in the order in which the query returns the dialogues.
    m_dialogues = AiActionHelper::instance().queryDialogueList();
    rebuildRows();
}

void AiHistoryRecordWidget::rebuildRows() {
    for (AiHistoryRow* row : std::as_const(m_rows)) row->deleteLater();
    m_rows.clear();
    while (m_list->count() > 1) delete m_list->takeAt(0);
    QWidget* content = m_list->parentWidget();
    for (const AiChatModel& dialogue : std::as_const(m_dialogues)) {
        auto* row = new AiHistoryRow(dialogue, m_hovered, m_hoveredDelete, content);
        connect(row, &AiHistoryRow::selected, this, [this](const AiChatModel& d) {
            if (m_onSelected) m_onSelected(d);
        });
        connect(row, &AiHistoryRow::deleteAsked, this, &AiHistoryRecordWidget::askDelete);
        // A separator goes before each row except the first, so three dialogues get two lines.
        if (!m_rows.isEmpty()) {
            auto* line = new QFrame(content);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(kLine.name()));
            m_list->insertWidget(m_list->count() - 1, line);
        }
        // count() - 1 is the place just before the stretch, so rows follow the order of
        // m_dialogues.
        m_list->insertWidget(m_list->count() - 1, row);
        m_rows << row;
    }
    updateTitle();
}

QString AiHistoryRecordWidget::titleText() const { return m_title->text(); }

void AiHistoryRecordWidget::updateTitle() {
    // An empty list shows the bare title; three dialogues show it followed by （3）.
    m_title->setText(m_dialogues.isEmpty() ? kTitle
                                           : kTitle + QStringLiteral("（") + QString::number(m_dialogues.size()) +
                                                 QStringLiteral("）"));
}

void AiHistoryRecordWidget::askDelete(const AiChatModel& dialogue) {
    // One question at a time: while a dialog is up, further requests are dropped and m_awaiting
    // keeps its dialogue.
    if (m_confirm) return;
    m_awaiting = dialogue;
    m_confirm = new HistoryDeleteDialogWidget([this] { cancelDelete(); },
                                              [this](const AiChatModel& d) { submitDeleteItem(d); }, dialogue, this);
    // The dialog covers the whole overlay, and resizeEvent keeps it that way.
    m_confirm->setGeometry(rect());
    m_confirm->show();
    m_confirm->raise();
}

void AiHistoryRecordWidget::cancelDelete() {
    // Also called after a successful deletion, so both outcomes clear the waiting dialogue and
    // close the dialog here.
    m_awaiting.reset();
    if (m_confirm) {
        // Runs from the dialog's own click.
        m_confirm->hide();
        m_confirm->deleteLater();
        // Cleared by hand because the QPointer empties only once the deferred deletion has run;
        // until then askDelete would refuse a new question.
        m_confirm = nullptr;
    }
}

void AiHistoryRecordWidget::submitDeleteItem(const AiChatModel& dialogue) {
    // A second confirmation while a deletion is running is dropped, so the deleter is not started
    // twice.
    if (m_deleting || !m_deleter) return;
    m_deleting = true;
    QPointer<AiHistoryRecordWidget> self(this);
    // The answer may arrive after the history was closed, hence the guarded pointer. The dialogue
    // is captured by value because the reference belongs to the caller and may be gone by then.
    m_deleter(dialogue, [self, dialogue](bool deleted) {
        if (!self) return;
        // Reset on failure too, so that the open dialog can be confirmed again.
        self->m_deleting = false;
        // A failure was shown by the deleter; the question stays open.
        if (deleted) self->delDBUpPage(dialogue);
    });
}

// The argument must not refer to an element of m_dialogues, because removeIf moves elements while
// comparing against it; submitDeleteItem passes its own copy.
void AiHistoryRecordWidget::delDBUpPage(const AiChatModel& dialogue) {
    QPointer<AiHistoryRecordWidget> self(this);
    if (m_onDeleted) m_onDeleted(dialogue);
    // The callback may close the history and destroy this widget, so it is checked before any
    // member is used.
    if (!self) return;
    cancelDelete();
    m_dialogues.removeIf([&](const AiChatModel& d) { return d.uniqueId == dialogue.uniqueId; });
    // The rows are rebuilt from the list in memory without a new query, which also brings the
    // count in the title up to date.
    rebuildRows();
}

// The window's caption buttons stand over the pane's top: the dim leaves
// their place clear, so they read as usual and not as disabled.
void AiHistoryRecordWidget::paintEvent(QPaintEvent*) {
    QRegion dim(rect());
    QWidget* top = window();
    if (const auto* caption = top->findChild<WindowButtons*>(); caption && caption->isVisible())
        dim -= QRect(mapFrom(top, caption->mapTo(top, QPoint(0, 0))), caption->size());
    // The fill is black at about half opacity; the clip region cuts out the caption's rectangle,
    // which was mapped through the window into the overlay's coordinates.
    QPainter p(this);
    p.setClipRegion(dim);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

void AiHistoryRecordWidget::mousePressEvent(QMouseEvent* event) {
    // Presses of any button end here and do not reach the pane below; only the left one closes.
    event->accept();
    if (event->button() == Qt::LeftButton && m_onClose) m_onClose();
}

void AiHistoryRecordWidget::resizeEvent(QResizeEvent*) {
    // The panel reaches from 77 px down to the bottom edge: a height of 600 gives it 523, and
    // anything under 77 gives it 0 instead of a negative height.
    m_panel->setGeometry(0, kPanelTop, width(), std::max(0, height() - kPanelTop));
    if (m_confirm) m_confirm->setGeometry(rect());
}
