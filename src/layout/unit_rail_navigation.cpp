/*
 * Draws the shell's left rail and reports what is pressed in it. The avatar, menu entries and
 * bottom icons lead to trigger(), which hands an action to the callback given at construction; the
 * selection does not change there but comes back through setSelectedIndex(). The rail runs one
 * animation per menu entry, and the entry reads its value while painting. m_menus, m_items and
 * m_controllers run in parallel by index. Two event-bus listeners reload the avatar and open the
 * portrait view.
 */
#include "layout/unit_rail_navigation.h"

#include "config/user_info_manager.h"
#include "http/dio_manager.h"
#include "http/user_portrait_apis.h"
#include "oss/signed_url.h"
#include "pages/content/user_portrait/user_portrait_view.h"
#include "platform/ui/window_buttons.h"
#include "utils/clock.h"
#include "utils/event_bus.h"
#include "widget/common/feedback_widget.h"
#include "widget/common/shapes.h"
#include "widget/image_widget.h"
#include "widget/tooltip/extended_tool_tip.h"
#include "widget/view_theme.h"

#include <algorithm>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {
const QColor kGreen{0x08, 0xB8, 0x60};
const QColor kIconGrey{0x7C, 0x82, 0x8D};

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// The avatar's tap: a plain widget around the circle with a click cursor.
class TapArea : public HoverTapWidget {
public:
    TapArea(QWidget* child, std::function<void()> onTap) : HoverTapWidget(std::move(onTap)) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(child);
    }
};
}  // namespace

// The shell's callback gets its route here, so a new action needs a case of its own; a value
// outside the cases yields an empty string. Note that knowledge leads to "/album".
QString actionPath(Rail::ActionType action) {
    switch (action) {
    case Rail::ActionType::home: return QStringLiteral("/home");
    case Rail::ActionType::note: return QStringLiteral("/note");
    case Rail::ActionType::netdisk: return QStringLiteral("/netdisk");
    case Rail::ActionType::knowledge: return QStringLiteral("/album");
    case Rail::ActionType::aboutparvok: return QStringLiteral("/aboutparvok");
    case Rail::ActionType::recycle: return QStringLiteral("/recycle");
    case Rail::ActionType::settings: return QStringLiteral("/setting");
    case Rail::ActionType::collection: return QStringLiteral("/collection");
    }
    return QString();
}

// Decides how the shell navigates: it calls push() for these two actions and go() for the rest.
bool actionPushes(Rail::ActionType action) { return action == Rail::ActionType::settings || action == Rail::ActionType::collection; }

