#pragma once

#include "beans/version_models.h"
#include "utils/app_environment.h"
#include "utils/observable.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

// The seams of the start-up sequence. Each step is optional: the parts of the
// application that own a step install it before Global::init runs.
struct StartupSteps {
    std::function<void()> disablePointerResampling;
    std::function<void()> initMediaPlayer;
    std::function<void()> installHttpSettings;
    std::function<void()> startConnectivityWatch;
    // Builds the main window's first page and sizes the window.
    std::function<void()> setWindowSize;
    std::function<void()> registerHotKey;
    std::function<void()> startMultiWindowMessenger;
    // Runs before setWindowSize: the first page's usage event goes through it.
    std::function<void()> createHttpClient;
};

// Process-wide state of the application; never instantiated.
class Global {
public:
    Global() = delete;

    static AppEnvironment runEnv;
    static Observable<bool> isNetWorkConnect;
    static QSizeF windowSize;
    static Observable<QString> newVersion;
    static QString appVersion;
    static QString osVersion;
    static int displayWidth;
    static int displayHeight;
    static int displayRatio;
    // Notes left out of the offline replay: those whose attachment post is
    // running and those a card operation changed before the server had them.
    static QStringList UnUpdateList;
    // Set by the version check: an optional, or a required, update is offered.
    static bool isUpataSys;
    static bool isForceUpataSys;
    // The offered version and its change log as the update dialog lists it.
    static SysVersion profile;
    static QStringList changeBlog;

    // The start-up routine of both windows. Every step is guarded on its own:
    // a failing step is logged "初始化信息失败 " with the error and the next
    // step runs, so an optional service never leaves the store unopened or
    // the window unsized. The HTTP client and the device facts its headers
    // carry are ready before the first page is built. Never throws.
    static void init(bool isSubWindow, const StartupSteps& steps = {});
};

// True while no token is stored or the login page is shown.
extern bool isLoginPage;
// True while a note-detail or video view is open.
extern bool isDetailViewOpen;
