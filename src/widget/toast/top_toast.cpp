/*
 * Puts short messages on a window's overlay: a top toast that slides down from the upper edge, and
 * a loading toast in the middle. install registers the two presenters, which find a host for the
 * owner and then build, insert and show the toast. Each toast places itself in relayout, which
 * runs again when the text scale or the host's size changes, and for the top toast on each step of
 * the slide. Timers remove them; a loading toast reports its end from its destructor.
 */
#include "widget/toast/top_toast.h"

#include "utils/clock.h"
#include "utils/log_utils.h"
#include "widget/image_widget.h"
#include "widget/overlay_host.h"
#include "widget/view_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVariantAnimation>

namespace {
QGraphicsDropShadowEffect* faintShadow(QWidget* owner) {
    auto* shadow = new QGraphicsDropShadowEffect(owner);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 30));
    return shadow;
}
}  // namespace

QString TopToast::iconFor(ToastUtil::Kind kind) {
    switch (kind) {
    case ToastUtil::Kind::success: return QStringLiteral("assets/toast/check-circle.svg");
    case ToastUtil::Kind::error: return QStringLiteral("assets/toast/close-circle.svg");
    case ToastUtil::Kind::warning: return QStringLiteral("assets/toast/exclamation-circle.svg");
    case ToastUtil::Kind::info: return QStringLiteral("assets/toast/info-circle.svg");
    }
    return {};
}

TopToast::TopToast(OverlayHost* host, const QString& text, const QString& iconAsset)
    : m_host(host), m_icon(iconAsset) {
    // A toast never takes the pointer from the page below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("toastBox"));
    // The rule names the box by its object name, so the label and the icon inside do not take on
    // its background and rounding.
    m_box->setStyleSheet(QStringLiteral("#toastBox { background: white; border-radius: 4px; }"));
    m_box->setGraphicsEffect(faintShadow(m_box));
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(12, 8, 14, 8);
    row->setSpacing(8);
    m_iconView = ImageWidget::showSvg(iconAsset, QColor(), 18);
    // The icon was made without a parent; adding it to the layout makes it a child of m_box.
    row->addWidget(m_iconView);
    m_label = new QLabel(text, m_box);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setStyleSheet(QStringLiteral("color: #081131;"));
    row->addWidget(m_label);

    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    // The slide only changes m_progress and leaves the placing to relayout, so a resize in
    // mid-slide keeps the toast at the right point of its way.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        relayout();
    });
    ViewTheme::followTextScale(this, [this] {
        m_label->setFont(ViewTheme::font(14));
        relayout();
    });
    if (m_host) connect(m_host, &OverlayHost::resized, this, [this] { relayout(); });
}

QString TopToast::text() const { return m_label->text(); }

int TopToast::restingTop() const { return m_host ? m_host->viewPadding().top() : 0; }

void TopToast::relayout() {
    if (!m_host) return;
    m_box->adjustSize();
    // The 8 leaves 4 above and 4 below the box, room for its shadow. With a box 36 high, h is 44,
    // and the toast starts 44 above its place, is 22 above it at half progress and ends on it.
    const int h = m_box->sizeHint().height() + 8;
    const int width = m_host->size().width();
    // Slides from one own height above its place down to it.
    const int top = restingTop() - qRound((1.0 - m_progress) * h);
    // The toast spans the whole window width with the box centred in it. The strip beside the box
    // does not block the page, since the widget lets the pointer through.
    setGeometry(0, top, width, h);
    m_box->move((width - m_box->width()) / 2, 4);
}

LoadingToast::LoadingToast(OverlayHost* host, const QString& text) : m_host(host) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("loadingToast"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#loadingToast { background: rgba(0,0,0,190); border-radius: 6px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    m_label = new QLabel(text, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setStyleSheet(QStringLiteral("color: white;"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    row->addWidget(m_label);
    ViewTheme::followTextScale(this, [this] {
        m_label->setFont(ViewTheme::font(14));
        relayout();
    });
    if (m_host) connect(m_host, &OverlayHost::resized, this, [this] { relayout(); });
}

