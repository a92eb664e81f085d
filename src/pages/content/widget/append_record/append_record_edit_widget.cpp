/*
 * Assembles the editor for a new follow-up record from a text editor, a picture strip and a row of
 * buttons inside a painted frame, around a controller it registers itself. The buttons act through
 * m_state or the controller. The `sent` of m_state and the `ending` of the controller are passed
 * on as this widget's own signals, and the dialog closes on either. The constructor's steps build
 * on one another, and the destructor takes back the registration and the listening on the page's
 * pictures.
 */
#include "pages/content/widget/append_record/append_record_edit_widget.h"

#include "pages/content/widget/append_record/append_record_edit_controller.h"
#include "pages/content/widget/content_bottom/composer_strip.h"
#include "pages/content/widget/content_bottom/content_bottom.h"
#include "pages/content/widget/content_bottom/content_bottom_state.h"
#include "pages/content/widget/content_bottom/send_button.h"
#include "pages/content/widget/content_controller.h"
#include "point/log_point.h"
#include "utils/service_registry.h"
#include "widget/emoji/emoji_helper.h"
#include "widget/image_widget.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/quill_screen/my_quill_editor.h"
#include "widget/quill_screen/my_quill_toolbar.h"
#include "widget/tooltip/extended_tool_tip.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
const QColor kDivider(0xE5, 0xE6, 0xEB);
constexpr qreal kCorner = 8;

// A blank ends a tag token and keeps its mark, a line break is typed text,
// and with no token open only "#" does anything; a picked tag is plain text.
ContentBottomState::Options followUpEditor() {
    using Rules = TypedCharacterHandler::Rules;
    ContentBottomState::Options options;
    options.keepsDraft = false;
    options.rules = Rules{.atBlankEndsTagOnly = true,
                          .blank = TypedCharacterHandler::BlankRule::resetsOnly,
                          .emptyTagTokenHides = false,
                          .repair = TypedCharacterHandler::RepairRule::none,
                          .tagPickMarks = false};
    options.pastesWithTags = false;
    options.reportsEmoji = false;
    return options;
}

QWidget* divider(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background: %1;").arg(kDivider.name()));
    bar->setFixedSize(1, 16);
    return bar;
}
}  // namespace

AppendRecordEditWidget::AppendRecordEditWidget(const ContentBean& parentNote, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppendRecordEditWidget"));
    setFixedHeight(kHeight);
    // The service registry owns the controller, not this widget, so the destructor has to remove
    // it there. It comes first because m_state is built on it, and the text editor and toolbar in
    // turn use the controller of m_state.
    m_controller = AppendRecordEditController::registerInstance(parentNote);
    m_state = new ContentBottomState(m_controller, this, followUpEditor());
    auto* column = new QVBoxLayout(this);
    // The margin of 1 at the sides and bottom keeps the children off the border line that
    // paintEvent draws.
    column->setContentsMargins(1, 6, 1, 1);
    column->setSpacing(0);
    m_editor = new MyQuillEditor(m_state->controller(), true, this);
    m_editor->setObjectName(QStringLiteral("AppendRecordEdit_editorKey"));
    m_editor->setPlaceholderText(kPlaceholder);
    auto* editorRow = new QHBoxLayout;
    editorRow->setContentsMargins(8, 0, 8, 0);
    editorRow->addWidget(m_editor);
    column->addLayout(editorRow, 1);
    m_state->attachEditor(m_editor);
    m_strip = new ComposerStrip([this](int index) { m_state->removeStripEntry(index); }, this);
    column->addWidget(m_strip);
    // Built after m_editor, which the toolbar in this row is given.
    column->addWidget(buildRow());
    connect(m_state, &ContentBottomState::sent, this, &AppendRecordEditWidget::sent);
    connect(m_controller, &AppendRecordEditController::ending, this, &AppendRecordEditWidget::controllerEnded);
    // Last, because it fills m_strip and connects to m_editor.
    followStrip();
}

AppendRecordEditWidget::~AppendRecordEditWidget() {
    // The removal below is this editor's own: it closes no dialog.
    if (m_controller) disconnect(m_controller, &AppendRecordEditController::ending, this, nullptr);
    // The page's picture list can outlive this widget, and the listener added in followStrip
    // captures `this`, so it must be taken off here. The page is reached through the controller,
    // hence before the removal below.
    if (ContentController* page = m_controller ? m_controller->mainVM() : nullptr) page->pickedImages.unlisten(this);
    // Only the controller this editor registered; a newer dialog's stays.
    if (m_controller && ServiceRegistry::find<AppendRecordEditController>() == m_controller)
        ServiceRegistry::remove<AppendRecordEditController>();
}

