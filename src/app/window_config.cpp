/*
 * Decides where the main window opens, saves its geometry as the user moves or resizes it, and
 * rules on close requests. At start isLoginFuc must run first, once the store is open, because the
 * login flag chooses between the fixed login size and the stored one; setSize then applies the
 * result of startGeometry. From there watchBounds writes changes back through
 * GlobalAction::saveScreenSize, which feeds the next start. Closing goes through the event filter
 * or closeFromSystem, and both report the use time before they quit the application.
 */
#include "app/window_config.h"

#include "app/global_action.h"
#include "config/global.h"
#include "platform/app_shutdown.h"
#include "utils/app_storage_util.h"
#include "utils/async.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <exception>
#include <stdexcept>

namespace {
std::function<void()>& useTimeReporter() {
    static std::function<void()> reporter;
    return reporter;
}

// A reporter that throws a std::exception is only logged, so it cannot keep the application from
// closing.
void reportUseTime() {
    if (!useTimeReporter()) return;
    try {
        useTimeReporter()();
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("reporting the use time failed: ") + QString::fromUtf8(ex.what()));
    }
}

// One screen alone must show enough of the window in both directions; parts on two screens are not
// added up. A screen the window misses yields an empty intersection and fails the test.
bool reachable(const QRect& rect, const QList<QRect>& screens) {
    for (const QRect& screen : screens) {
        const QRect part = rect.intersected(screen);
        if (part.width() >= WindowConfig::kMinVisiblePixels && part.height() >= WindowConfig::kMinVisiblePixels)
            return true;
    }
    return false;
}

// An 800x600 window in a 1920x1040 area at the origin lands at (560, 220). One 2000 wide would
// start at -40 and is moved to 0.
QRect centredOn(const QRect& area, const QSize& size) {
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(area.center());
    // A window larger than the work area keeps its caption on screen.
    rect.moveTopLeft(QPoint(qMax(rect.left(), area.left()), qMax(rect.top(), area.top())));
    return rect;
}

class CloseFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
        if (!WindowConfig::handleCloseRequest()) {
            event->ignore();
            // Returning true swallows the event, so the window never sees it and stays open.
            return true;
        }
        event->accept();
        AppShutdown::quit();
        // The event still travels on to the window, which closes in the usual way while the
        // application quits.
        return false;
    }
};
}  // namespace

void WindowConfig::isLoginFuc() {
    isLoginPage = AppStorageUtil::getString(QStringLiteral("authToken")).isEmpty();
}

// The order is login size, then a stored size, then a share of the primary screen. A stored size
// counts only when both sides are positive.
QSizeF WindowConfig::sizeFor(bool isLogin, double storedWidth, double storedHeight, const QSizeF& primarySize) {
    if (isLogin) return kLoginSize;
    if (storedWidth > 0 && storedHeight > 0) return {storedWidth, storedHeight};
    const QSizeF share = primarySize * kDefaultScreenShare;
    // One side below the minimum replaces both, so the default never mixes a screen share with a
    // fixed side.
    if (share.width() < kSmallestDefaultSize.width() || share.height() < kSmallestDefaultSize.height())
        return kSmallestDefaultSize;
    return share;
}

QSizeF WindowConfig::getSize() {
    try {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) throw std::runtime_error("no primary screen");
        return sizeFor(isLoginPage, AppStorageUtil::getDouble(QStringLiteral("screenWidth"), 0.0),
                       AppStorageUtil::getDouble(QStringLiteral("screenHeight"), 0.0), screen->size());
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("获取屏幕宽高失败 ") + QString::fromUtf8(ex.what()));
        return kFallbackSize;
    }
}

std::optional<QRectF> WindowConfig::usableBounds(const StoredBounds& s) {
    // A negative edge or too small a width makes the stored rectangle unusable, and
    // initialGeometry then centres the window. A missing value reads as 0.0, so an empty store
    // should fail here on its width.
    if (s.left >= 0 && s.top >= 0 && s.width >= kSmallestStoredWidth && s.height >= 0)
        return QRectF(s.left, s.top, s.width, s.height);
    return std::nullopt;
}

QRect WindowConfig::initialGeometry(bool isLogin, const StoredBounds& stored, const Screens& screens) {
    const QSize size = sizeFor(isLogin, stored.width, stored.height, screens.primarySize).toSize();
    const auto bounds = usableBounds(stored);
    // A stored left edge of exactly 0 means "never placed": centre the window.
    if (bounds && stored.left != 0) {
        // The login window returns to the stored corner but keeps its own size; otherwise the
        // whole stored rectangle is used.
        const QRect rect = isLogin ? QRect(bounds->topLeft().toPoint(), size) : bounds->toRect();
        // A position on a monitor that is no longer connected fails this test and falls through to
        // centring.
        if (reachable(rect, screens.available)) return rect;
    }
    return centredOn(screens.primaryAvailable, size);
}