LoadingToast::~LoadingToast() {
    // Runs however the toast is deleted, by its timer, by a newer toast or along with its parent,
    // so whoever waits for its end is told in each case.
    if (m_onGone) m_onGone();
}

QString LoadingToast::text() const { return m_label->text(); }

void LoadingToast::relayout() {
    if (!m_host) return;
    const QSize window = m_host->size();
    // One line when it fits in two thirds of the window, wrapped beyond.
    const int natural = QFontMetrics(m_label->font()).horizontalAdvance(m_label->text()) + 2;
    // In a window 900 wide the limit is 600, so a text of 200 gets 202 and a longer one wraps at
    // 600. A window 150 wide would allow only 100, and the limit is then held at 120.
    m_label->setFixedWidth(qMin(natural, qMax(120, window.width() * 2 / 3)));
    // Has to follow the fixed width, which decides how many lines there are, and precede the move,
    // which centres by the final size.
    adjustSize();
    move((window.width() - width()) / 2, (window.height() - height()) / 2);
}

namespace ToastOverlay {

TopToast* showTopToast(OverlayHost* host, ToastUtil::Kind kind, const QString& text) {
    if (!host) return nullptr;
    auto* toast = new TopToast(host, text, TopToast::iconFor(kind));
    host->insert(toast);
    toast->show();
    toast->slideAnimation()->start();
    // Each toast goes 2 s after its own start; there is no exit motion.
    AppTimer::singleShot(TopToast::kDisplayMs, toast, [toast] { toast->deleteLater(); toast->hide(); });
    return toast;
}

LoadingToast* showLoadingToast(OverlayHost* host, const QString& text) {
    if (!host) return nullptr;
    // At most one loading toast stays visible. The old ones are deleted later from the event loop,
    // so no entry is freed during this walk and their onGone callbacks run after the new toast is
    // up.
    for (QWidget* e : host->entries())
        if (auto* old = qobject_cast<LoadingToast*>(e)) {
            old->hide();
            old->deleteLater();
        }
    auto* toast = new LoadingToast(host, text);
    host->insert(toast);
    toast->show();
    AppTimer::singleShot(LoadingToast::kDisplayMs, toast, [toast] { toast->hide(); toast->deleteLater(); });
    return toast;
}

namespace {
// Falls back to the primary host when the owner is null, is not a widget, or is in a window
// without an overlay.
OverlayHost* hostFor(QObject* owner) {
    if (auto* view = qobject_cast<QWidget*>(owner)) {
        if (auto* host = OverlayHost::of(view)) return host;
    }
    return OverlayHost::primary();
}
}  // namespace

void install() {
    ToastUtil::setOwnedPresenter([](ToastUtil::Kind kind, const QString& text, QObject* owner) {
        OverlayHost* host = hostFor(owner);
        if (!host) {
            // With no window to show it in, the message goes to the log instead of being lost.
            LogUtils::i(QStringLiteral("toast: ") + text);
            return;
        }
        showTopToast(host, kind, text);
    });
    ToastExt::setPresenter([](const QString& text, QObject* context, Completion<QString> done) {
        OverlayHost* host = hostFor(context);
        auto* toast = host ? showLoadingToast(host, text) : nullptr;
        // Without a completion the toast is still shown; there is just nobody to tell when it
        // goes.
        if (!done) return;
        Completion<QString> finish = context ? guarded<QString>(context, done) : done;
        if (!toast) {
            // No toast means no destructor to report the end, so the caller is answered at once
            // instead of waiting for ever.
            finish(QString());
            return;
        }
        // The completion waits for the toast to be deleted, not merely hidden. That comes after
        // its display time, or sooner if another loading toast replaces it.
        toast->onGone([finish] { finish(QString()); });
    });
}

}  // namespace ToastOverlay