// Each button is also kept in m_buttons, where button() finds it by its tooltip.
QWidget* AppendRecordEditWidget::itemBuid(const QString& icon, const QString& tooltip, std::function<void()> onTap) {
    m_buttons << ContentBottom::toolButton(icon, tooltip, std::move(onTap), kIcon, this);
    return m_buttons.last();
}

// The text must match exactly, including the blank at the end of "选择标签 ". The first match wins,
// and an unknown text gives nullptr.
QWidget* AppendRecordEditWidget::button(const QString& tooltip) const {
    const auto found = std::find_if(m_buttons.begin(), m_buttons.end(),
                                    [&](const QWidget* item) { return item->toolTip() == tooltip; });
    return found == m_buttons.end() ? nullptr : *found;
}

QWidget* AppendRecordEditWidget::buildRow() {
    auto* row = new QWidget(this);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(12, 4, 12, 8);
    box->setSpacing(10);
    box->addWidget(itemBuid(QStringLiteral("assets/svg/ic_tag.svg"), QStringLiteral("选择标签 "), [this] {
        LogPoint::logBurialPoint(kLogPoint);
        m_state->insertMarker(QLatin1Char('#'));
    }));
    box->addWidget(itemBuid(QStringLiteral("assets/svg/ic_related.svg"), QStringLiteral("引用笔记"),
                            [this] { m_state->insertMarker(QLatin1Char('@')); }));
    box->addWidget(divider(row));
    box->addWidget(itemBuid(QStringLiteral("assets/svg/ic_emoji.svg"), QStringLiteral("表情"), [this] { openEmoji(); }));
    box->addWidget(itemBuid(QStringLiteral("assets/svg/ic_album.svg"), QStringLiteral("添加图片"), [this] {
        // Checked at the tap, since the controller can be removed at sign-out while this button
        // still exists.
        if (m_controller) m_controller->selectPicAndVideo(this);
    }));
    box->addWidget(divider(row));
    m_toolbar = new MyQuillToolbar(m_state->controller(), m_editor, 28, 28, row);
    // The stretch of 1 gives the toolbar the spare width, which pushes the send button to the
    // right end.
    box->addWidget(m_toolbar, 1);
    // The tap itself closes nothing: the dialog waits for the `sent` signal of m_state.
    m_send = new SendButton([this] { m_state->sendData(); }, nullptr, false);
    box->addWidget(new ExtendedToolTip(m_send, [] { return SelfTooltip::labelCard(SendButton::tooltipText()); }, row));
    return row;
}

void AppendRecordEditWidget::openEmoji() {
    LogPoint::logBurialPoint(kLogPoint);
    m_editor->setFocus();
    // The emoji helper is shared and may call back after this editor has closed, so the callback
    // holds the state weakly and then drops the emoji.
    QPointer<ContentBottomState> state = m_state;
    // The button is looked up by its tooltip, so this text has to change together with the one in
    // buildRow.
    EmojiHelper::instance().showEmojiToast(button(QStringLiteral("表情")), [state](const QString& emoji) {
        if (state) state->insertEmoji(emoji);
    });
}

// The strip is the page's, shared with the composer: pictures chosen here
// and not sent are still there when the dialog has closed.
void AppendRecordEditWidget::followStrip() {
    if (!m_controller) return;
    // With m_editor as the context, the connection ends when the editor goes, even if the
    // controller lives on.
    connect(m_controller, &ContentBottomController::focusRequested, m_editor, [this] { m_editor->setFocus(); });
    ContentController* page = m_controller->mainVM();
    if (!page) return;
    page->pickedImages.listen(this, [this](const QStringList& paths) { m_strip->setPaths(paths); });
    // Pictures picked before this editor opened are shown at once instead of at the next change of
    // the list.
    m_strip->setPaths(page->pickedImages.value());
}

void AppendRecordEditWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The inset of half a pixel centres the 1-pixel pen inside the edge: at a width of 468 the
    // frame runs from 0.5 to 467.5, so the line covers 0 to 1 and 467 to 468 and is not cut off.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
    p.fillPath(frame, Qt::white);
    p.setPen(QPen(ViewTheme::kGreen, 1));
    p.drawPath(frame);
}
