/*
 * Builds and runs the one shared AI chat pane, placed either beside the notes or inside a sheet.
 * instance() makes the pane or restarts the living one, and start() registers the controller
 * before building the title bar, message list and input area, because these take the controller or
 * its fields. User actions call into the controller, and its signal and observables lead back to
 * the methods that update the view. A value in m_buildWidth means the side place with a fixed
 * width, an empty one means the sheet. disposeInstance() ends the pane first and the controller
 * after it.
 */
#include "pages/content/widget/ai_helper/ai_helper_content_widget.h"

#include "ai_helper/ai_helper_controller.h"
#include "config/global.h"
#include "connectivity/connectivity_manager.h"
#include "pages/content/widget/ai_helper/ai_helper_content_widget_parts.h"
#include "pages/content/widget/ai_helper/ai_history_record_widget.h"
#include "pages/content/widget/ai_helper/ai_note_saver_adapter.h"
#include "pages/content/widget/ai_helper/ai_pane_width.h"
#include "platform/ui/window_buttons.h"
#include "point/send_point_manager.h"
#include "utils/app_storage_util.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>
#include <utility>

// The pane's icons live in their own resource file.
static void initAiPaneResources() { Q_INIT_RESOURCE(ai_pane); }

namespace {
// A QPointer turns null when the pane is destroyed along with its parent, so the next instance()
// builds a new one instead of using a dead pointer.
QPointer<AiHelperContentWidget> s_pane;
// A pane was made since the last disposal: signing out ends the chat even
// when the pane itself has already left the window.
bool s_made = false;

const QColor kPaneGround{0xF4, 0xF5, 0xF7};
constexpr int kTitleHeight = 52;
constexpr int kInputMargin = 12;
constexpr int kSendSize = 28;

// Works on its own copy of the text, so the caller's string keeps its spaces. Text made only of
// spaces, tabs or line breaks comes out empty.
QString withoutBlanks(QString text) {
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}
}  // namespace

// ---- the shared pane ----------------------------------------------------------------

AiHelperContentWidget* AiHelperContentWidget::instance(std::function<void()> callback, bool isDialog) {
    // A new pane has no parent, so the caller has to put it into a window. A living pane keeps its
    // widgets and may still sit in its previous parent until the caller moves it.
    if (!s_pane) {
        s_pane = new AiHelperContentWidget(std::move(callback), isDialog);
        s_made = true;
    } else {
        s_pane->restart(std::move(callback), isDialog);
    }
    return s_pane;
}

// Creates nothing: the result is null while no pane is alive.
AiHelperContentWidget* AiHelperContentWidget::current() { return s_pane; }

void AiHelperContentWidget::disposeInstance() {
    if (!s_made) return;
    // Cleared before the teardown, so another call returns early until instance() makes a pane
    // again. Deleting a null s_pane below is harmless, and the controller is still ended in that
    // case.
    s_made = false;
    // The pane goes first: its buttons bind to the controller's flags.
    delete s_pane.data();
    if (ServiceRegistry::isRegistered<AiHelperController>())
        if (AiHelperController* controller = ServiceRegistry::find<AiHelperController>())
            controller->disposeResources();
}

AiHelperContentWidget::AiHelperContentWidget(std::function<void()> callback, bool isDialog)
    : QWidget(nullptr), m_callback(std::move(callback)), m_isDialog(isDialog) {
    setObjectName(QStringLiteral("AiHelperContentWidget"));
    // The static initialiser registers the resources once, at the first pane; later panes skip it.
    static const bool resources = (initAiPaneResources(), true);
    Q_UNUSED(resources);
    start();
}

AiHelperContentWidget::~AiHelperContentWidget() = default;

