#include "layout/desk_unit_desk_navigation.h"

#include "app/session_state.h"
#include "app/window_config.h"
#include "config/global.h"
#include "config/user_info_manager.h"
#include "db/db_manager.h"
#include "layout/shell_navigator.h"
#include "layout/unit_rail_navigation.h"
#include "pages/app_routes.h"
#include "pages/page_controllers.h"
#include "platform/ui/tray.h"
#include "platform/ui/window_buttons.h"
#include "point/send_point_manager.h"
#include "point/use_time.h"
#include "socket/socket_servers.h"
#include "utils/app_storage_util.h"
#include "utils/async.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "widget/dialog/common_dialog.h"
#include "widget/emoji/emoji_helper.h"
#include "widget/quill_screen/candidate_popup.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <exception>

namespace {
const char* const kHooksProperty = "parvokShellHooks";
}

DeskUnitDeskNavigation::DeskUnitDeskNavigation(AppRouter* router, QWidget* parent)
    : QWidget(parent), m_router(router) {
    setObjectName(QStringLiteral("DeskUnitDeskNavigation"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QList<MenuMeta> menus = UnitRailNavigation::deskNavBarMenus();
    m_rail = new UnitRailNavigation(
        [this](Rail::ActionType action) {
            if (!m_router) return;
            if (actionPushes(action))
                m_router->push(actionPath(action));
            else
                m_router->go(actionPath(action));
        },
        UnitRailNavigation::selectedIndexFor(router->location(), menus), menus);
    row->addWidget(m_rail);
    m_navigator = new ShellNavigator;
    row->addWidget(m_navigator, 1);
    m_buttons = new WindowButtons(this);
    m_buttons->raise();

    // Lifecycle observer and token expiry are set up at insertion; the window
    // work waits for the first frame.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &DeskUnitDeskNavigation::onLifecycle);
    EventBus::instance().on(QStringLiteral("tokenInvalid"), this, [this](const QVariant& a) { onTokenInvalid(a); });
    // Page controllers left from an earlier sign-in go before this shell's
    // pages are built; once they stand, a removal would take the notes
    // page's own controllers from under it.
    PageControllers::removeAll();
    sync();
    // A press anywhere in the shell closes the emoji panel and the editors'
    // pop-ups; they float in windows of their own, so presses on them are
    // not the shell's.
    qApp->installEventFilter(this);
}

DeskUnitDeskNavigation::~DeskUnitDeskNavigation() {
    if (m_window) m_window->removeEventFilter(this);
    EventBus::instance().off(QStringLiteral("netRecover"));
    EventBus::instance().off(QStringLiteral("appOnResume"));
}

void DeskUnitDeskNavigation::sync() {
    if (!m_router) return;
    m_navigator->sync(m_router->stack());
    m_rail->setSelectedIndex(UnitRailNavigation::selectedIndexFor(m_router->location(), UnitRailNavigation::deskNavBarMenus()));
}

void DeskUnitDeskNavigation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstFrameQueued) return;
    m_firstFrameQueued = true;
    // The frame is painted first; the set-up follows on the next loop turn.
    postToLoop(this, [this] { onFirstFrame(); });
}

void DeskUnitDeskNavigation::onFirstFrame() {
    m_window = window();
    ShellWindow::sizeOnFirstFrame(m_window);
    m_window->installEventFilter(this);
    postToLoop(this, [this] {
        ShellWindow::installOnce(m_window);
        // Once the file's check at start-up has answered, not waiting for it here.
        DBManager::instance().whenChecked(this, [this] {
            DBManager::instance().myDB();  // the shared open: the first call opens, later calls reuse it
            showDatabaseNotice();
            m_started = true;
        });
    });
}

// A database file set aside, or none usable, is said once, in words, over the shell.
void DeskUnitDeskNavigation::showDatabaseNotice() {
    const DbOpenNotice notice = DBManager::instance().takeOpenNotice();
    if (notice.kind == DbOpenNotice::Kind::none) return;
    DialogUtil::showNotice(this, notice.message(), QStringLiteral("知道了"));
}

