#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <functional>
#include <optional>

class QObject;
class QWindow;

// Window-level configuration of the main window: its size rules, the bounds
// kept between runs, and what a close request from outside does.
class WindowConfig {
public:
    static constexpr QSize kMinimumSize{430, 640};
    static constexpr QSizeF kLoginSize{840, 500};
    static constexpr QSizeF kFallbackSize{840, 500};
    static constexpr QSizeF kSmallestDefaultSize{920, 680};
    static constexpr double kDefaultScreenShare = 0.8;
    static constexpr double kSmallestStoredWidth = 400;
    // How much of a restored window must lie on a screen to be reachable.
    static constexpr int kMinVisiblePixels = 48;
    // Set on the window while it shows the sign-in page: the shell that
    // follows a sign-in is centred, whatever bounds an earlier session left.
    static constexpr const char* kSignInShownProperty = "parvokSignInShown";

    // The stored geometry ("windowLeft", "windowTop", "screenWidth", "screenHeight").
    struct StoredBounds {
        double left = 0;
        double top = 0;
        double width = 0;
        double height = 0;
    };
    // What the placement depends on, gathered from the screens and the store.
    struct Screens {
        QSizeF primarySize;               // the primary display's size
        QRect primaryAvailable;           // its work area
        QList<QRect> available;           // the work area of every screen
    };

    // Sets isLoginPage from the stored token: true when "authToken" is empty.
    static void isLoginFuc();

    // The size rules: the login size, else a stored size, else 80 % of the
    // primary display but at least 920 x 680.
    static QSizeF sizeFor(bool isLogin, double storedWidth, double storedHeight, const QSizeF& primarySize);
    // sizeFor with the store and the primary screen; 840 x 500 when no screen
    // can be read (logged "获取屏幕宽高失败 ").
    static QSizeF getSize();

    // The stored bounds when they are usable: left and top >= 0, width >= 400,
    // height >= 0.
    static std::optional<QRectF> usableBounds(const StoredBounds& stored);
    // Where the window opens: the stored bounds when they are usable, leave
    // a reachable part on an available screen and have a left edge other
    // than 0; otherwise the size rules' size centred on the primary screen.
    // On the login page only the stored position is kept.
    static QRect initialGeometry(bool isLogin, const StoredBounds& stored, const Screens& screens);

    static StoredBounds storedBounds();
    static Screens currentScreens();

    // The initial geometry from the store and the current screens; mirrors
    // its size in Global::windowSize. A failure (no screen) is logged
    // "初始化窗口失败: " and gives nothing.
    static std::optional<QRect> startGeometry();
    // Start of a main window that is a plain QWindow: minimum size, frameless
    // caption, the initial geometry, then shown and focused. (A widget window
    // is started by WidgetWindow::setSize, which keeps the widget in step.)
    static void setSize(QWindow* window);

    // Saves the bounds on every move and resize (coalesced per event-loop
    // turn) unless `skip` says the login page is shown.
    static void watchBounds(QWindow* window, std::function<bool()> skip = {});

    // A close request from outside (taskbar, Alt+F4, the window manager):
    // while a detail view is open it only emits "closeDialog" and the window
    // stays; otherwise it reports the use time and ends the process in order.
    static void installCloseHandler(QObject* window);
    // The use-time report that runs before a close ends the process.
    static void setUseTimeReporter(std::function<void()> reporter);
    // The decision of the close handler: true when the close goes ahead.
    static bool handleCloseRequest();
    // A close the session asks for (a logout's SIGTERM, Ctrl+C): it cannot
    // wait for a detail view, so it reports the use time and ends the
    // process in order, as the close handler does.
    static void closeFromSystem();
};