void AiHelperContentWidget::start() {
    ContentListNoteSaver::install();
    // The controller keeps the callback below and may call it after the pane has gone; the guarded
    // pointer turns such a call into nothing.
    QPointer<AiHelperContentWidget> self(this);
    m_controller = AiHelperController::registerInstance(
        [self] {
            if (self) self->locationBottomCall();
        },
        m_callback);
    Q_ASSERT(m_controller);
    // A controller ended elsewhere takes its view with it.
    connect(m_controller.data(), &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    m_controller->setWidth();
    m_controller->limitText.set(QStringLiteral(""));
    // Left empty in a sheet, where the pane stretches with its parent; beside the notes it takes
    // the width that setWidth() has just prepared in the controller.
    m_buildWidth = m_isDialog ? std::nullopt : std::optional<double>(m_controller->width());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_handle = new AiResizeHandle(this);
    connect(m_handle, &AiResizeHandle::dragged, this, &AiHelperContentWidget::onDragged);
    connect(m_handle, &AiResizeHandle::dragEnded, this, &AiHelperContentWidget::onDragEnded);
    row->addWidget(m_handle);

    m_main = new QWidget(this);
    m_main->setObjectName(QStringLiteral("aiMainBox"));
    // A plain child widget does not paint its palette's window colour unless this is on, so the
    // ground set below would not show.
    m_main->setAutoFillBackground(true);
    QPalette ground = m_main->palette();
    ground.setColor(QPalette::Window, kPaneGround);
    m_main->setPalette(ground);
    // The filter lets the history overlay follow the size of this box, since the overlay lies
    // outside the layout.
    m_main->installEventFilter(this);
    auto* column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleBar(m_main));
    column->addWidget(buildListArea(m_main), 1);
    column->addWidget(buildInputArea(m_main));
    row->addWidget(m_main, 1);

    // Needs m_column, so it comes after buildListArea(). One animation object is reused for every
    // scroll, which lets locationBottomCall() stop a run that is still going.
    m_scroll = new QPropertyAnimation(m_column->verticalScrollBar(), "value", this);
    m_scroll->setDuration(kScrollMs);
    m_scroll->setEasingCurve(QEasingCurve::OutQuad);

    connect(m_controller, &AiHelperController::refreshRequested, this, &AiHelperContentWidget::refresh);
    m_controller->inquiryType.listen(this, [this](const AiInquiryType&) { refresh(); });
    m_controller->historyShow.listen(this, [this](const bool& show) { showHistory(show); });
    m_controller->limitText.listen(this, [this](const QString&) { placeCounter(); });
    m_controller->inputHover.listen(this, [this](const bool&) { updateInputBorder(); });
    // The listeners above report later changes; these three calls bring the fresh widgets in line
    // with the state the controller holds now.
    applyPlace();
    refresh();
    showHistory(m_controller->historyShow.value());
}

void AiHelperContentWidget::restart(std::function<void()> callback, bool isDialog) {
    m_callback = std::move(callback);
    m_isDialog = isDialog;
    // Without a controller only the two stored values change, since everything below reads from it
    // or writes to it.
    if (!m_controller) return;
    m_controller->setWidth();
    m_buildWidth = m_isDialog ? std::nullopt : std::optional<double>(m_controller->width());
    // Drops an unsent draft, and the counter's text with it, so a reused pane opens with an empty
    // input.
    m_input->clear();
    m_controller->limitText.set(QStringLiteral(""));
    applyPlace();
}

// ---- building -------------------------------------------------------------------------

QWidget* AiHelperContentWidget::buildTitleBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("aiTitleBar"));
    bar->setFixedHeight(kTitleHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    // The button only emits a signal: the pane does not know its host, and whoever placed it
    // decides how to close.
    m_back = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_back.svg"), QColor(0x33, 0x33, 0x33), 20, 20,
                                  [this] { Q_EMIT closeSheetRequested(); }, bar);
    m_back->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_back);
    m_title = new QLabel(kTitle, bar);
    m_title->setObjectName(QStringLiteral("aiTitle"));
    m_title->setFont(ViewTheme::font(16, QFont::Bold));
    m_title->installEventFilter(this);
    row->addWidget(m_title);
    row->addStretch(1);
    AiHelperController* c = m_controller;
    m_newChat = new AiPaneButton(AiPaneButton::Look::outlined, QStringLiteral("assets/svg/ic_ai_new_chat.svg"),
                                 QStringLiteral("新问答"), &c->newChatHover,
                                 [this] {
                                     PointActionTypeSend::send(PointActionType::clickNewChat);
                                     if (m_controller) m_controller->newAIChat();
                                 },
                                 bar);
    m_newChat->setToolTip(QStringLiteral("开启新的问答"));
    row->addWidget(m_newChat);
    m_history = new AiPaneButton(AiPaneButton::Look::icon, QStringLiteral("assets/svg/ic_ai_history_btn.svg"),
                                 QString(), nullptr,
                                 [this] {
                                     PointActionTypeSend::send(PointActionType::clickChatHistory);
                                     if (m_controller) m_controller->openHistoryDialog();
                                 },
                                 bar);
    m_history->setToolTip(QStringLiteral("历史问答"));
    row->addWidget(m_history);
    return bar;
}

