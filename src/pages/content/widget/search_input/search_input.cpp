/*
 * Ties a text field, its clear button and a separate history overlay to a shared controller.
 * Typing is written through to the controller's searchText; Enter, a history pick and the clear
 * button then reset the page and request the first one. Focus drives the overlay: gaining it shows
 * or refreshes the history, and losing it starts a short timer that removes it. The controller may
 * be absent, so each use checks for null and does without it.
 */
#include "pages/content/widget/search_input/search_input.h"

#include "pages/content/widget/content_controller.h"
#include "point/send_point_manager.h"
#include "utils/clock.h"
#include "utils/service_registry.h"
#include "widget/image_widget.h"
#include "widget/show_menu_widget.h"
#include "widget/view_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr QMargins kOuter{10, 10, 10, 8};  // around the field's box
constexpr int kBoxHeight = 32;
constexpr int kRadius = 6;
const QColor kBoxFill{0xFF, 0xFF, 0xFF};
const QColor kBorder{0xE3, 0xE3, 0xE3};
const QColor kIconGrey{0x99, 0x99, 0x99};

void point(PointActionType type) { SendPointManager::instance().sendPointActionType(type); }
}  // namespace

SearchInput::SearchInput(QWidget* parent)
    : QWidget(parent), m_controller(ServiceRegistry::find<ContentController>()) {
    // 10 + 32 + 8 = 50 high. paintEvent() takes the same margins off again, which leaves the box
    // 32 high.
    setFixedHeight(kOuter.top() + kBoxHeight + kOuter.bottom());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kOuter.left() + 10, kOuter.top(), kOuter.right() + 8, kOuter.bottom());
    row->setSpacing(6);
    row->addWidget(ImageWidget::showSvg(QStringLiteral("assets/svg/ic_seach.svg"), kIconGrey, 16, 0, {}, this));

    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("搜索"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #081131; }"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Only a click focuses the field: as the window's first focusable widget
    // it would otherwise take the focus at start and open the history.
    m_field->setFocusPolicy(Qt::ClickFocus);
    // Filled before textChanged is connected, so restoring the text does not write it back to the
    // controller.
    if (ContentController* c = controller()) m_field->setText(c->searchText);
    row->addWidget(m_field, 1);

    m_clear = new SearchClearButton([this] { onClearTap(); }, this);
    m_clear->hide();
    row->addWidget(m_clear);

    ViewTheme::followTextScale(this, [this] { m_field->setFont(ViewTheme::font(14)); });
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (ContentController* c = controller()) c->searchText = text;
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { onSubmit(); });
    m_field->installEventFilter(this);
}

SearchInput::~SearchInput() {
    // Comes first, so that a focus change during the teardown cannot start a new hide timer or
    // open the history again.
    m_field->removeEventFilter(this);
    m_hideTimer.reset();
    // The history lives in the window's overlay, not under this view.
    delete m_overlay.data();
}

ContentController* SearchInput::controller() {
    // The page may register its controller after building its views.
    if (!m_controller) m_controller = ServiceRegistry::find<ContentController>();
    return m_controller;
}

bool SearchInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn) onFocusIn();
        if (event->type() == QEvent::FocusOut) onFocusOut();
    }
    // The event is only observed here; the field still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void SearchInput::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on the outline, so the half-pixel inset puts it on whole pixels. A
    // left edge at 10 moves to 10.5 and the line covers 10 to 11.
    const QRectF box = QRectF(rect().marginsRemoved(kOuter)).adjusted(0.5, 0.5, -0.5, -0.5);
    // The border follows the focus, which is why both focus handlers call update().
    p.setPen(QPen(m_field->hasFocus() ? ViewTheme::kGreen : kBorder, 1));
    p.setBrush(kBoxFill);
    p.drawRoundedRect(box, kRadius, kRadius);
}

void SearchInput::onFocusIn() {
    point(PointActionType::clickSearchTextFiled);
    setShowClear(true);
    update();
    // Focus that comes back before the pending removal keeps the shown list,
    // so there is never a second one on screen.
    cancelPendingHide();
    if (m_overlay) {
        if (ContentController* c = controller()) m_overlay->setSearches(c->searchHistory);
        return;
    }
    showHistory();
}

