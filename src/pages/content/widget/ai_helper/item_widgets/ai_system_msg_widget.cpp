/*
 * Draws an assistant's answer as a bubble and keeps it in step with the answer while that is being
 * generated. The constructor decides once whether the bubble is live; a live one listens to the
 * answer's live text and to the stop event on the bus, and endLive drops both subscriptions
 * together. Whatever ends the answer stores the shown text in the message before redrawing,
 * because showText picks the stored message or the live text by the answer's progress. The action
 * buttons share one hovered value, and their taps come back through tapAction, which refuses them
 * while the controller is busy.
 */
#include "pages/content/widget/ai_helper/item_widgets/ai_system_msg_widget.h"

#include "constants/enum_text.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_related_notes_widget.h"
#include "platform/utils_system.h"
#include "point/send_point_manager.h"
#include "utils/toast_util.h"
#include "utils/utils.h"
#include "widget/build_text/build_text.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace AiBubbleParts;

namespace {
constexpr int kActionIconSize = 16;
constexpr int kWaitIconSize = 16;
const QString kWaitResource = QStringLiteral("ai-msg-wait");

// An empty optional equals neither value, so an answer without progress is not being asked.
// aiStreamEnd is left out too, which is what removes the waiting icon once the last piece is in.
bool isAsking(std::optional<AiInquiryType> progress) {
    return progress == AiInquiryType::aiInquiry || progress == AiInquiryType::aiReply;
}

// The live text as plain text, with the waiting icon inline at its end
// while the answer is generated.
std::shared_ptr<QTextDocument> streamDocument(const QString& text, bool withIcon) {
    ContentItem item;
    item.insert = text;
    std::shared_ptr<QTextDocument> doc = BuildTextDocument::build(QList<ContentItem>{item});
    if (!withIcon) return doc;
    const QPixmap icon = ImageWidget::svgPixmap(AiSystemMsgWidget::kWaitIcon, QSize(kWaitIconSize, kWaitIconSize),
                                                QColor(), 2.0);
    // A resource belongs to one document, and each redraw builds a new one, so the icon is
    // registered again every time. The image format finds it by this name.
    doc->addResource(QTextDocument::ImageResource, QUrl(kWaitResource), icon.toImage());
    QTextImageFormat image;
    image.setName(kWaitResource);
    // The size in the text is fixed here, whatever the pixel size of the rendered icon.
    image.setWidth(kWaitIconSize);
    image.setHeight(kWaitIconSize);
    image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    QTextCursor cursor(doc.get());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" "));
    cursor.insertImage(image);
    return doc;
}
}  // namespace

// ---- an action ------------------------------------------------------------------

AiActionButton::AiActionButton(AiSystemFunEnum action, const QString& icon, const QString& label,
                               Observable<std::optional<AiSystemFunEnum>>& hovered, std::function<void()> onTap,
                               QWidget* parent)
    : QWidget(parent), m_action(action), m_hovered(hovered), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    m_icon = ImageWidget::showSvg(icon, kActionGrey, kActionIconSize, kActionIconSize, {}, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    if (!label.isEmpty()) {
        m_label = plainLabel(label, kActionGrey, 12, this);
        row->addWidget(m_label, 0, Qt::AlignVCenter);
    }
    m_hovered.listen(this, [this](const std::optional<AiSystemFunEnum>&) { paintState(); });
    // The first colours are set directly; the listener above serves later changes of the hovered
    // value.
    paintState();
}

// The colour comes from the shared value, not from a flag of this button, so at most one action of
// a row is green. With copy hovered, the copy button gets kGreen and reset gets kActionGrey; an
// empty value matches no button.
QColor AiActionButton::color() const { return m_hovered.value() == m_action ? ViewTheme::kGreen : kActionGrey; }

void AiActionButton::paintState() {
    const QColor c = color();
    m_icon->setColor(c);
    if (m_label) m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name()));
}

void AiActionButton::enterEvent(QEnterEvent*) { m_hovered.set(m_action); }

// Clears the value only while it still names this button. If a neighbour's enter has already
// replaced it, the neighbour keeps its highlight.
void AiActionButton::leaveEvent(QEvent*) {
    if (m_hovered.value() == m_action) m_hovered.set(std::nullopt);
}

// The release must fall inside the button, so pressing and then dragging off before letting go
// does nothing.
void AiActionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

// ---- the answer -----------------------------------------------------------------