bool DeskUnitDeskNavigation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* press = static_cast<QMouseEvent*>(event);
        // A press the widget ignores comes by again for each of its parents.
        if (widget && (widget == this || isAncestorOf(widget)) && press->timestamp() != m_lastPress) {
            m_lastPress = press->timestamp();
            closePopups(widget);
        }
    }
    if (watched == m_window) {
        if (event->type() == QEvent::WindowActivate)
            UseTime::setGetFocusTime();
        else if (event->type() == QEvent::WindowDeactivate)
            UseTime::reportUseTime();
    }
    return QWidget::eventFilter(watched, event);
}

void DeskUnitDeskNavigation::closePopups(QWidget* pressed) {
    EmojiHelper::instance().hideEmojiToast(pressed);
    TagHeaper::instance().hideEmojiToast(true);
    NoteListHelper::instance().hideEmojiToast(true);
}

void DeskUnitDeskNavigation::onLifecycle(Qt::ApplicationState state) {
    const char* name = QMetaEnum::fromType<Qt::ApplicationState>().valueToKey(state);
    LogUtils::i(QStringLiteral("App的状态 =======> ") + QString::fromLatin1(name ? name : "unknown"));
    SendPointManager::instance().didChangeAppLifecycleState(state);
    if (state == Qt::ApplicationActive)
        EventBus::instance().emit(QStringLiteral("appOnResume"));
    else if (state == Qt::ApplicationSuspended)
        LogUtils::i(QStringLiteral("App paused"));
}

void DeskUnitDeskNavigation::onTokenInvalid(const QVariant& argument) {
    LogUtils::d(QStringLiteral("initTokenInvalidListener---->") + argument.toString());
    QPointer<AppRouter> router = m_router;
    // The dialog belongs to the window: the shell is gone once "/login" shows.
    DialogUtil::showCommonDialogOneButton(window(), [router] {
        UserInfoManager::clear();
        if (router) router->go(QStringLiteral("/login"));
    });
    // The sign-in ends whether or not the notes page was ever opened.
    SessionState::clear();
    PageControllers::removeAll();
    SocketServers::closeSocket();
    if (router) router->go(QStringLiteral("/login"));
    // Every listener goes, this one included: a second "tokenInvalid" finds
    // no one, and the next shell registers its own.
    EventBus::instance().clear();
    UserInfoManager::clear();
}

void DeskUnitDeskNavigation::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_buttons->adjustSize();
    m_buttons->move(width() - m_buttons->width(), 0);
    m_buttons->raise();
}

void DeskUnitDeskNavigation::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0xE8, 0xEA, 0xEA));
}

void ShellWindow::sizeOnFirstFrame(QWidget* window) {
    if (!window) return;
    try {
        const double left = AppStorageUtil::getDouble(QStringLiteral("windowLeft"), 0.0);
        // After the sign-in page (a first sign-in, or one after a token
        // expiry that kept the earlier session's bounds) the window sits
        // where the sign-in window was: it is centred as a new window is.
        const bool afterSignIn = window->property(WindowConfig::kSignInShownProperty).toBool();
        window->setProperty(WindowConfig::kSignInShownProperty, QVariant());
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        QSize size = WindowConfig::getSize().toSize();
        if (afterSignIn && screen) size = size.boundedTo(screen->availableGeometry().size());
        Global::windowSize = QSizeF(size);
        window->resize(size);  // the caption stays hidden: the window is frameless from its start
        if ((left == 0.0 || afterSignIn) && screen) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("初始化窗口失败: ") + QString::fromUtf8(error.what()));
    }
}

void ShellWindow::installOnce(QWidget* window) {
    if (!window || window->property(kHooksProperty).toBool()) return;
    window->setProperty(kHooksProperty, true);
    window->winId();
    QWindow* handle = window->windowHandle();
    WindowConfig::watchBounds(handle, [] { return routeNotifier.value() == QLatin1String("/login"); });
    WindowConfig::setUseTimeReporter([] { UseTime::reportUseTime(); });
    WindowConfig::installCloseHandler(window);
    Tray::initSystemTray(handle, window);
}