WindowConfig::StoredBounds WindowConfig::storedBounds() {
    return {AppStorageUtil::getDouble(QStringLiteral("windowLeft"), 0.0),
            AppStorageUtil::getDouble(QStringLiteral("windowTop"), 0.0),
            AppStorageUtil::getDouble(QStringLiteral("screenWidth"), 0.0),
            AppStorageUtil::getDouble(QStringLiteral("screenHeight"), 0.0)};
}

WindowConfig::Screens WindowConfig::currentScreens() {
    Screens out;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        out.primarySize = primary->size();
        // The full size serves for the default share, while the available area, without taskbars,
        // serves for placing the window.
        out.primaryAvailable = primary->availableGeometry();
    }
    for (const QScreen* screen : QGuiApplication::screens()) out.available << screen->availableGeometry();
    return out;
}

std::optional<QRect> WindowConfig::startGeometry() {
    try {
        if (!QGuiApplication::primaryScreen()) throw std::runtime_error("no primary screen");
        const QRect geometry = initialGeometry(isLoginPage, storedBounds(), currentScreens());
        // Mirrored before the window is shown, so code that builds pages can already read the
        // size.
        Global::windowSize = QSizeF(geometry.size());
        return geometry;
    } catch (const std::exception& ex) {
        LogUtils::e(QStringLiteral("初始化窗口失败: ") + QString::fromUtf8(ex.what()));
        return std::nullopt;
    }
}

void WindowConfig::setSize(QWindow* window) {
    if (!window) return;
    window->setFlag(Qt::FramelessWindowHint, true);
    window->setMinimumSize(kMinimumSize);
    // Clearing maximised and minimised states first lets the geometry below apply to a normal
    // window. When there is no start geometry, the window is shown with the one it has.
    window->setWindowStates(Qt::WindowNoState);
    if (const auto geometry = startGeometry()) window->setGeometry(*geometry);
    window->show();
    window->requestActivate();
}

// Joins a burst of changes into one save. Dragging changes x and y separately; the first signal
// queues the save, and later ones return early until it has run.
void WindowConfig::watchBounds(QWindow* window, std::function<bool()> skip) {
    if (!window) return;
    // Shared, because the handlers are copied into four connections and must all see the same
    // flag.
    auto pending = std::make_shared<bool>(false);
    QPointer<QWindow> guard(window);
    auto schedule = [guard, pending, skip] {
        if (*pending || !guard) return;
        *pending = true;
        postToLoop(guard, [guard, pending, skip] {
            *pending = false;
            // A given `skip` replaces the login test. Without one nothing is saved on the login
            // page, whose fixed size would otherwise overwrite the user's own.
            if (!guard || (skip ? skip() : isLoginPage)) return;
            // A minimised window reports no usable position on some platforms.
            if (guard->windowStates() & Qt::WindowMinimized) return;
            const QRect g = guard->geometry();
            LogUtils::d(QStringLiteral("windowSize: %1 %2 %3 %4").arg(g.width()).arg(g.height()).arg(g.top()).arg(g.left()));
            // The edges are computed because QRect::right() is left + width - 1: for left 100 and
            // width 1200 it gives 1299, and the window would shrink by one pixel with each save
            // and restart.
            GlobalAction::saveScreenSize(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
        });
    };
    auto moved = [schedule] {
        LogUtils::d(QStringLiteral("Window moved!"));
        schedule();
    };
    QObject::connect(window, &QWindow::xChanged, window, moved);
    QObject::connect(window, &QWindow::yChanged, window, moved);
    QObject::connect(window, &QWindow::widthChanged, window, schedule);
    QObject::connect(window, &QWindow::heightChanged, window, schedule);
}

void WindowConfig::setUseTimeReporter(std::function<void()> reporter) { useTimeReporter() = std::move(reporter); }

// With a detail view open, the request closes that view instead of the window, and no use time is
// reported yet. False tells the caller to keep the window.
bool WindowConfig::handleCloseRequest() {
    if (isDetailViewOpen) {
        eventBus().emit(QStringLiteral("closeDialog"));
        return false;
    }
    reportUseTime();
    return true;
}

// Unlike handleCloseRequest this does not ask about an open detail view, so the application quits
// in either case.
void WindowConfig::closeFromSystem() {
    reportUseTime();
    AppShutdown::quit();
}

void WindowConfig::installCloseHandler(QObject* window) {
    // The window is the filter's parent and deletes it, so the filter lives as long as the window
    // does.
    if (window) window->installEventFilter(new CloseFilter(window));
}
