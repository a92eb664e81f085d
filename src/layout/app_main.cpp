#include "layout/app_main.h"

#include "layout/app_page.h"
#include "config/global.h"
#include "db/db_manager.h"
#include "offline/note_sync_state.h"
#include "platform/hot_key.h"
#include "platform/multi_window_manager.h"
#include "platform/native_window_title.h"
#include "platform/mpv_player.h"
#include "platform/mpv_video_thumbnailer.h"
#include "platform/single_instance.h"
#include "platform/ui/sub_window_host.h"
#include "platform/ui/widget_window.h"
#include "config/user_info_manager.h"
#include "http/dio_manager.h"
#include "platform/app_shutdown.h"
#include "platform/termination_signals.h"
#include "app/window_config.h"
#include "platform/qt_translations.h"
#include "utils/path_helper.h"
#include "db/utils_db.h"
#include "http/point_http.h"
#include "connectivity/connectivity_manager.h"
#include "utils/app_settings.h"
#include "utils/log_utils.h"
#include "socket/socket_servers.h"
#include "widget/media/image_preview_page_windows.h"
#include "widget/toast/top_toast.h"
#include "widget/first_frame.h"
#include "widget/view_theme.h"

#include <QApplication>
#include <QMessageBox>
#include <QJsonDocument>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The HTTP client of both windows, with the usage events sent through it.
void createHttpClient() {
    // The newest update time of a pull becomes the stored last-pull time.
    DioManager::getInstance().setPullTimeSink([](UploadMaxTimeType type, const QString& seconds) {
        if (type == UploadMaxTimeType::block)
            Utils::setNoteUpdateTime(seconds);
        else
            Utils::setNoteUpdateTime(std::nullopt, seconds);
    });
    PointHttp::install();
    SocketServers::getDeviceId();
}

// The image-preview window: a second process started by the main window.
int runSubWindow(const QStringList& args) {
    QString error;
    const auto parsed = SubWindowArguments::parse(args.mid(1), &error);
    if (!parsed) {
        std::fprintf(stderr, "multi_window: %s\n", qPrintable(error));
        return 2;
    }
    QApplication::setQuitOnLastWindowClosed(true);
    ViewTheme::apply(*qApp);
    MultiWindowManager::getInstance().setSubWindowId(parsed->windowId);
    StartupSteps steps;
    steps.startMultiWindowMessenger = [] { MultiWindowManager::getInstance().initListen(); };
    steps.createHttpClient = createHttpClient;
    Global::init(true, steps);

    ImagePreviewPageWindows window(parsed->windowId, parsed->arguments);
    window.setWindowTitle(QString());
    window.resize(720, 500);
    SubWindowHost host(&window);
    QObject::connect(&MultiWindowManager::getInstance(), &MultiWindowManager::controlReceived, &host,
                     &SubWindowHost::apply);
    window.show();
    NativeWindowTitle::clear(window.windowHandle());
    TerminationSignals::install([] { AppShutdown::quit(); });
    return QApplication::exec();
}

// A start that must not run says why, on the terminal and in a box.
int refuseStart(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    QMessageBox::warning(nullptr, QStringLiteral("Parvok"), QString::fromUtf8(text));
    return 1;
}

int runMainWindow(const QStringList& args) {
    // A second start only hands over its arguments, before it shows a window
    // or takes the hot key.
    WindowsSingleInstance instance;
    switch (instance.ensureSingleInstance(args, [](const QStringList&) {})) {
    case WindowsSingleInstance::Result::handedOver:
        return 0;
    case WindowsSingleInstance::Result::unreachable:
        return refuseStart(WindowsSingleInstance::kAlreadyRunningText);
    case WindowsSingleInstance::Result::lockUnusable:
        return refuseStart(WindowsSingleInstance::kLockUnusableText);
    case WindowsSingleInstance::Result::first:
    case WindowsSingleInstance::Result::failed:
        break;
    }

    // The root is made once the stored token has been read and the HTTP
    // client exists (both come before the window is sized), so the router
    // starts at the right page and its usage event reaches the server.
    std::unique_ptr<AppPage> page;
    GlobalHotKey hotKey;
    auto ensurePage = [&page] {
        if (page) return;
        page = std::make_unique<AppPage>();
        page->winId();  // the native window exists before it is sized
    };

    // The database file's check runs while the window is built; the
    // single-instance lock is held, so no other client opens the file.
    Global::runEnv = AppSettings::runEnv();
    DBManager::instance().checkAhead();

    StartupSteps steps;
    steps.initMediaPlayer = [] {
        MpvPlayer::prepareLocale();
        MpvVideoThumbnailer::install();
    };
    steps.setWindowSize = [&] {
        ensurePage();
        WidgetWindow::setSize(page.get());
    };
    steps.registerHotKey = [&] {
        ensurePage();
        QWindow* handle = page->windowHandle();
        hotKey.registerHotKey(
            iOpenKey(), [handle] { toggleMainWindow(handle); },
            [] {
                LogUtils::d(QStringLiteral("onKeyUp+") +
                            QString::fromUtf8(QJsonDocument(iOpenKey().toJson()).toJson(QJsonDocument::Compact)));
            });
    };
    steps.startMultiWindowMessenger = [] { MultiWindowManager::getInstance().initListen(); };
    // The watch asks the platform's network service (a plug-in to load) and
    // the first frame shows nothing of its answer, so it starts after it.
    std::vector<std::function<void()>> afterFirstFrame;
    steps.startConnectivityWatch = [&afterFirstFrame] {
        afterFirstFrame.push_back([] { ConnectivityManager::getInstance().initListen(); });
    };
    steps.createHttpClient = createHttpClient;
    Global::init(false, steps);
    if (!page) {
        ensurePage();
        page->show();
    }
    for (std::function<void()>& work : afterFirstFrame) FirstFrame::after(page.get(), page.get(), std::move(work));
    ToastOverlay::install();
    QWindow* handle = page->windowHandle();
    QObject::connect(&instance, &WindowsSingleInstance::activationRequested, handle,
                     [handle] { bringWindowToFront(handle); });
    TerminationSignals::install([] { WindowConfig::closeFromSystem(); });
    return QApplication::exec();
}

}  // namespace

int runApplication(int argc, char* argv[]) {
    LogUtils::installHandler();
    PathHelper::setUserIdProvider([] { return UserInfoManager::getUserId(); });
    AppShutdown::setDatabaseCloser([] { DBManager::instance().close(); });
    // A damaged file's notes that the service may not hold go into the fresh one.
    DbRecovery::setCarriedNotesCondition(NoteSyncState::inStepSql());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Parvok"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARVOK_APP_VERSION));
    QtTranslations::install(app);
    // The window close ends the process through the close handler, in order.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList args = app.arguments().mid(1);
    const bool isSubWindow = !args.isEmpty() && args.first() == QLatin1String("multi_window");
    return isSubWindow ? runSubWindow(args) : runMainWindow(args);
}