UnitRailMenu::UnitRailMenu(const MenuMeta& meta, QVariantAnimation* controller, std::function<void()> onTap,
                           QWidget* parent)
    : HoverTapWidget(std::move(onTap), parent), m_meta(meta), m_controller(controller) {
    // Qt repaints a widget with this attribute when the pointer enters or leaves, which keeps the
    // hover fill in paintEvent() current.
    setAttribute(Qt::WA_Hover);
    // The label is drawn under the 34 px icon box and must not be cut when
    // the user enlarges the text.
    ViewTheme::followTextScale(this, [this] {
        const int grown = QFontMetrics(ViewTheme::font(11)).height() - QFontMetrics(ViewTheme::font(11, QFont::Normal, true)).height();
        m_height = kHeight + std::max(0, grown);
        setMinimumHeight(m_height);
        updateGeometry();
        update();
    });
    if (controller) connect(controller, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void UnitRailMenu::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    update();
}

// Maps the animation's 0 to 1 onto 0.82 to 0.95, so halfway gives 0.885. Without a controller the
// entry stays at the resting 0.82.
double UnitRailMenu::widthFactor() const {
    const double v = m_controller ? m_controller->currentValue().toDouble() : 0.0;
    return 0.82 + (0.95 - 0.82) * v;
}

QSize UnitRailMenu::sizeHint() const { return {int(kWidth * widthFactor()), m_height}; }

// Shrinks the label a pixel at a time until it fits the entry's width, stopping at 6 px even if
// the label is still too wide.
QFont UnitRailMenu::labelFont() const {
    QFont font = ViewTheme::font(11);
    const int room = width();
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(m_meta.label) > room)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

void UnitRailMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon box grows a little with the entry's animation.
    const double scale = widthFactor() / 0.95;
    // Dividing by 0.95 makes the grown state full size: a box of 34 and an icon of 24. At rest the
    // scale is 0.82 / 0.95, about 0.863, which truncates to 29 and 20.
    const int box = int(34 * scale);
    const QRect boxRect((width() - box) / 2, 0, box, box);
    QColor fill = Qt::transparent;
    if (m_selected)
        fill = withAlpha(kGreen, 0.2);
    else if (isHovered())
        fill = withAlpha(QColor(0xF3, 0xF3, 0xF3), 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(boxRect, 6, 6);
    const int icon = int(24 * scale);
    const QColor tint = m_selected ? kGreen : withAlpha(kIconGrey, 0.8);
    const QPixmap pix = ImageWidget::svgPixmap(currentIcon(), QSize(icon, icon), tint, devicePixelRatioF());
    // QRect's center() rounds down for an even size, and the added 1 makes up for it: a 34 px box
    // at x 0 has its centre at 16, so the icon starts at 16 - 12 + 1 = 5, with 5 px left on both
    // sides.
    p.drawPixmap(QRect(boxRect.center().x() - icon / 2 + 1, boxRect.center().y() - icon / 2 + 1, icon, icon), pix);
    p.setPen(m_selected ? kGreen : kIconGrey);
    p.setFont(labelFont());
    p.drawText(QRect(0, boxRect.bottom() + 4, width(), height() - boxRect.bottom() - 4),
               Qt::AlignHCenter | Qt::AlignTop, m_meta.label);
}

UnitRailNavigation::UnitRailNavigation(std::function<void(Rail::ActionType)> onAction, std::optional<int> selectedIndex,
                                       QList<MenuMeta> menus, QWidget* parent)
    : QWidget(parent), m_onAction(std::move(onAction)), m_selected(selectedIndex), m_menus(std::move(menus)) {
    setObjectName(QStringLiteral("UnitRailNavigation"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    outer->addWidget(new DragToMoveAreaNoDouble(content));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 20, 0, 0);
    column->setSpacing(0);
    content->setFixedWidth(52 + 10);

    column->addSpacing(15);
    m_avatar = new CircleImage(QPixmap(), 40);
    column->addWidget(new TapArea(m_avatar, [this] { trigger(Rail::ActionType::settings); }), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_menuColumn = new QVBoxLayout;
    m_menuColumn->setSpacing(10);
    column->addLayout(m_menuColumn);
    column->addStretch(1);
    m_about = bottomIcon(QStringLiteral("assets/svg/about_parvok.svg"), QStringLiteral("Parvok"), Rail::ActionType::aboutparvok);
    m_recycle = bottomIcon(QStringLiteral("assets/svg/ic_recycle.svg"), QStringLiteral("回收站"), Rail::ActionType::recycle);
    m_setting = bottomIcon(QStringLiteral("assets/svg/ic_setting.svg"), QStringLiteral("设置"), Rail::ActionType::settings);
    for (FeedbackWidget* feedback : {m_about, m_recycle, m_setting}) {
        // The tooltip wraps its trigger and shows to its right.
        QWidget* icon = new SelfTooltip(feedback, feedback->property("tooltip").toString());
        column->addSpacing(5);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(5);
    }
    column->addSpacing(20);

    buildMenus();
    loadAvatar();
    EventBus::instance().on(QStringLiteral("updataUserInfo"), this, [this](const QVariant&) { loadAvatar(); });
    EventBus::instance().on(QStringLiteral("showUserPortrait"), this, [this](const QVariant&) { showUserPortrait(); });
}

UnitRailNavigation::~UnitRailNavigation() {
    // Only this rail's own listener goes: a rail being replaced must not take
    // its successor's with it.
    EventBus::instance().offOwner(QStringLiteral("updataUserInfo"), this);
    EventBus::instance().offOwner(QStringLiteral("showUserPortrait"), this);
}

void UnitRailNavigation::showUserPortrait() {
    // Two waits lie between the event and the view: the category request, then the delay. The
    // category is copied into the timer's callback so that it outlives the request's own; a
    // request without a result shows nothing.
    UserPortraitApis::getPortraitCategory(this, [this](std::optional<PortraitCategoryModel> root) {
        if (!root) return;
        AppTimer::singleShot(kPortraitDelayMs, this, [this, root = *root] { UserPortraitView::show(this, root); });
    });
}

// The order carries meaning: buildMenus() casts an entry's position to the action it triggers, so
// moving or inserting an entry changes where the ones after it lead, whatever their path says. The
// path serves selectedIndexFor().
QList<MenuMeta> UnitRailNavigation::deskNavBarMenus() {
    return {
        {QStringLiteral("Parvok"), QStringLiteral("/home"), QStringLiteral("assets/svg/ic_note.svg"),
         QStringLiteral("assets/svg/ic_noteAction.svg")},
        {QStringLiteral("笔记"), QStringLiteral("/note"), QStringLiteral("assets/svg/ic_noteMenu.svg"),
         QStringLiteral("assets/svg/ic_noteMenuAction.svg")},
        {QStringLiteral("网盘"), QStringLiteral("/netdisk"), QStringLiteral("assets/svg/ic_cloudDisk.svg"),
         QStringLiteral("assets/svg/ic_cloudDiskAction.svg")},
        {QStringLiteral("相册"), QStringLiteral("/album"), QStringLiteral("assets/svg/ic_albumAction.svg"),
         QStringLiteral("assets/svg/ic_albumAction.svg")},
    };
}

// Takes the first path segment of the location and returns the first menu whose path contains it:
// "/note/12" yields "/note" and index 1. "/setting" is in none of the desktop menus' paths, so no
// entry is selected.
std::optional<int> UnitRailNavigation::selectedIndexFor(const QString& location, const QList<MenuMeta>& menus) {
    static const QRegularExpression segment(QStringLiteral("/\\w+"));
    const QRegularExpressionMatch match = segment.match(location);
    if (!match.hasMatch()) return std::nullopt;
    for (int i = 0; i < menus.size(); ++i)
        if (menus[i].path.contains(match.captured(0))) return i;
    return std::nullopt;
}

void UnitRailNavigation::trigger(Rail::ActionType action) {
    if (m_onAction) m_onAction(action);
}

FeedbackWidget* UnitRailNavigation::bottomIcon(const QString& asset, const QString& tooltip, Rail::ActionType action) {
    SvgIcon* icon = ImageWidget::showSvg(asset, withAlpha(kIconGrey, 0.8), 24, 24);
    auto* feedback = new FeedbackWidget(icon, [this, action] { trigger(action); });
    feedback->setCursor(Qt::PointingHandCursor);
    feedback->setProperty("tooltip", tooltip);
    return feedback;
}

void UnitRailNavigation::buildMenus() {
    // Entries go before the animations, since each entry reads its own while painting.
    for (UnitRailMenu* item : m_items) delete item;
    for (QVariantAnimation* c : m_controllers) delete c;
    m_items.clear();
    m_controllers.clear();
    // Without a selection the first entry starts at the grown size yet is not coloured, because an
    // empty optional equals no index in the setSelected() call below.
    const int start = m_selected.value_or(0);
    for (int i = 0; i < m_menus.size(); ++i) {
        auto* controller = new QVariantAnimation(this);
        controller->setStartValue(0.0);
        controller->setEndValue(1.0);
        controller->setDuration(kAnimationMs);
        // Setting the time puts an idle animation straight at its end or start value, so a freshly
        // built rail shows its selection without motion.
        controller->setCurrentTime(i == start ? kAnimationMs : 0);
        m_controllers << controller;
        const Rail::ActionType action = static_cast<Rail::ActionType>(i);
        auto* item = new UnitRailMenu(m_menus[i], controller, [this, action] { trigger(action); });
        item->setSelected(m_selected == i);
        m_items << item;
        m_menuColumn->addWidget(item);
    }
}

// m_selected survives the change and applies to the new list by index; one beyond its end marks no
// entry.
void UnitRailNavigation::setMenus(const QList<MenuMeta>& menus) {
    m_menus = menus;
    buildMenus();
}

void UnitRailNavigation::setSelectedIndex(std::optional<int> index) {
    if (index == m_selected) return;
    auto run = [this](std::optional<int> i, QAbstractAnimation::Direction direction) {
        if (!i || *i < 0 || *i >= m_controllers.size()) return;
        QVariantAnimation* c = m_controllers[*i];
        c->setDirection(direction);
        // A running animation only turns round and goes on from its present value, so quick
        // changes do not jump. A stopped one is started, and Qt begins a backward run at the end,
        // going from 1 to 0.
        if (c->state() != QAbstractAnimation::Running) c->start();
    };
    run(m_selected, QAbstractAnimation::Backward);
    run(index, QAbstractAnimation::Forward);
    m_selected = index;
    for (int i = 0; i < m_items.size(); ++i) m_items[i]->setSelected(m_selected == i);
}

// Resolves the avatar in steps: stored path, signed URL, downloaded bytes, pixmap. An empty URL, a
// failed download or undecodable bytes end in an empty pixmap, which replaces the earlier picture.
void UnitRailNavigation::loadAvatar() {
    const auto user = UserInfoManager::getUserInfo();
    m_avatarPath = user ? user->avatar : QString();
    SignedUrl::getOssUrl(m_avatarPath, this, [this](const QString& url) {
        m_avatarUrl = url;
        if (m_avatarUrl.isEmpty()) {
            m_avatar->setImage(QPixmap());
            return;
        }
        DioManager::getInstance().download(m_avatarUrl, this, [this](std::optional<QByteArray> bytes) {
            QPixmap image;
            if (bytes) image.loadFromData(*bytes);
            m_avatar->setImage(image);
        });
    });
}
