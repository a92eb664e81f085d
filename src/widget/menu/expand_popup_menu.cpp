/*
 * Shows a pop-up menu over a window and reports how it ended. A click on ExpandDropdownButton
 * builds the entries and calls expandShowMenu(), which creates a PopupMenuRoute on the window's
 * OverlayHost. There layoutContent() measures and places the panel, and applyProgress() shows it
 * at a progress from 0 to 1. A tapped entry calls closeWith(), which starts the closing animation,
 * runs the entry's action and then pops the route. The result waits in an outcome shared with the
 * closed handler, where an invalid value means a cancel.
 */
#include "widget/menu/expand_popup_menu.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

// ---- entries ---------------------------------------------------------------

ExpandPopupMenuItem::ExpandPopupMenuItem(QWidget* content, Options options)
    : m_content(content), m_options(std::move(options)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(m_options.padding);
    row->setSpacing(0);
    if (m_content) row->addWidget(m_content, 1, Qt::AlignLeft | Qt::AlignVCenter);
    setMinimumHeight(m_options.minHeight);
    if (m_options.enabled) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    } else if (m_content) {
        // The fade sits on the content, not on the entry: a widget holds a single graphics effect,
        // and the route gives the entry its own for the opening animation, which would replace
        // this one.
        auto* faded = new QGraphicsOpacityEffect(m_content);
        faded->setOpacity(0.38);
        m_content->setGraphicsEffect(faded);
    }
}

// layoutContent() adds up size hints and does not look at minimum heights, so the minimum has to
// show in the hint too.
QSize ExpandPopupMenuItem::sizeHint() const {
    QSize s = QWidget::sizeHint();
    return {s.width(), qMax(s.height(), m_options.minHeight)};
}

// Within a menu the action is handed to the route, which closes around it; an entry without a
// route just runs it. A disabled entry does neither, whether clicked or reached by key.
void ExpandPopupMenuItem::handleTap() {
    if (!m_options.enabled) return;
    if (m_route) {
        m_route->closeWith(m_options.value, m_options.onTap);
    } else if (m_options.onTap) {
        m_options.onTap();
    }
}

void ExpandPopupMenuItem::paintEvent(QPaintEvent*) {
    if (!m_hovered || !m_options.enabled) return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 10));
}

void ExpandPopupMenuItem::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void ExpandPopupMenuItem::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

void ExpandPopupMenuItem::mousePressEvent(QMouseEvent* event) {
    // Accepted even when disabled, so that the click does not travel on to the parent widgets.
    event->accept();
    m_pressed = m_options.enabled && event->button() == Qt::LeftButton;
}

void ExpandPopupMenuItem::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A tap needs a left press and a release inside the entry; dragging off before letting go
    // cancels it.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap) handleTap();
}

void ExpandPopupMenuItem::keyPressEvent(QKeyEvent* event) {
    // A focused entry acts on the keys that press a button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        handleTap();
        return;
    }
    ExpandPopupMenuEntry::keyPressEvent(event);
}

// ---- placement -------------------------------------------------------------

namespace PopupMenuLayout {

QSize maxSize(QSize overlay, QMargins padding) {
    return {qMax(0, overlay.width() - 2 * kMargin - padding.left() - padding.right()),
            qMax(0, overlay.height() - 2 * kMargin - padding.top() - padding.bottom())};
}

// Rounds the content up to a multiple of 56, then applies the limits. With limits 80 and 252, a
// content of 100 gives 112, one of 10 gives 80 and one of 230 gives 252 instead of 280. A maximum
// below the minimum is raised to it, as qBound needs ordered limits.
int panelWidth(int contentWidth, int minWidth, int maxWidth) {
    const int stepped = int(std::ceil(contentWidth / 56.0)) * 56;
    return qBound(minWidth, stepped, qMax(minWidth, maxWidth));
}

// The menu grows towards the side with more room. In an overlay 1000 wide, a button at 900 with
// width 25 has 75 to its right, so a menu of 112 ends at 925 and starts at 813. Equal room follows
// the text direction. The sum of left and width is used because QRect::right() is one less.
QPoint place(QSize overlay, QRect position, QSize menu, QMargins padding, Qt::LayoutDirection direction) {
    const int fromLeft = position.left();
    const int fromRight = overlay.width() - (position.left() + position.width());
    int x;
    if (fromLeft > fromRight)
        x = position.left() + position.width() - menu.width();  // grows to the left
    else if (fromLeft < fromRight)
        x = position.left();
    else
        x = direction == Qt::RightToLeft ? position.left() + position.width() - menu.width() : position.left();
    int y = position.top();

    const int left = kMargin + padding.left();
    const int right = overlay.width() - kMargin - padding.right();
    const int top = kMargin + padding.top();
    const int bottom = overlay.height() - kMargin - padding.bottom();
    // Expects a menu no larger than maxSize(); a wider one would be pushed past the left limit by
    // the second branch. layoutContent() cuts the size down before it calls this.
    if (x < left)
        x = left;
    else if (x + menu.width() > right)
        x = right - menu.width();
    if (y < top)
        y = top;
    else if (y + menu.height() > bottom)
        y = bottom - menu.height();
    return {x, y};
}

}  // namespace PopupMenuLayout