AiSystemMsgWidget::AiSystemMsgWidget(std::shared_ptr<AiMsgModel> answer, AiHelperController& controller,
                                     QScrollArea* list, QWidget* parent)
    : AiBubbleRow(parent), m_answer(std::move(answer)), m_controller(&controller), m_list(list) {
    setObjectName(QStringLiteral("AiSystemMsgWidget"));
    initResources();
    // Set for finished answers too, so liveText() can always dereference it. A bubble made at
    // aiStreamEnd is not live and shows this copy of the message.
    m_liveText = std::make_shared<Observable<QString>>(m_answer->message.isNull() ? QStringLiteral("")
                                                                                   : m_answer->message);
    recomputeGenerating();
    if (generating.value()) {
        m_live = true;
        // The controller appends the pieces to the answer's own live text.
        if (m_answer->liveText) m_liveText = m_answer->liveText;
        // The pointer must already be the answer's own observable here, since endLive unlistens
        // from whatever m_liveText holds.
        m_liveText->listen(this, [this](const QString&) { onLiveText(); });
        m_busToken = eventBus().on(AiHelperController::kSystemMsgTypeEvent, this,
                                   [this](const QVariant& value) { onSystemMsgType(value); });
    }
    // Comes last because the first showText reads generating and m_liveText.
    buildView();
}

// The answer can outlive the bubble and so can its live text, so the listener has to go.
// Destroying a live bubble neither stores the message nor tells the controller that the answer
// ended.
AiSystemMsgWidget::~AiSystemMsgWidget() { endLive(); }

// With an end of 1000, position 960 follows (40 away), 950 does not (50 is not less than 50), and
// 1000 itself does not.
bool AiSystemMsgWidget::followsStream(double pixels, double maxExtent) {
    return maxExtent - pixels < kFollowDistance && pixels != maxExtent;
}

void AiSystemMsgWidget::recomputeGenerating() { generating.set(isAsking(m_answer->progress)); }

// Any other progress, aiStreamEnd included, shows the live text instead.
bool AiSystemMsgWidget::showsStoredText() const {
    const std::optional<AiInquiryType> p = m_answer->progress;
    return !p || p == AiInquiryType::aiTypeStop || p == AiInquiryType::none;
}

QString AiSystemMsgWidget::shownText() const {
    if (showsStoredText()) return m_answer->message.isNull() ? QStringLiteral("") : m_answer->message;
    return m_liveText->value();
}

void AiSystemMsgWidget::buildView() {
    QFrame* frame = bubbleFrame(kAnswerBackground, this);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(10);
    const QList<ContentBean> notes = m_answer->aiMsgNoteList.value_or(QList<ContentBean>{});
    if (!notes.isEmpty()) {
        m_notes = new AiRelatedNotesWidget(notes, frame);
        column->addWidget(m_notes);
    }
    // Made empty; showText fills it below, once the column is complete.
    m_text = messageText(QString(), frame);
    column->addWidget(m_text);
    column->addWidget(buildActions(frame));
    showText();
    setBubble(frame, false);
}

QWidget* AiSystemMsgWidget::buildActions(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The helper may capture by reference because it is used only inside this function. The tap
    // handler outlives the call and therefore takes the action by value.
    const auto add = [&](AiSystemFunEnum action, const QString& icon, bool withLabel) {
        auto* button = new AiActionButton(action, icon, withLabel ? AiEnums::label(action) : QString(), hoverAction,
                                          [this, action] { tapAction(action); }, row);
        if (!withLabel) button->setToolTip(AiEnums::label(action));
        button->setObjectName(QStringLiteral("aiAction_") + enumValueName(action));
        layout->addWidget(button);
        m_actions << button;
    };
    add(AiSystemFunEnum::insert_note, QStringLiteral("assets/svg/ic_ai_insert_note.svg"), true);
    auto* divider = new QFrame(row);
    divider->setFixedSize(1, 12);
    divider->setStyleSheet(QStringLiteral("background: #E5E6EB;"));
    layout->addWidget(divider, 0, Qt::AlignVCenter);
    add(AiSystemFunEnum::copy, QStringLiteral("assets/svg/ic_ai_copy.svg"), false);
    add(AiSystemFunEnum::reset, QStringLiteral("assets/svg/ic_ai_reset.svg"), false);
    layout->addStretch(1);
    return row;
}

AiActionButton* AiSystemMsgWidget::actionButton(AiSystemFunEnum action) const {
    for (AiActionButton* b : m_actions)
        if (b->action() == action) return b;
    return nullptr;
}

// The live branch replaces the whole document for each piece, so no earlier icon has to be found
// and removed; with generating false the same branch gives the bare text.
void AiSystemMsgWidget::showText() {
    if (showsStoredText())
        setMessageText(m_text, shownText());
    else
        m_text->setDocument(streamDocument(m_liveText->value(), generating.value()));
}

