#pragma once

#include "utils/async.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QObject;

// The offered update: its dialog, the installer's download and its start.
//
// Downloaded code never runs unchecked. The installer address must be https
// (plain http only to this machine in the test environment); the file is
// written under a temporary name in the folder "updata", must arrive whole,
// and must carry a valid detached signature (the address with ".sig" added
// to its path) by the publisher's key named in the settings
// (AppSettings::updatePublicKeyFile). Only then is it renamed to its final
// name and handed to the platform's InstallerLauncher. Any failure starts
// nothing and warns: "下载失败，请重试" when the download failed or arrived
// in part, else "更新失败，请联系我们"; the progress dialog and its fallback
// link stay, and the caller hears that the attempt ended.
class DownloadUpdateHelper {
public:
    DownloadUpdateHelper() = delete;

    static inline const QString kFailedText = QStringLiteral("更新失败，请联系我们");
    static inline const QString kDownloadFailedText = QStringLiteral("下载失败，请重试");
    static inline const QString kProgressEvent = QStringLiteral("sysUpdata");
    static inline const QString kInstallErrorEvent = QStringLiteral("updatapError");

    // The dialogs are views: the view layer installs what opens them.
    using DialogPresenter = std::function<void(QObject* context)>;
    static void setDialogPresenter(DialogPresenter presenter);
    // Opens the update dialog for Global::profile; `context` is the view it
    // belongs to. Without a presenter it is logged and nothing opens.
    static void showUpdateDialog(QObject* context);

    // Downloads, checks and installs the offered installer. Progress goes
    // out as "sysUpdata" (the share of the whole installer received).
    // `ended` runs once the attempt is over with no installer started: any
    // failure, or a platform that runs none. Callbacks die with `context`.
    static void DownloadUpdate(QObject* context, Completion<> ended = {});
    // <per-user folder>/updata/Parvok.exe, the folder made when missing;
    // with nobody signed in the folder "updata" of the application folder.
    // Empty when no folder can be made there.
    static QString getFileSavePath();
    // Reveals the verified installer, starts it without arguments and ends
    // this process with code 0. A start refused at once emits
    // "updatapError" (the progress dialog closes) and logs "安装出错".
    // `ended` runs when no installer started.
    static void installUpdate(const QString& path, const Completion<>& ended = {});

    // An installer may come only over https, or over http from this machine
    // while the run environment is "test".
    static bool isAllowedInstallerUrl(const QUrl& url);
    // Where the installer's detached signature lies: its path plus ".sig".
    static QUrl signatureUrl(const QUrl& installerUrl);

    // PUT "/v1/user/cancel_client_upgrade" for the offered version; `done`
    // runs however it ended.
    static void cancelClientUpgrade(QObject* context, Completion<> done);
};