namespace PopupMenuMotion {

// Maps t to 0..1 within the given span and holds the ends outside it. An empty span acts as a
// step, which also avoids a division by zero.
double interval(double begin, double end, double t) {
    if (t <= begin) return 0.0;
    if (t >= end || end <= begin) return 1.0;
    return (t - begin) / (end - begin);
}
double panelOpacity(double t) { return interval(0.0, 1.0 / 3.0, t); }
// The time is split into n + 1.5 steps. With three entries a step is 0.222: the width is full at
// 0.222 and the height at 0.667, while the entries fade in over 0.222-0.556, 0.444-0.778 and
// 0.667-1, overlapping each other.
static double unit(int n) { return 1.0 / (n + 1.5); }
double widthFactor(int n, double t) { return interval(0.0, unit(n), t); }
double heightFactor(int n, double t) { return interval(0.0, unit(n) * n, t); }
double entryOpacity(int i, int n, double t) {
    const double u = unit(n);
    return interval((i + 1) * u, std::min(1.0, (i + 2.5) * u), t);
}

}  // namespace PopupMenuMotion

// ---- the route -------------------------------------------------------------

namespace {
constexpr int kShadow = 8;  // room around the box for its shadow
constexpr int kListPadding = 8;
}  // namespace

// Paints the box (90 % white, light grey border, radius 7, soft shadows) at
// the panel's current size; the list inside keeps its final size and is
// clipped while the panel grows.
class PopupMenuRoute::Panel : public QWidget {
public:
    using QWidget::QWidget;
    // Set by applyProgress(), which also calls update(); a change alone repaints nothing.
    double opacity = 1.0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow);
        // At progress 0 the panel is no wider than its shadow margins. Without this exit the loop
        // below would still paint a shadow around a box of no width.
        if (box.width() <= 0 || box.height() <= 0) return;
        // Eight growing shapes, moved down by 3, are laid over each other with alphas 20, 10, 6,
        // 5, 4, 3, 2 and 2. They add up close to the box, so the shadow is darkest there and fades
        // outwards.
        for (int i = 1; i <= kShadow; ++i) {
            QPainterPath path;
            path.addRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), 7 + i, 7 + i);
            p.fillPath(path, QColor(0, 0, 0, 20 / i));
        }
        QPainterPath boxPath;
        boxPath.addRoundedRect(box, 7, 7);
        p.fillPath(boxPath, Qt::white);
        p.fillPath(boxPath, QColor(255, 255, 255, 230));
        p.setPen(QPen(QColor(0xE5, 0xE6, 0xEB), 1));
        p.drawPath(boxPath);
    }
};

PopupMenuRoute::PopupMenuRoute(OverlayHost* host, QRect position, MenuEntries entries, MenuConstraints constraints,
                               int durationMs, Completion<QVariant> done)
    : OverlayRoute(host, Qt::transparent, true), m_position(position), m_entries(std::move(entries)),
      m_constraints(constraints), m_outcome(std::make_shared<Outcome>()), m_duration(qMax(0, durationMs)) {
    m_outcome->done = std::move(done);
    setAccessibleName(QStringLiteral("弹出菜单"));
    setAccessibleDescription(QStringLiteral("点击空白处关闭菜单"));
    // The outcome is shared with the signal so that it is delivered even when
    // the route goes with its window.
    connect(this, &OverlayRoute::closed, this, [outcome = m_outcome] {
        // Taken out before the call, so a repeated `closed` finds nothing to deliver. The explicit
        // null is needed because a moved-from function has no guaranteed state.
        auto done = std::move(outcome->done);
        outcome->done = nullptr;
        if (done && !outcome->silent) done(outcome->value);
    });

    m_panel = new Panel(this);
    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_list = new QWidget;
    auto* column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, kListPadding, 0, kListPadding);
    column->setSpacing(0);
    for (ExpandPopupMenuEntry* e : m_entries) {
        e->attachTo(this);
        // applyProgress() looks this effect up again to fade the entry, so replacing it on an
        // entry would break the staggered fade.
        e->setGraphicsEffect(new QGraphicsOpacityEffect(e));
        column->addWidget(e);
    }
    // QScrollArea needs the widget's layout in place before this call, and takes ownership of the
    // list and so of the entries.
    m_scroll->setWidget(m_list);

    m_open = new QVariantAnimation(this);
    m_open->setDuration(m_duration);
    m_open->setStartValue(0.0);
    m_open->setEndValue(1.0);
    connect(m_open, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyProgress(v.toDouble()); });
}