// ---- streaming ------------------------------------------------------------------

void AiSystemMsgWidget::onLiveText() {
    // Runs before the text is replaced, so the choice rests on where the reader was before this
    // piece. At 970 of 1000 the list follows; measured after growth to 1060, the distance would be
    // 90 and it would not.
    followList();
    // The last piece is recognised by the answer's progress, so that has to be aiStreamEnd before
    // the live text changes.
    if (m_answer->progress == AiInquiryType::aiStreamEnd) return stopStream();
    showText();
}

// The last piece came: the answer is what is shown now.
void AiSystemMsgWidget::stopStream() {
    // The text is copied first, then stored, and the subscriptions are dropped before the
    // controller is told. Changes that stopShowTxt makes to the live text or announces on the bus
    // therefore no longer reach this bubble.
    const QString shown = m_liveText->value();
    m_answer->message = shown;
    recomputeGenerating();
    endLive();
    if (m_controller) m_controller->stopShowTxt(m_answer, shown);
    showText();
}

void AiSystemMsgWidget::onSystemMsgType(const QVariant& value) {
    // The event carries a type but not which answer it concerns, so this check is what keeps it
    // off an answer that has already ended.
    if (!m_live) return;
    // Reads the answer's progress, not the announced type, so the icon follows the answer itself.
    recomputeGenerating();
    const int type = value.toInt();
    if (type == int(AiInquiryType::aiTypeStop) || type == int(AiInquiryType::none)) {
        // The server is told where the answer was cut: the text shown.
        const QString shown = m_liveText->value();
        m_answer->message = shown;
        endLive();
        if (m_controller) m_controller->stopShowTxt(m_answer, shown);
    }
    // Runs for every type, as a change of progress alone can add or remove the waiting icon.
    showText();
}

// May be called repeatedly: the flag makes later calls do nothing. m_liveText is kept, because an
// answer at aiStreamEnd still shows its text from there.
void AiSystemMsgWidget::endLive() {
    if (!m_live) return;
    m_live = false;
    m_liveText->unlisten(this);
    if (m_busToken) eventBus().off(AiHelperController::kSystemMsgTypeEvent, *m_busToken);
    m_busToken.reset();
}

// While the list is near its end, it keeps the growing answer in view; a
// reader who scrolled further up is left where they are.
void AiSystemMsgWidget::followList() {
    if (!m_list) return;
    QScrollBar* bar = m_list->verticalScrollBar();
    if (!followsStream(bar->value(), bar->maximum())) return;
    // A piece that arrives during a scroll starts a new one from the current position, so two
    // animations never pull at the bar together.
    if (m_follow) m_follow->stop();  // deletes itself
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kFollowMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const int from = bar->value();
    QPointer<QScrollBar> guard(bar);
    // The end is read at every step: the grown text is laid out meanwhile.
    connect(animation, &QVariantAnimation::valueChanged, this, [guard, from](const QVariant& t) {
        // From 960 with an end of 1000, half way gives 980; if the end has meanwhile grown to
        // 1040, half way gives 1000. The last step lands on the end as it is then.
        if (guard) guard->setValue(from + qRound((guard->maximum() - from) * t.toDouble()));
    });
    m_follow = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AiSystemMsgWidget::tapAction(AiSystemFunEnum action) {
    if (!m_controller) return;
    // This is the controller's state, not this answer's, so one answer in progress blocks the
    // actions of finished bubbles as well, copying included.
    const AiInquiryType busy = m_controller->inquiryType.value();
    if (busy != AiInquiryType::aiTypeStop && busy != AiInquiryType::none)
        return ToastUtil::showWarning(AiHelperController::kBusyText);
    switch (action) {
    case AiSystemFunEnum::copy:
        PointActionTypeSend::send(PointActionType::aiClickCopy);
        Utils::copyTextToClipboard(shownText());
        return;
    case AiSystemFunEnum::reset: {
        PointActionTypeSend::send(PointActionType::clickReGenerate);
        // Regenerating removes this answer from the list, and with it this
        // bubble: not under its own click.
        QPointer<AiHelperController> controller = m_controller;
        // The posted call holds its own share of the answer and does not use this bubble, which
        // may be gone when it runs.
        std::shared_ptr<AiMsgModel> answer = m_answer;
        postToLoop(controller, [controller, answer] {
            if (controller) controller->resetMessage(answer);
        });
        return;
    }
    case AiSystemFunEnum::insert_note:
        PointActionTypeSend::send(PointActionType::clickSaveToNote);
        m_controller->insertNote(*m_answer);
        return;
    }
}