QWidget* AiHelperContentWidget::buildListArea(QWidget* parent) {
    m_listArea = new QWidget(parent);
    m_listArea->setObjectName(QStringLiteral("aiListArea"));
    auto* fill = new QVBoxLayout(m_listArea);
    fill->setContentsMargins(0, 0, 0, 0);
    m_column = new AiMsgColumn(*m_controller, m_listArea);
    fill->addWidget(m_column);
    // Kept out of the layout so that it floats over the messages without taking room from them.
    // placeStopButton() sets its position, and refresh() shows it only while an answer is awaited.
    m_stop = new AiPaneButton(AiPaneButton::Look::pill, QStringLiteral("assets/svg/ic_ai_stop_btn.svg"),
                              QStringLiteral("停止生成"), &m_controller->stopHover,
                              [this] {
                                  PointActionTypeSend::send(PointActionType::clickStopGenerate);
                                  if (m_controller) m_controller->stopAIMsg(AiHelperController::kStopText);
                              },
                              m_listArea);
    // Installed after m_stop exists, because the resize handler moves that button.
    m_listArea->installEventFilter(this);
    return m_listArea;
}

QWidget* AiHelperContentWidget::buildInputArea(QWidget* parent) {
    auto* outer = new QWidget(parent);
    auto* pad = new QVBoxLayout(outer);
    pad->setContentsMargins(kInputMargin, 4, kInputMargin, kInputMargin);
    m_inputArea = new QFrame(outer);
    m_inputArea->setObjectName(QStringLiteral("aiInputArea"));
    // The padding above takes 4 at the top and 12 at the bottom; with them the whole area comes to
    // exactly kInputMaxHeight.
    m_inputArea->setFixedHeight(kInputMaxHeight - 4 - kInputMargin);
    // Makes Qt deliver the HoverEnter and HoverLeave events that eventFilter() turns into
    // inputHover.
    m_inputArea->setAttribute(Qt::WA_Hover);
    m_inputArea->installEventFilter(this);
    pad->addWidget(m_inputArea);
    m_input = new AiInputEdit(m_controller->inputLimit(), m_inputArea);
    m_input->setFont(ViewTheme::font(14));
    connect(m_input, &AiInputEdit::sendRequested, this, &AiHelperContentWidget::sendMsgTap);
    connect(m_input, &QPlainTextEdit::textChanged, this, &AiHelperContentWidget::onTextChanged);
    // Focus is held in a field of the pane while hover lives in the controller;
    // updateInputBorder() joins the two.
    connect(m_input, &AiInputEdit::focusChanged, this, [this](bool focused) {
        m_inputFocused = focused;
        if (focused) PointActionTypeSend::send(PointActionType::aiTextFiledFocus);
        updateInputBorder();
    });
    // Counter, send button and input are placed by hand in placeCounter(), as the space for the
    // other two depends on whether the counter shows.
    m_counter = new QLabel(m_inputArea);
    m_counter->setObjectName(QStringLiteral("aiCounter"));
    m_counter->setFont(ViewTheme::font(12, QFont::Normal, true));
    m_counter->setStyleSheet(QStringLiteral("color: %1;").arg(ViewTheme::kRed.name()));
    m_counter->hide();
    m_send = new AiPaneButton(AiPaneButton::Look::send, QStringLiteral("assets/svg/ic_ai_send_btn.svg"), QString(),
                              &m_controller->sendHover, [this] { sendMsgTap(); }, m_inputArea);
    updateInputBorder();
    return outer;
}

// ---- place and width -------------------------------------------------------------------