// Measures the entries, limits the size, then places the panel. Three entries of 35 give a height
// of 121 with the padding of 8 above and below. A maxHeight of 0 means no limit of its own.
void PopupMenuRoute::layoutContent() {
    const QSize overlay = size();
    const QMargins padding = host() ? host()->viewPadding() : QMargins();
    const QSize room = PopupMenuLayout::maxSize(overlay, padding);

    int contentWidth = 0;
    int contentHeight = 2 * kListPadding;
    for (ExpandPopupMenuEntry* e : m_entries) {
        const QSize hint = e->sizeHint();
        contentWidth = qMax(contentWidth, hint.width());
        contentHeight += hint.height();
    }
    int width = PopupMenuLayout::panelWidth(contentWidth, m_constraints.minWidth, m_constraints.maxWidth);
    // The room in the window wins over the minimum width.
    width = qMin(width, room.width());
    int height = contentHeight;
    if (m_constraints.maxHeight > 0) height = qMin(height, m_constraints.maxHeight);
    height = qMin(height, room.height());
    m_menuSize = QSize(width, height);
    m_list->setFixedWidth(width);
    // The list keeps its full height even when the visible height was cut, and the difference is
    // what scrolls.
    m_list->setMinimumHeight(contentHeight);
    m_scroll->setGeometry(kShadow, kShadow - 2, width, height);

    const QPoint at = PopupMenuLayout::place(overlay, m_position, m_menuSize, padding, layoutDirection());
    // The panel is larger than the menu by its shadow margins, so it is moved back by 8 and 6 to
    // put the box's corner at the computed point.
    m_panel->move(at.x() - kShadow, at.y() - kShadow + 2);
    // Uses the progress reached so far, so a new layout during an animation does not make the menu
    // jump.
    applyProgress(m_progress);
}

// Resizes the panel, not the list in it. For three entries and a menu of 112 by 121, a t of 1/9
// gives factors 0.5 and 0.167, so 56 by 20 is shown and the panel is 72 by 36 with its margins.
void PopupMenuRoute::applyProgress(double t) {
    m_progress = t;
    const int n = int(m_entries.size());
    m_panel->opacity = PopupMenuMotion::panelOpacity(t);
    const int w = qRound(m_menuSize.width() * PopupMenuMotion::widthFactor(n, t));
    const int h = qRound(m_menuSize.height() * PopupMenuMotion::heightFactor(n, t));
    m_panel->resize(w + 2 * kShadow, h + 2 * kShadow);
    for (int i = 0; i < n; ++i) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_entries[i]->graphicsEffect()))
            effect->setOpacity(PopupMenuMotion::entryOpacity(i, n, t));
    }
    m_panel->update();
}

QSize PopupMenuRoute::shownMenuSize() const { return m_panel->size() - QSize(2 * kShadow, 2 * kShadow); }

// Gives the final rectangle, even in mid-animation; shownMenuSize() gives the size at the current
// progress.
QRect PopupMenuRoute::menuRect() const {
    return QRect(m_panel->pos() + QPoint(kShadow, kShadow - 2), m_menuSize);
}

// The order matters: the value is stored first, so it is delivered even if the closing animation
// ends and pops the route while the action is still running. A route that is already popped
// ignores further taps.
void PopupMenuRoute::closeWith(const QVariant& value, const std::function<void()>& between) {
    if (isPopped()) return;
    m_outcome->value = value;
    startClosing();
    QPointer<PopupMenuRoute> self(this);
    // A copy: the action may open a modal dialog, whose own event loop sees
    // the close end and deletes this menu with the entry that holds `between`.
    const std::function<void()> run = between;
    if (run) run();
    // The action may have led to this route's deletion, so members are touched again only if it
    // still exists.
    if (self) pop();
}

void PopupMenuRoute::dismissSilently() {
    // Must be set before the pop, because the closed handler reads it to decide whether to report.
    m_outcome->silent = true;
    pop();
}

