/*
 * Frames a caller's content widget as a full-window overlay page and counts the open detail views.
 * The constructor counts the page and subscribes to the close event; end() undoes both and is
 * reached from the closed signal as well as from the destructor. The tracker keeps a single
 * counter, from which the global flag is set.
 */
#include "widget/common/show_base_page.h"

#include "config/global.h"
#include "widget/image_widget.h"

#include <QEvent>

namespace {
int& count() {
    static int n = 0;
    return n;
}
const QString kCloseIcon = QStringLiteral("assets/ic_picPre_close.svg");
const QString kCloseIconHover = QStringLiteral("assets/ic_picPre_close_hover.svg");
}  // namespace

void DetailViewTracker::opened() {
    ++count();
    isDetailViewOpen = true;
}

void DetailViewTracker::closed() {
    // Clamped at zero, so a surplus call cannot leave a negative count that would throw off later
    // ones.
    count() = qMax(0, count() - 1);
    isDetailViewOpen = count() > 0;
}

int DetailViewTracker::openCount() { return count(); }

ShowBasePage::ShowBasePage(OverlayHost* host, QWidget* content, std::optional<bool> showClose)
    : OverlayRoute(host, kDialogBarrier, true), m_content(content) {
    setTapThroughContent(true);
    // As a child of the page, the content is destroyed along with it.
    if (m_content) m_content->setParent(this);
    if (showClose.value_or(true)) {
        m_close = ImageWidget::showSvg(kCloseIcon, QColor(), kCloseSize, kCloseSize, [this] { pop(); }, this);
        m_close->setCursor(Qt::PointingHandCursor);
        // Makes Qt send the HoverEnter and HoverLeave events that eventFilter() uses to swap the
        // icon.
        m_close->setAttribute(Qt::WA_Hover);
        m_close->installEventFilter(this);
    }
    DetailViewTracker::opened();
    m_closeToken = eventBus().on(QStringLiteral("closeDialog"), this, [this](const QVariant&) { pop(); });
    connect(this, &OverlayRoute::closed, this, [this] { end(); });
}

ShowBasePage::~ShowBasePage() { end(); }

void ShowBasePage::end() {
    // A page that closes and is then destroyed gets here twice; counting it down twice could clear
    // the flag while another view is open.
    if (m_ended) return;
    m_ended = true;
    DetailViewTracker::closed();
    eventBus().off(QStringLiteral("closeDialog"), m_closeToken);
}

ShowBasePage* ShowBasePage::show(QWidget* context, QWidget* content, std::optional<bool> showClose) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        // The call takes over the content even when it fails, so callers must not use it after a
        // null return.
        delete content;
        return nullptr;
    }
    auto* page = new ShowBasePage(host, content, showClose);
    page->open();
    return page;
}

void ShowBasePage::layoutContent() {
    int top = 0;
    if (m_close) {
        m_close->move(width() - kCloseSize - 16, 16);
        m_close->raise();
        top = 16 + kCloseSize;
    }
    if (m_content) {
        // The strip with the icon is left out of the room: 16 + 30 = 46 px, so a page 600 px high
        // leaves 554.
        const QSize room(width(), height() - top);
        QSize s = m_content->sizeHint().boundedTo(room);
        // The width is settled first because the height of wrapping content depends on it.
        if (m_content->hasHeightForWidth()) s.setHeight(qMin(room.height(), m_content->heightForWidth(s.width())));
        m_content->setGeometry(QRect(QPoint((room.width() - s.width()) / 2, top + (room.height() - s.height()) / 2), s));
    }
}

bool ShowBasePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_close) {
        if (event->type() == QEvent::HoverEnter) m_close->setAsset(kCloseIconHover);
        if (event->type() == QEvent::HoverLeave) m_close->setAsset(kCloseIcon);
    }
    return OverlayRoute::eventFilter(watched, event);
}