void AiHelperContentWidget::applyPlace() {
    m_handle->setVisible(!m_isDialog);
    m_back->setVisible(m_isDialog);
    m_title->setCursor(m_isDialog ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Beside the notes the pane reaches the window's top-right corner, where
    // the shell's caption buttons float: the title row starts below them.
    if (auto* bar = findChild<QWidget*>(QStringLiteral("aiTitleBar"))) {
        const int top = m_isDialog ? 0 : WindowButtons::kButtonSize.height();
        bar->setFixedHeight(kTitleHeight + top);
        bar->layout()->setContentsMargins(12, top, 12, 0);
    }
    applyWidth();
}

void AiHelperContentWidget::applyWidth() {
    if (m_buildWidth) {
        // The inner box gets the bare width and the pane adds the handle: with a width of 400.7
        // the box is 400 and the pane 400 plus AiResizeHandle::kWidth.
        m_main->setFixedWidth(int(*m_buildWidth));
        setFixedWidth(sideWidth());
    } else {
        // setFixedWidth() sets both minimum and maximum, so both must be released here; otherwise
        // a pane that was beside the notes would keep its old width in the sheet.
        m_main->setMinimumWidth(0);
        m_main->setMaximumWidth(QWIDGETSIZE_MAX);
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    Q_EMIT sideWidthChanged(sideWidth());
}

int AiHelperContentWidget::sideWidth() const {
    // In a sheet, where no width is held, the result falls back to the handle plus
    // AiPaneWidth::kMin.
    return AiResizeHandle::kWidth + int(m_buildWidth.value_or(AiPaneWidth::kMin));
}

void AiHelperContentWidget::onDragged(double dx) {
    // Each step starts from the width the last one left, so dx is the movement since then and not
    // since the press. A drag that is still running when the pane moves to a sheet is ignored.
    if (!m_buildWidth) return;
    m_buildWidth = AiPaneWidth::dragged(*m_buildWidth, dx, Global::windowSize.width());
    applyWidth();
}

void AiHelperContentWidget::onDragEnded() {
    if (!m_buildWidth) return;
    // Stored once at the end of the drag rather than at each step. A failed write is only logged,
    // and the pane keeps its width.
    if (!AppStorageUtil::put(kWidthKey, *m_buildWidth)) LogUtils::e(QStringLiteral("AI 面板宽度存储失败"));
}

// ---- state ------------------------------------------------------------------------------

void AiHelperContentWidget::refresh() {
    if (!m_controller) return;
    m_stop->setVisible(m_controller->inquiryAwait());
    placeStopButton();
}

void AiHelperContentWidget::showHistory(bool show) {
    if (!show) {
        if (m_overlay) {
            // The overlay may be closing from inside its own click handler.
            m_overlay->hide();
            m_overlay->deleteLater();
            // Cleared at once, although the deletion comes later, so that the history can be
            // opened again in the meantime with a new overlay.
            m_overlay = nullptr;
        }
        return;
    }
    // A repeated request to show keeps the overlay that is already open.
    if (m_overlay || !m_controller) return;
    // The callbacks hold a guarded pointer to the controller and not the pane, so a late click or
    // reply does nothing once the controller has gone.
    QPointer<AiHelperController> c = m_controller;
    m_overlay = new AiHistoryRecordWidget(
        [c] {
            if (c) c->closeHistoryDialog();
        },
        // deleteHistoryChat has already moved on from a deleted current dialogue.
        {},
        [c](const AiChatModel& dialogue) {
            if (c) c->selectHistoryChat(dialogue);
        },
        [c](const AiChatModel& dialogue, Completion<bool> done) {
            if (c) c->deleteHistoryChat(dialogue, std::move(done));
        },
        m_main);
    m_overlay->setGeometry(m_main->rect());
    m_overlay->show();
    m_overlay->raise();
}

// The observable changes only when the length crosses the limit, so typing
// below it leaves the counter alone.
void AiHelperContentWidget::onTextChanged() {
    if (!m_controller) return;
    const QString text = m_input->toPlainText();
    const int limit = m_controller->inputLimit();
    // With a limit of 10, going from 9 to 10 characters sets the text and going back to 9 sets it
    // again, while going from 8 to 9 sets nothing.
    const bool atLimit = text.size() >= limit;
    const bool wasAtLimit = m_controller->limitText.value().size() >= limit;
    if (atLimit != wasAtLimit) m_controller->limitText.set(text);
}

void AiHelperContentWidget::placeCounter() {
    if (!m_controller) return;
    const int limit = m_controller->inputLimit();
    const qsizetype length = m_controller->limitText.value().size();
    // Comes first because the positions below ask isVisible(). The label is also resized to its
    // new text before its width and height are used.
    m_counter->setVisible(length >= limit);
    m_counter->setText(QStringLiteral("%1/%2").arg(length).arg(limit));
    m_counter->adjustSize();
    const QRect area = m_inputArea->rect();
    m_counter->move(area.right() - 8 - m_counter->width(), area.bottom() - 6 - m_counter->height());
    // While the counter shows, the send button moves up to sit 2 above it; otherwise it rests 6
    // above the bottom edge.
    const int sendBottom = m_counter->isVisible() ? m_counter->y() - 2 : area.bottom() - 6;
    m_send->move(area.right() - 6 - kSendSize, sendBottom - kSendSize);
    // The right inset is 28 + 10 = 38, which covers the send button, its margin of 6 and a small
    // gap. The bottom inset grows by the counter's height so that text never runs under it.
    m_input->setGeometry(area.adjusted(6, 6, -(kSendSize + 10), m_counter->isVisible() ? -(m_counter->height() + 8) : -6));
}

void AiHelperContentWidget::placeStopButton() {
    const QRect area = m_listArea->rect();
    // Centred by hand: in a list 400 wide, a button 100 wide starts at x 150.
    m_stop->move((area.width() - m_stop->width()) / 2, area.bottom() - 16 - m_stop->height());
    m_stop->raise();
}

void AiHelperContentWidget::updateInputBorder() {
    if (!m_controller) return;
    const bool active = m_inputFocused || m_controller->inputHover.value();
    const QString border = active ? ViewTheme::kGreen.name() : QStringLiteral("#E5E6EB");
    m_inputArea->setStyleSheet(
        QStringLiteral("QFrame#aiInputArea { background: white; border: 1px solid %1; border-radius: 8px; }")
            .arg(border));
    m_inputArea->setProperty("activeBorder", active);
}

// Watches four widgets. Only the title's click in a sheet is consumed; the other events are acted
// on and then passed along, so the widgets still handle them.
bool AiHelperContentWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease && m_isDialog) {
        Q_EMIT closeSheetRequested();
        return true;
    }
    if (watched == m_listArea && event->type() == QEvent::Resize) placeStopButton();
    if (watched == m_inputArea && m_controller) {
        if (event->type() == QEvent::Resize) placeCounter();
        if (event->type() == QEvent::HoverEnter) m_controller->inputHover.set(true);
        if (event->type() == QEvent::HoverLeave) m_controller->inputHover.set(false);
    }
    // The overlay has no layout to size it, so it is stretched here whenever the box changes.
    if (watched == m_main && event->type() == QEvent::Resize && m_overlay) m_overlay->setGeometry(m_main->rect());
    return QWidget::eventFilter(watched, event);
}

