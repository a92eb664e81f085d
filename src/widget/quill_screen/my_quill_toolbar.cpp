/*
 * Lays out a row of format buttons, moves those that do not fit the measured width into a pop-up
 * menu, and keeps the lit states in step with the controller. A new width posts a rebuild, which
 * asks ToolbarFormat for the split, recreates the bar's widgets and refreshes them. Bar buttons
 * and menu entries both end in tapButton, which toggles the format, refreshes the bar and hands
 * the focus back to the editor. The highlight state lives in highlightOn, while the other states
 * are read from the controller.
 */
#include "widget/quill_screen/my_quill_toolbar.h"

#include "point/send_point_manager.h"
#include "utils/async.h"
#include "widget/image_widget.h"
#include "widget/menu/expand_popup_menu.h"
#include "widget/quill_screen/custom_quill_controller.h"
#include "widget/view_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <limits>

namespace {

constexpr int kGap = 4;
constexpr int kIconPx = 20;
const QColor kOnBox{0xE5, 0xE5, 0xE5};

QWidget* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedSize(1, 16);
    line->setStyleSheet(QStringLiteral("background:#E0E0E0;border:none;"));
    return line;
}

}  // namespace

// ---- ToolbarButton -----------------------------------------------------------

ToolbarButton::ToolbarButton(ToolbarButtonType type, int size, bool inMenu, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_type(type), m_size(size), m_inMenu(inMenu), m_onTap(std::move(onTap)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // A menu entry takes its size from sizeHint and paints its own label, so only a bar button is
    // a fixed square and needs the tooltip.
    if (!inMenu) {
        setFixedSize(size, size);
        setToolTip(ToolbarFormat::info(type).label);
    }
}

void ToolbarButton::setOn(bool on) {
    // refreshStates calls this for each bar button on every selection change, so an unchanged
    // state must not cost a repaint.
    if (m_on == on) return;
    m_on = on;
    update();
}

QString ToolbarButton::iconAsset() const {
    const ToolbarButtonInfo info = ToolbarFormat::info(m_type);
    return m_on ? info.iconOn : info.iconOff;
}

QSize ToolbarButton::sizeHint() const {
    if (!m_inMenu) return {m_size, m_size};
    // Measured with the font paintEvent draws with, or the label could be cut. A label 60 px wide
    // gives 8 + 20 + 8 + 60 + 8 = 104.
    const int text = QFontMetrics(ViewTheme::font(13)).horizontalAdvance(ToolbarFormat::info(m_type).label);
    return {8 + kIconPx + 8 + text + 8, m_size};
}

void ToolbarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kOnBox);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QPixmap icon = ImageWidget::svgPixmap(iconAsset(), QSize(kIconPx, kIconPx), QColor(), devicePixelRatioF());
    // In a 28 px bar button the icon starts at (28 - 20) / 2 = 4; in a menu entry it starts at 8,
    // which puts the label at 8 + 20 + 8 = 36.
    const int left = m_inMenu ? 8 : (width() - kIconPx) / 2;
    painter.drawPixmap(QPoint(left, (height() - kIconPx) / 2), icon);
    if (!m_inMenu) return;
    painter.setPen(ViewTheme::kDark);
    painter.setFont(ViewTheme::font(13));
    painter.drawText(rect().adjusted(left + kIconPx + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     ToolbarFormat::info(m_type).label);
}

void ToolbarButton::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms the tap, and pressing another button meanwhile disarms it. Accepting
    // the event keeps it from reaching the parent widget.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ToolbarButton::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the button, so dragging off it cancels the tap.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && m_onTap) m_onTap();
}

// ---- MyQuillToolbar ----------------------------------------------------------

MyQuillToolbar::MyQuillToolbar(CustomQuillController* controller, QWidget* editor, int buttonSize, int iconSize,
                               QWidget* parent)
    : QWidget(parent), m_controller(controller), m_editor(editor), m_buttonSize(buttonSize), m_iconSize(iconSize) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(0);
    setFixedHeight(buttonSize);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // The layout must not impose the buttons' total width on the toolbar, since the width it is
    // given decides which buttons stay in the bar.
    m_row->setSizeConstraint(QLayout::SetNoConstraint);
    if (m_controller) {
        connect(m_controller, &QuillController::selectionChanged, this, &MyQuillToolbar::refreshStates);
        connect(m_controller, &QuillController::documentReplaced, this, &MyQuillToolbar::refreshStates);
    }
    // highlightOn is public, so a value set from outside has to relight the bar too.
    highlightOn.listen(this, [this](const bool&) { refreshStates(); });
    rebuild();
}

ToolbarButton* MyQuillToolbar::barButton(ToolbarButtonType type) const {
    for (ToolbarButton* button : m_buttons)
        if (button->type() == type) return button;
    return nullptr;
}

void MyQuillToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A posted rebuild reads this when it runs, so after several quick resizes it splits by the
    // newest width. m_lastWidth lets a change of height alone pass without a rebuild.
    m_measuredWidth = width();
    if (m_lastWidth == width()) return;
    m_lastWidth = width();
    // Rebuilding inside the resize would resize the row again: after it.
    postToLoop(this, [this] { rebuild(); });
}

