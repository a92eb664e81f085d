/*
 * Keeps floating widgets above a window's page and runs the life cycle of those that cover the
 * window. A host is a child of its window and filters the window's events: a resize becomes a
 * signal that routes follow, and a newly added page child leads to a queued raise of the entries.
 * A route starts with open(), which needs a live host; by default a barrier tap or Escape on a
 * dismissible route ends in pop(), which announces the close before leave() removes the widget.
 */
#include "widget/overlay_host.h"

#include "widget/views_resources.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Hosts in the order they were attached. The guarded pointers turn null when a host dies with its
// window, and primary() drops them before it picks the first.
QList<QPointer<OverlayHost>>& hosts() {
    static QList<QPointer<OverlayHost>> list;
    return list;
}
}  // namespace

OverlayHost::OverlayHost(QWidget* window) : QObject(window), m_window(window) {
    initViewsResources();
    window->installEventFilter(this);
    hosts().append(this);
}

OverlayHost* OverlayHost::attach(QWidget* window) {
    if (!window) return nullptr;
    window = window->window();
    if (auto* existing = window->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new OverlayHost(window);
}

OverlayHost* OverlayHost::of(const QWidget* view) {
    if (!view) return nullptr;
    return view->window()->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly);
}

OverlayHost* OverlayHost::primary() {
    auto& list = hosts();
    list.removeAll(nullptr);
    return list.isEmpty() ? nullptr : list.first().data();
}

QSize OverlayHost::size() const { return m_window->size(); }

void OverlayHost::insert(QWidget* entry) {
    // Changing the parent hides a widget in Qt, so the caller has to show the entry afterwards, as
    // open() does.
    entry->setParent(m_window);
    m_entries.removeAll(nullptr);
    m_entries.append(entry);
    entry->raise();
}

QList<QWidget*> OverlayHost::entries() const {
    QList<QWidget*> out;
    for (const auto& e : m_entries)
        if (e) out.append(e);
    return out;
}

void OverlayHost::raiseEntries() {
    // Raising re-enters the filter through ChildAdded-like events; guard it.
    if (m_raising) return;
    m_raising = true;
    // Goes from the oldest entry to the newest, so the last one inserted ends on top and the
    // entries keep their order among themselves.
    for (const auto& e : m_entries)
        if (e) e->raise();
    m_raising = false;
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        if (event->type() == QEvent::Resize) {
            Q_EMIT resized(m_window->size());
        } else if (event->type() == QEvent::ChildAdded) {
            // A page widget added later would stack above the overlay.
            auto* child = static_cast<QChildEvent*>(event)->child();
            bool isEntry = false;
            for (const auto& e : m_entries)
                if (e == child) isEntry = true;
            // Queued so that the raise runs after the call that added the child has finished.
            // insert() sets the parent before it lists the entry, so by then a new entry is in the
            // list too.
            if (!isEntry && child->isWidgetType()) QMetaObject::invokeMethod(this, [this] { raiseEntries(); }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

OverlayRoute::OverlayRoute(OverlayHost* host, QColor barrier, bool dismissible)
    : m_host(host), m_barrier(barrier), m_dismissible(dismissible) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    if (host) {
        connect(host, &OverlayHost::resized, this, [this](QSize s) { setGeometry(QRect(QPoint(), s)); });
    }
}

// A route that goes with its window announces nothing: its owners go too,
// and a signal from a half-destroyed object would reach freed members.
OverlayRoute::~OverlayRoute() = default;

void OverlayRoute::open() {
    if (!m_host) return;
    m_host->insert(this);
    setGeometry(QRect(QPoint(), m_host->size()));
    show();
    layoutContent();
    setFocus(Qt::PopupFocusReason);
}

void OverlayRoute::pop() {
    if (m_popped) return;
    // Set before the signal, so a listener that calls pop() again returns at once. Listeners run
    // while the route still exists, because leave() comes after them.
    m_popped = true;
    Q_EMIT closed();
    leave();
}

void OverlayRoute::leave() {
    hide();
    // Deferred, because pop() is often called from this widget's own mouse or key handler, which
    // must return first.
    deleteLater();
}

OverlayRoute* OverlayRoute::of(QWidget* view) {
    for (QWidget* w = view; w; w = w->parentWidget())
        if (auto* r = qobject_cast<OverlayRoute*>(w)) return r;
    return nullptr;
}

void OverlayRoute::onBarrierTap() {
    if (m_dismissible) pop();
}

void OverlayRoute::paintEvent(QPaintEvent*) {
    if (m_barrier.alpha() == 0) return;
    QPainter p(this);
    p.fillRect(rect(), m_barrier);
}

void OverlayRoute::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Presses that reach the route were not taken by a control; on the
    // content itself they count as a barrier tap only when asked.
    m_pressOnBarrier = m_tapThroughContent || !childAt(event->position().toPoint());
}

void OverlayRoute::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A tap needs both halves: a press that counted as barrier and a release within the route.
    // Dragging out of the window before letting go closes nothing.
    if (m_pressOnBarrier && rect().contains(event->position().toPoint())) {
        m_pressOnBarrier = false;
        onBarrierTap();
    }
}

void OverlayRoute::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Accepted even when the route is not dismissible, so Escape does not travel on to the
        // window behind.
        event->accept();
        if (m_dismissible) pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayRoute::resizeEvent(QResizeEvent*) { layoutContent(); }

bool OverlayRoute::focusNextPrevChild(bool next) {
    // Focus traversal loops inside the route, never onto the page behind.
    QWidget* w = focusWidget();
    QWidget* start = w;
    do {
        w = next ? (w ? w->nextInFocusChain() : this) : (w ? w->previousInFocusChain() : this);
        if (w && isAncestorOf(w) && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start && w != this);
    // True marks the Tab key as handled even when no other widget was found, so the focus stays
    // where it is.
    return true;
}