// ---- sending and scrolling ---------------------------------------------------------------

void AiHelperContentWidget::sendMsgTap() {
    if (!m_controller) return;
    const QString text = m_input->toPlainText();
    // Blanks are stripped only for this test; the question goes out as typed. The checks run in
    // order and the first that fails shows its own warning and leaves the input untouched.
    if (withoutBlanks(text).isEmpty()) return ToastUtil::showWarning(kEmptyText);
    if (m_controller->inquiryAwait()) return ToastUtil::showWarning(kBusyText);
    if (!m_controller->isClickSendBtn()) return ToastUtil::showWarning(kTooOftenText);
    if (!ConnectivityManager::getInstance().isConnect()) return ToastUtil::showWarning(AiHelperController::kNetworkText);
    QPointer<AiHelperContentWidget> self(this);
    QPointer<AiHelperController> c = m_controller;
    // Called as the question is taken and again at its reply; by then the
    // input holds what was typed while waiting, which stays.
    auto taken = std::make_shared<bool>(false);
    // The input is emptied only by this callback, so the question stays in the box until the
    // controller has taken it.
    m_controller->sendMsg(text, 0, [self, c, taken] {
        if (std::exchange(*taken, true)) return;
        if (c) c->limitText.set(QStringLiteral(""));
        if (self) self->m_input->clear();
    });
}

void AiHelperContentWidget::locationBottomCall() {
    QScrollBar* bar = m_column->verticalScrollBar();
    // Already at the end, or nothing to scroll.
    if (bar->value() >= bar->maximum()) return;
    // New text can raise the maximum during a run, so the old run is dropped and a new one starts
    // from where the bar stands now, without a jump.
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(bar->maximum());
    m_scroll->start();
}
