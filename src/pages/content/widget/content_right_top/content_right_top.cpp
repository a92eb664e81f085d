#include "pages/content/widget/content_right_top/content_right_top.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_right_top/ai_expand_right_btn.h"
#include "pages/content/widget/content_right_top/version_upgrade.h"
#include "pages/content/widget/content_right_top/window_growth.h"
#include "pages/content/widget/expand_left_btn/expand_left_btn.h"
#include "pages/content/widget/refresh_widget/refresh_widget.h"
#include "platform/ui/window_buttons.h"
#include "point/send_point_manager.h"
#include "sync_manager/utils_sync.h"
#include "utils/app_storage_util.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "widget/view_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QWindow>

namespace {
// The centre column's grey at 70 %, so the notes scrolling under the bar show through.
const QColor kGround(0xF4, 0xF5, 0xF7, 178);
constexpr int kCaptionWidth = 3 * WindowButtons::kButtonSize.width() + 2 * WindowButtons::kSpacing + 8;
}  // namespace

ContentRightTop::ContentRightTop(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContentRightTop"));
    setFixedHeight(kHeight);
    m_controller = ServiceRegistry::find<ContentController>();
    m_leftOpen = AppStorageUtil::getBool(kStorageKey, true);

    m_expand = new ExpandLeftBtn(m_leftOpen, this);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMaximumWidth(kTitleMaxWidth);
    m_title->setStyleSheet(QStringLiteral("color: #081131;"));
    m_refresh = new Refresh([this] { refresh(); }, m_controller ? m_controller->isRefreshing : m_noRefresh, this);
    m_upgrade = new VersionUpgrade(this);
    m_ai = new AIExpandRightBtn(this);

    auto* row = new QHBoxLayout(this);
    // The window's caption buttons float over the bar's right end.
    row->setContentsMargins(12, 0, 12 + kCaptionWidth, 0);
    row->setSpacing(6);
    // The bar follows the column's width and never holds the window wider.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(m_expand);
    row->addWidget(m_title);
    row->addWidget(m_refresh);
    row->addStretch(1);
    row->addWidget(m_upgrade);
    row->addWidget(m_ai);

    ViewTheme::followTextScale(this, [this] {
        m_title->setFont(ViewTheme::font(18, QFont::Bold));
        showTitle();
    });
    if (m_controller) m_controller->title.listen(this, [this](const QString&) { showTitle(); });
    eventBus().on(kExpandEvent, this, [this](const QVariant& v) { onExpand(v); });
}

ContentRightTop::~ContentRightTop() { eventBus().offOwner(kExpandEvent, this); }

// A tooltip reads its text as markup when it looks like markup; a tag name
// is outside input and must show as the characters it holds.
QString ContentRightTop::plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString ContentRightTop::titleText() const { return m_controller ? m_controller->title.value() : QString(); }

void ContentRightTop::showTitle() {
    const QString full = titleText();
    m_title->setText(m_title->fontMetrics().elidedText(full, Qt::ElideRight, kTitleMaxWidth));
    m_title->setToolTip(m_title->text() == full ? QString() : plainToolTip(full));
}

void ContentRightTop::refresh() {
    if (!m_controller) return;
    PointActionTypeSend::send(PointActionType::refreshList);
    m_controller->isRefreshing.set(true);
    // As choosing "最近记录": the tag filter goes and the recent notes'
    // first local page is listed, so the title never names other notes.
    m_controller->itemCallBack(ElementEvent::mainBtn);
    eventBus().emit(Utils::updateAppDataEvent());
}

void ContentRightTop::onExpand(const QVariant& value) {
    if (value.metaType().id() != QMetaType::Bool) return;
    const bool open = value.toBool();
    AppStorageUtil::put(kStorageKey, open);
    m_leftOpen = open;
    m_expand->setLeftOpen(open);
    if (!open) m_closeQueued = false;
    if (!open || m_lastWidth > kGrowBelowWidth) return;
    // Pending first: the window may apply the new size within the call.
    m_growPending = true;
    WindowGrowth::growWidth(this, kGrowBy);
    AppTimer::singleShot(kGrowSettleMs, this, [this] {
        m_growPending = false;
        if (std::exchange(m_layoutWaiting, false)) onLayout();
    });
}

void ContentRightTop::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Measured only once a growing window has its new size.
    if (m_growPending) {
        m_layoutWaiting = true;
        return;
    }
    onLayout();
}

void ContentRightTop::onLayout() {
    // The page lays the bar out at no width before the window gives it
    // one; that says nothing of the window, and taken for a narrow one it
    // closed the tag pane on the first sign-in and stored it closed. A bar
    // the window has sized is never that narrow: below 750 px the AI pane
    // is a sheet, above it leaves the column more than 100 px.
    if (width() <= 0) return;
    m_lastWidth = width();
    if (!m_leftOpen || m_lastWidth > kCloseAtWidth || m_closeQueued) return;
    m_closeQueued = true;
    postToLoop(this, [this] {
        m_closeQueued = false;
        if (m_leftOpen) eventBus().emit(kExpandEvent, QVariant(false));
    });
}

void ContentRightTop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kGround);
}

// A drag on the bar moves the window; a click on it moves nothing.
void ContentRightTop::mousePressEvent(QMouseEvent* event) {
    if (m_pan.press(event)) return event->accept();
    QWidget::mousePressEvent(event);
}

void ContentRightTop::mouseMoveEvent(QMouseEvent* event) {
    bool started = false;
    if (!m_pan.move(event, this, &started)) return QWidget::mouseMoveEvent(event);
    event->accept();
    if (started) Q_EMIT moveStarted();
}

void ContentRightTop::mouseReleaseEvent(QMouseEvent* event) {
    m_pan.release(event);
    QWidget::mouseReleaseEvent(event);
}