void SearchInput::onFocusOut() {
    setShowClear(false);
    update();
    if (!m_overlay) return;
    // Assigning the new timer destroys an earlier one, so at most one removal is pending.
    m_hideTimer = Clock::instance().createTimer(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setCallback([this] { removeHistory(); });
    m_hideTimer->start(kHideDelayMs);
}

void SearchInput::onSubmit() {
    // This delivers the focus loss at once, so onFocusOut() hides the clear button and may start
    // the hide timer. removeHistory() below cancels that timer and takes the list away without the
    // delay.
    m_field->clearFocus();
    point(PointActionType::search);
    // Before the page rebuilds, which may rebuild this view too.
    removeHistory();
    if (ContentController* c = controller()) {
        c->resetPage(false);
        // The one step this path has beyond searchAgain(); it sits between the reset and the
        // request.
        c->setSearchTag();
        c->requestFirstPage();
    }
}

void SearchInput::onHistoryPick(const QString& text) {
    point(PointActionType::clickSearchHistory);
    m_field->setText(text);
    if (ContentController* c = controller()) c->searchText = text;  // also when the text did not change
    removeHistory();
    // The pick is already in the history: it is not recorded again.
    searchAgain();
}

void SearchInput::onClearHistory() {
    point(PointActionType::clickDeleteAllSearchHistory);
    ContentController* c = controller();
    if (!c) return;
    c->clearHistory();
    // The overlay stays open and is given the history as it is after clearing.
    if (m_overlay) m_overlay->setSearches(c->searchHistory);
}

void SearchInput::onClearTap() {
    // Has to precede searchAgain(): emptying the field also empties the controller's searchText
    // through textChanged.
    m_field->clear();
    m_field->clearFocus();
    // The press made the disc lighter and the release does not undo that, so it is reset before
    // the button hides. Otherwise it could reappear looking pressed.
    m_clear->setOpacity(kClearOpacity);
    setShowClear(false);
    searchAgain();
}

void SearchInput::searchAgain() {
    ContentController* c = controller();
    if (!c) return;
    c->resetPage(false);
    c->requestFirstPage();
}

void SearchInput::setShowClear(bool on) {
    m_showClear = on;
    m_clear->setVisible(on);
}

void SearchInput::showHistory() {
    ContentController* c = controller();
    // With no past searches no overlay is opened, and onFocusOut() then has nothing to remove.
    if (!c || c->searchHistory.isEmpty()) return;
    // The overlay lives outside this view, so its callbacks check that the view still exists.
    QPointer<SearchInput> self(this);
    m_overlay = ShowMenuWidget::show(
        this, c->searchHistory,
        [self](const QString& text) {
            if (self) self->onHistoryPick(text);
        },
        [self] {
            if (self) self->onClearHistory();
        });
    if (!m_overlay) return;
    // A press on the list must not take the focus from the field: that
    // would start the list's own removal under the pointer.
    m_overlay->setFocusPolicy(Qt::NoFocus);
    for (QWidget* w : m_overlay->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
}

// Does nothing when no removal is pending, so callers need not check first.
void SearchInput::cancelPendingHide() {
    if (m_hideTimer) m_hideTimer->stop();
    m_hideTimer.reset();
}

void SearchInput::removeHistory() {
    cancelPendingHide();
    if (!m_overlay) return;
    // Deferred: the request may come from inside the list's own press.
    ShowMenuWidget* overlay = m_overlay;
    // Forgotten before it is deleted, so that a focus gained in the meantime builds a new overlay
    // instead of refreshing the one on its way out.
    m_overlay = nullptr;
    overlay->hide();
    overlay->deleteLater();
}

// ---- clear button -------------------------------------------------------------

SearchClearButton::SearchClearButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_opacity(SearchInput::kClearOpacity) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SearchClearButton::setOpacity(double opacity) {
    if (qFuzzyCompare(m_opacity, opacity)) return;
    m_opacity = opacity;
    update();
}

void SearchClearButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor disc(Qt::black);
    disc.setAlphaF(float(m_opacity));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(rect());
    const int icon = 10;
    // In the 16 px button the 10 px cross starts at (16 - 10) / 2 = 3 on both axes.
    const QRect cross((width() - icon) / 2, (height() - icon) / 2, icon, icon);
    // The device pixel ratio lets the cross be rendered at screen resolution, so it stays sharp on
    // dense displays.
    p.drawPixmap(cross, ImageWidget::svgPixmap(QStringLiteral("assets/svg/ic_close.svg"), cross.size(), Qt::white,
                                               devicePixelRatioF()));
}

void SearchClearButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_pressed = true;
    setOpacity(SearchInput::kClearPressedOpacity);
}

void SearchClearButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    // Cleared before the action runs, since the action hides this button.
    m_pressed = false;
    if (tap && m_onTap) m_onTap();
}

// Leaving disarms the button, so coming back and releasing there is no tap.
void SearchClearButton::leaveEvent(QEvent*) {
    m_pressed = false;
    setOpacity(SearchInput::kClearOpacity);
}

// Null once the overlay has been removed, or deleted from elsewhere, because m_overlay is a
// QPointer.
ShowMenuWidget* SearchInput::historyOverlay() const { return m_overlay; }
