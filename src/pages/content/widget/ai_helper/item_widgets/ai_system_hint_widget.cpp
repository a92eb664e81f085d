/*
 * Shows the greeting: a title, a text and a column of preset questions to tap. The rows share the
 * card's hoveredQuestion: entering a row writes its title there, the listening rows repaint, and a
 * row with that title turns green. A tap goes through ask, which reports it and posts the question
 * to the event loop. New questions come in through setHintList, which rebuilds the rows.
 */
#include "pages/content/widget/ai_helper/item_widgets/ai_system_hint_widget.h"

#include "ai_helper/ai_helper_config_util.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_bubble_parts.h"
#include "point/send_point_manager.h"
#include "utils/async.h"
#include "widget/build_text/build_text.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

using namespace AiBubbleParts;

namespace {
constexpr int kArrowSize = 14;
}

// ---- a question row -------------------------------------------------------------

AiHintRow::AiHintRow(const QString& title, Observable<std::optional<QString>>& hovered, std::function<void()> onTap,
                     QWidget* parent)
    : QFrame(parent), m_title(title.isNull() ? QStringLiteral("") : title), m_hovered(hovered),
      m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("aiHintRow"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#aiHintRow { background: %1; border-radius: 6px; }").arg(kNoteCardBackground.name()));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(6);
    m_label = plainLabel(m_title, ViewTheme::kDark, 13, this);
    m_label->setWordWrap(true);
    row->addWidget(m_label, 1);
    m_arrow = ImageWidget::showSvg(AiSystemHintWidget::kArrowIcon, ViewTheme::kGrey, kArrowSize, kArrowSize, {}, this);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    m_hovered.listen(this, [this](const std::optional<QString>&) { paintState(); });
    paintState();
}

// Titles are compared, not rows, so two questions with the same title turn green together.
QColor AiHintRow::color() const { return m_hovered.value() == m_title ? ViewTheme::kGreen : ViewTheme::kDark; }

void AiHintRow::paintState() {
    m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color().name()));
}

void AiHintRow::enterEvent(QEnterEvent*) { m_hovered.set(m_title); }

// Qt sends the leave to the old row before the enter to the new one, so this does not wipe out the
// title the new row sets.
void AiHintRow::leaveEvent(QEvent*) { m_hovered.set(std::nullopt); }

void AiHintRow::mouseReleaseEvent(QMouseEvent* event) {
    // The release has to be inside the row, so dragging off it calls the question back.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

// ---- the card -------------------------------------------------------------------

AiSystemHintWidget::AiSystemHintWidget(OnSend onSend, AiModelConfig config, QWidget* parent, bool refresh)
    : QWidget(parent), m_onSend(std::move(onSend)), m_config(std::move(config)) {
    setObjectName(QStringLiteral("AiSystemHintWidget"));
    initResources();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* box = bubbleFrame(kAnswerBackground, this);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(kPadding + 4, kPadding + 4, kPadding + 4, kPadding + 4);
    column->setSpacing(10);
    m_title = plainLabel(hintTitleTxt(), ViewTheme::kDark, 16, box, QFont::DemiBold);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_content = messageText(hintContentTxt(), box);
    column->addWidget(m_content);
    m_rowColumn = new QVBoxLayout;
    m_rowColumn->setSpacing(8);
    column->addLayout(m_rowColumn);
    rebuildRows();

    // Without a refresh the card stays with the questions of the config it was given.
    if (!refresh) return;
    // The questions may have changed on the server since they were stored.
    QPointer<AiSystemHintWidget> self(this);
    // The answer can arrive after the card has been deleted; the guard then drops it.
    AiHelperConfigUtil::instance().getAiHintConfig([self](const QList<AiHintConfig>& hints) {
        if (self) self->setHintList(hints);
    });
}

QString AiSystemHintWidget::hintTitleTxt() const { return m_config.name.isEmpty() ? kDefaultTitle : m_config.name; }

// Only an empty setting falls back to the default text; one of blanks is shown as it is.
QString AiSystemHintWidget::hintContentTxt() const {
    return m_config.characterSetting.isEmpty() ? kDefaultContent : m_config.characterSetting;
}

// A config without a list reads as one with no questions, and the card then has no rows.
QList<AiHintConfig> AiSystemHintWidget::dataList() const { return m_config.aiHintList.value_or(QList<AiHintConfig>{}); }

// Only the rows are renewed. The title and the text were read once in the constructor and stay.
void AiSystemHintWidget::setHintList(const QList<AiHintConfig>& hints) {
    m_config.aiHintList = hints;
    rebuildRows();
}

void AiSystemHintWidget::ask(const QString& title) {
    PointActionTypeSend::send(PointActionType::clickPresetQuestion);
    if (!m_onSend) return;
    // The pane's checks of its input box do not apply: sendMsg has its own.
    // Asking replaces the greeting in the list, and with it this card: not
    // under its own click.
    postToLoop(QCoreApplication::instance(), [send = m_onSend, title] { send(title, 0, {}); });
}

void AiSystemHintWidget::rebuildRows() {
    // The rows are deleted at once, so this must not run inside a row's own mouse handler.
    qDeleteAll(m_rows);
    m_rows.clear();
    // A deleted row under the pointer may never get its leave event; its title would stay set and
    // colour a new row of the same title.
    hoveredQuestion.set(std::nullopt);
    for (const AiHintConfig& hint : dataList()) {
        // The same null-to-empty step as in the row, so ask sends exactly the title the row
        // compares with the hovered one.
        const QString title = hint.title.isNull() ? QStringLiteral("") : hint.title;
        // The tap may hold the card itself, because the rows are its children and do not outlive
        // it.
        auto* row = new AiHintRow(title, hoveredQuestion, [this, title] { ask(title); }, this);
        m_rowColumn->addWidget(row);
        m_rows << row;
    }
}