void MyQuillToolbar::rebuild() {
    // Before the first measurement every button stands in the bar.
    const int width = m_measuredWidth.value_or(std::numeric_limits<int>::max());
    std::tie(m_bar, m_menu) = ToolbarFormat::splitButtons(width);
    // takeAt only detaches an item, so the widget and its item are deleted separately, the widget
    // first because it is reached through the item. Spacings and the stretch have a null widget,
    // which delete ignores.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers dangle after the loop above and must be reset before refreshStates walks the
    // list.
    m_buttons.clear();
    m_more = nullptr;
    for (int i = 0; i < m_bar.size(); ++i) {
        const ToolbarButtonType type = m_bar[i];
        auto* button = new ToolbarButton(type, m_buttonSize, false, [this, type] { tapButton(type); }, this);
        m_buttons.append(button);
        m_row->addWidget(button);
        if (i + 1 < m_bar.size()) m_row->addSpacing(kGap);
        // The separator follows the third button. With exactly three in the bar the gap before it
        // is left out, and with fewer there is no separator.
        if (i == 2) {
            m_row->addWidget(separator(this));
            m_row->addSpacing(kGap);
        }
    }
    // Without overflow m_more stays null, and menuPosition then returns an empty rectangle.
    if (!m_menu.isEmpty()) {
        m_more = ImageWidget::showSvg(QStringLiteral("assets/svg/ic_menu_more.svg"), QColor(), kIconPx, kIconPx,
                                      [this] { openMoreMenu(); }, this);
        m_more->setFixedSize(m_buttonSize, m_buttonSize);
        m_more->setFocusPolicy(Qt::NoFocus);
        m_more->setCursor(Qt::PointingHandCursor);
        m_row->addWidget(m_more);
    }
    m_row->addStretch(1);
    refreshStates();
}

bool MyQuillToolbar::isOn(ToolbarButtonType type) const {
    if (type == ToolbarButtonType::highlight) return highlightOn.value();
    return m_controller && ToolbarFormat::isOn(*m_controller, type);
}

// Runs as a slot and as a plain call; sender() tells them apart, so the direct call in tapButton
// does not overwrite the value just flipped.
void MyQuillToolbar::refreshStates() {
    // The highlight button follows the selection whenever it changes; a tap
    // flips it in between.
    if (m_controller && sender() == m_controller) highlightOn.set(ToolbarFormat::isHighlighted(*m_controller));
    for (ToolbarButton* button : m_buttons) button->setOn(isOn(button->type()));
}

void MyQuillToolbar::tapButton(ToolbarButtonType type) {
    if (!m_controller) return;
    if (m_editor && isVisible()) m_editor->setFocus(Qt::OtherFocusReason);
    if (type == ToolbarButtonType::highlight) {
        // toggle is handed the state from before the tap, so the flip has to come after it.
        ToolbarFormat::toggle(*m_controller, type, highlightOn.value());
        highlightOn.set(!highlightOn.value());
    } else {
        ToolbarFormat::toggle(*m_controller, type);
    }
    refreshStates();
    PointActionTypeSend::send(PointActionType::clickRichTextButton);
    // A tap on a menu entry has closed the menu already.
    if (m_route && !m_route->closeAnimation()) m_route->dismissSilently();
    m_inMoreMenu = false;
    // Repeated because dismissing the menu can move the focus after the first call. A hidden
    // toolbar leaves the focus alone.
    if (m_editor && isVisible()) m_editor->setFocus(Qt::OtherFocusReason);
}

QRect MyQuillToolbar::menuPosition() const {
    if (!m_more) return {};
    const QPoint corner = m_more->mapTo(window(), QPoint(0, 0));
    const int n = int(m_menu.size());
    // With two entries the menu is 68 px high and starts 68 + 14 + 10 = 92 px above the button's
    // top, which leaves 24 px between them.
    return {corner + QPoint(-51, -(n * kMenuEntryHeight) - 14 - 10), QSize(kMenuWidth, n * kMenuEntryHeight)};
}

void MyQuillToolbar::openMoreMenu() {
    // m_route becomes null once the route is destroyed, and only then can the menu open again.
    if (m_menu.isEmpty() || m_route) return;
    MenuEntries entries;
    for (ToolbarButtonType type : m_menu) {
        auto* content = new ToolbarButton(type, kMenuEntryHeight, true, {});
        // refreshStates reaches only the bar's buttons, so an entry keeps the state it had when
        // the menu opened.
        content->setOn(isOn(type));
        // The content has no tap action of its own and would accept the press, so mouse events
        // must pass through it to the menu item, whose onTap does the work.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        ExpandPopupMenuItem::Options options;
        options.value = int(type);
        options.onTap = [self = QPointer<MyQuillToolbar>(this), type] {
            if (self) self->tapButton(type);
        };
        options.minHeight = kMenuEntryHeight;
        options.padding = {0, 0, 0, 0};
        entries.append(new ExpandPopupMenuItem(content, options));
    }
    MenuConstraints constraints;
    constraints.minWidth = kMenuWidth;
    constraints.maxWidth = kMenuWidth;
    // Set before the menu is shown and taken back below when no route results.
    m_inMoreMenu = true;
    m_route = expandShowMenu(this, menuPosition(), entries, constraints, kMenuDurationMs,
                             guarded<QVariant>(this, [this](QVariant) { m_inMoreMenu = false; }));
    if (!m_route) m_inMoreMenu = false;
}