// The invalid value is what the button takes as a cancel.
void PopupMenuRoute::onBarrierTap() { closeWith(QVariant()); }

void PopupMenuRoute::leave() { startClosing(); }

void PopupMenuRoute::startClosing() {
    // The closing animation doubles as the flag that closing has begun, so leave() after
    // closeWith() does not restart it.
    if (m_close) return;
    // A closing menu no longer takes the pointer or the keys.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clearFocus();
    // Otherwise both animations would drive applyProgress() and pull the menu in opposite
    // directions.
    m_open->stop();
    m_close = new QVariantAnimation(this);
    // Starts from the progress reached, so a half-open menu does not jump. The minimum below keeps
    // progress from rising: from 0.5 the first value would give 0.75, so the menu holds at 0.5
    // until the animation drops under 0.333.
    m_close->setStartValue(m_progress);
    m_close->setEndValue(0.0);
    m_close->setDuration(m_duration);
    // The way back shows on the first two thirds of the time only: the menu
    // stands still for the first third of the close, then shrinks and fades.
    connect(m_close, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applyProgress(qMin(m_progress, 1.5 * v.toDouble())); });
    // A close that ends before its pop (an action's modal dialog ran the
    // animation to its end) still says `closed`: the menu's owner waits for it.
    const auto gone = [this] {
        if (!isPopped()) pop();
        hide();
        deleteLater();
    };
    connect(m_close, &QVariantAnimation::finished, this, gone);
    // No animation is started for a duration of zero, so `finished` would not come and the hiding
    // and deleting happen here instead.
    if (m_duration == 0) {
        // Deleted on a later turn of this loop, after the pop that follows.
        hide();
        deleteLater();
        return;
    }
    m_close->start();
}

// Takes ownership of the entries in either case: they go to the route, or are deleted when there
// is no host. On a null return `done` is not called.
PopupMenuRoute* expandShowMenu(QWidget* context, QRect position, MenuEntries entries, MenuConstraints constraints,
                               int durationMs, Completion<QVariant> done) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host || entries.isEmpty()) {
        qDeleteAll(entries);
        return nullptr;
    }
    auto* route = new PopupMenuRoute(host, position, std::move(entries), constraints, durationMs, std::move(done));
    route->open();
    route->openAnimation()->start();
    return route;
}

// ---- the button ------------------------------------------------------------

ExpandDropdownButton::ExpandDropdownButton(QWidget* trigger, QWidget* parent) : QWidget(parent), m_trigger(trigger) {
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (m_trigger) box->addWidget(m_trigger);
}

// The result is in window coordinates. With offset (0, 30), a button at (900, 200) gives (900,
// 230); with Position::under and a button 20 high it gives (900, 250).
QRect ExpandDropdownButton::menuPosition() const {
    const QPoint topLeft = mapTo(window(), QPoint(0, 0));
    const QPoint offset = m_position == Position::under ? QPoint(0, height()) + m_offset : m_offset;
    return QRect(topLeft + offset, size());
}

// Until a route takes the entries they have no owner, so the exits after the builder has filled
// the list delete them.
void ExpandDropdownButton::showButtonMenu() {
    MenuEntries entries = m_builder ? m_builder() : MenuEntries{};
    if (entries.isEmpty()) return;
    if (!OverlayHost::of(this)) {
        qDeleteAll(entries);
        return;
    }
    QPointer<ExpandDropdownButton> self(this);
    if (m_onOpened) m_onOpened();
    // The opened callback is foreign code and may have deleted this button; no member may be used
    // after that.
    if (!self) {
        qDeleteAll(entries);
        return;
    }
    auto deliver = guarded<QVariant>(this, [this](const QVariant& value) {
        // Cleared before the callbacks, so that a menu opened from within one of them keeps its
        // own m_route.
        m_route = nullptr;
        if (!value.isValid()) {
            if (m_onCanceled) m_onCanceled();
        } else if (m_onSelected) {
            m_onSelected(value);
        }
    });
    m_route = expandShowMenu(this, menuPosition(), std::move(entries), m_constraints, m_durationMs, deliver);
    if (m_route) {
        // A menu whose button is gone acts for nobody: close it, deliver nothing.
        QPointer<PopupMenuRoute> route = m_route;
        // The route is the context object, so the connection ends with it if the menu goes first,
        // as it normally does.
        connect(this, &QObject::destroyed, m_route, [route] {
            if (route) route->dismissSilently();
        });
    }
}

void ExpandDropdownButton::mousePressEvent(QMouseEvent* event) {
    // A press of another button clears the flag, so its release does not open the menu.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ExpandDropdownButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap) showButtonMenu();
}
