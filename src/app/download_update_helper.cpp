/*
 * Carries one update attempt from the address in Global::profile to a started installer, as a
 * chain of asynchronous steps. DownloadUpdate checks address, version and folder, and downloads to
 * a hidden partial file; afterDownload then fetches the signature, acceptDownload verifies and
 * renames, and installUpdate hands the file to the platform launcher. Paths, version and the
 * caller's completion travel by value through the callbacks, so the steps share no mutable state
 * of their own. Failures before the launch meet in failUpdate, which logs, warns and ends the
 * attempt. The order matters: the final name is given only after the signature has been verified.
 */
#include "app/download_update_helper.h"

#include "config/global.h"
#include "http/dio_manager.h"
#include "http/token_transport.h"
#include "platform/installer_launcher.h"
#include "utils/app_environment.h"
#include "utils/app_paths.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "utils/installer_signature.h"
#include "utils/log_utils.h"
#include "utils/path_helper.h"
#include "utils/toast_util.h"
#include "utils/utils_version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <exception>

namespace {
const QString kFolder = QStringLiteral("updata");
const QString kFileName = QStringLiteral("Parvok.exe");
// A signature is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxSignatureBytes = 4096;

// Function-local, so it is constructed on first use whatever the order of static initialisation;
// returned by reference, so the setter and showUpdateDialog work on the same object.
DownloadUpdateHelper::DialogPresenter& presenter() {
    static DownloadUpdateHelper::DialogPresenter p;
    return p;
}

// Every end without a started installer reaches `ended`, so the progress
// dialog can let the user out.
void failUpdate(const QPointer<QObject>& context, const Completion<>& ended, const QString& why,
                const QString& text = DownloadUpdateHelper::kFailedText) {
    LogUtils::e(QStringLiteral("更新失败 =======> ") + why);
    ToastUtil::showWaringToast(context, text);
    // The QPointer turns null once the view is destroyed; the completion is then dropped, while
    // the log entry above is still written.
    if (ended && context) ended();
}

// The partial file sits in the target's own folder, so the later rename never crosses a volume.
// For example, "updata/app.exe" gives "updata/.app.exe.download".
QString partialPath(const QString& target) {
    const QFileInfo info(target);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".download"));
}

// The signature, fetched bare: no common headers go with it.
void fetchSignature(const QUrl& url, QObject* context, Completion<std::optional<QByteArray>> done) {
    DioManager& dio = DioManager::getInstance();
    DioManager::RawRequest raw;
    raw.request = QNetworkRequest(url);
    raw.connectMs = dio.timeouts().connectMs;
    raw.receiveMs = dio.timeouts().receiveMs;
    raw.withInterceptor = false;
    dio.send(std::move(raw), context, [done](const DioManager::RawReply& r) {
        // Error, status, emptiness and size all collapse into one "no signature" result. A body of
        // exactly 4096 bytes still passes, one of 4097 does not.
        const bool ok = !r.error && r.status == 200 && !r.body.isEmpty() && r.body.size() <= kMaxSignatureBytes;
        done(ok ? std::optional<QByteArray>(r.body) : std::nullopt);
    });
}

// Checks the downloaded file and moves it to its final name.
bool acceptDownload(const QString& partial, const QString& target, const QString& version, const QByteArray& signature,
                    QString* why) {
    // Verification comes before the target is touched, so a rejected download leaves an earlier
    // installer in place. The version goes into the check, which ties the signature to the offered
    // version as well as to the file.
    if (!InstallerSignature::verifyFile(partial, version, signature, AppSettings::updatePublicKeyFile(), why))
        return false;
    // QFile::rename does not overwrite an existing file, so the earlier installer has to go first.
    if (QFile::exists(target) && !QFile::remove(target)) {
        *why = QStringLiteral("the earlier installer cannot be replaced");
        return false;
    }
    if (!QFile::rename(partial, target)) {
        *why = QStringLiteral("the installer cannot be moved to its name");
        return false;
    }
    return true;
}

// Runs only for a download that arrived whole. From here the partial file is either renamed to the
// target or removed.
void afterDownload(const QUrl& url, const QString& partial, const QString& target, const QString& version,
                   const QPointer<QObject>& context, const Completion<>& ended) {
    fetchSignature(DownloadUpdateHelper::signatureUrl(url), context,
                   [partial, target, version, context, ended](const std::optional<QByteArray>& signature) {
                       // This text stands when no signature came, because the condition below then
                       // stops before acceptDownload; otherwise acceptDownload is given it to fill
                       // with its own reason.
                       QString why = QStringLiteral("no signature beside the installer");
                       if (signature && acceptDownload(partial, target, version, *signature, &why))
                           return DownloadUpdateHelper::installUpdate(target, ended);
                       QFile::remove(partial);
                       failUpdate(context, ended, why);
                   });
}
}  // namespace

void DownloadUpdateHelper::setDialogPresenter(DialogPresenter p) { presenter() = std::move(p); }

void DownloadUpdateHelper::showUpdateDialog(QObject* context) {
    if (!presenter()) {
        LogUtils::e(QStringLiteral("update dialog: no view layer to show it"));
        return;
    }
    presenter()(context);
}

bool DownloadUpdateHelper::isAllowedInstallerUrl(const QUrl& url) {
    // Refuses addresses with embedded user information, whatever their scheme, along with
    // malformed ones and those without a host.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    // All three conditions must hold for plain http, so in other run environments even a loopback
    // address is refused.
    return scheme == QLatin1String("http") && Global::runEnv == AppEnvironment::test &&
           TokenTransport::isLoopbackHost(url.host());
}

// Only the path is extended: "/a/app.exe" with query "v=2" becomes "/a/app.exe.sig" with the same
// query. Appending to the whole address would put the suffix behind the query instead.
QUrl DownloadUpdateHelper::signatureUrl(const QUrl& installerUrl) {
    QUrl url = installerUrl;
    url.setPath(installerUrl.path() + QStringLiteral(".sig"));
    url.setFragment(QString());
    return url;
}

QString DownloadUpdateHelper::getFileSavePath() {
    // Before anyone signs in the folder is the application's own.
    const bool signedIn = !AppStorageUtil::getString(QStringLiteral("userId")).isEmpty();
    const QString base = signedIn ? PathHelper::instance().getHomePath() : AppPaths::appFolder();
    // An empty path is the failure value throughout; DownloadUpdate turns it into a failed
    // attempt.
    if (base.isEmpty()) return QString();
    const QString folder = QDir(base).filePath(kFolder);
    if (!AppPaths::ensureDir(folder)) return QString();
    return QDir(folder).filePath(kFileName);
}

void DownloadUpdateHelper::DownloadUpdate(QObject* context, Completion<> ended) {
    const QPointer<QObject> owner(context);
    // An empty completion stays empty, so the later tests of `ended` still tell whether the caller
    // wants to be called.
    if (ended) ended = guarded(context, std::move(ended));
    try {
        const QString address = Global::profile.downloadUrl;
        if (address.isEmpty()) return failUpdate(owner, ended, QStringLiteral("no installer address"));
        // Strict parsing makes a malformed address invalid instead of repairing it, and
        // isAllowedInstallerUrl then refuses it.
        const QUrl url(address, QUrl::StrictMode);
        if (!isAllowedInstallerUrl(url))
            return failUpdate(owner, ended, QStringLiteral("the installer address is not https"));
        // The installer is checked as this version; one not newer than the
        // running client is never fetched.
        const QString version = Global::profile.latestVersion;
        // The result has three states, and comparing with true refuses two of them: false for a
        // version that is not newer, and no value for one that cannot be compared. The running
        // version is compared without its build part.
        if (Utils::tryCheckForUpdate(Utils::versionWithoutBuild(Global::appVersion), version) != true)
            return failUpdate(owner, ended,
                              QStringLiteral("the offered version is not newer than the running one: ") + version);
        const QString target = getFileSavePath();
        if (target.isEmpty()) return failUpdate(owner, ended, QStringLiteral("no folder for the installer"));
        const QString partial = partialPath(target);
        auto progress = [](double fraction) { EventBus::instance().emit(kProgressEvent, fraction); };
        // The callback owns copies of the address and version, so a version reply that replaces
        // Global::profile during the download cannot change what the file is checked against.
        DioManager::getInstance().downloadFile(
            url.toString(), partial, progress, context,
            [url, partial, target, version, owner, ended](std::optional<bool> whole) {
                // No value means the download failed, false that it ended incomplete. Both lose
                // the partial file and show the retry text; only true goes on to the signature.
                if (whole == true) return afterDownload(url, partial, target, version, owner, ended);
                QFile::remove(partial);
                // A download that did not arrive whole may do so the next time.
                failUpdate(owner, ended,
                           whole ? QStringLiteral("the installer arrived in part")
                                 : QStringLiteral("the installer download failed"),
                           kDownloadFailedText);
            });
    } catch (const std::exception& ex) {
        failUpdate(owner, ended, QString::fromUtf8(ex.what()));
    }
}

void DownloadUpdateHelper::installUpdate(const QString& path, const Completion<>& ended) {
    InstallerLauncher& launcher = installerLauncher();
    // A failed reveal is only logged, since the start below does not depend on it.
    if (!launcher.reveal(path)) LogUtils::e(QStringLiteral("显示安装包失败 =======> ") + path);
    switch (launcher.start(path, {})) {
    // The process ends here, so `ended` is not called on this path.
    case InstallerLauncher::Start::started: return launcher.exit(0);
    case InstallerLauncher::Start::unsupported:
        // The user starts the revealed installer; nothing more happens here.
        ToastUtil::showSuccess(QStringLiteral("新版本安装包已下载"));
        if (ended) ended();
        return;
    case InstallerLauncher::Start::failed:
        LogUtils::e(QStringLiteral("安装出错 =======> the installer could not be started: ") + path);
        // The event goes out before `ended`, so its listeners hear of the refused start first.
        EventBus::instance().emit(kInstallErrorEvent);
        if (ended) ended();
        return;
    }
}

void DownloadUpdateHelper::cancelClientUpgrade(QObject* context, Completion<> done) {
    HttpOptions options;
    options.withLoading = false;
    // An empty handler in place of a message: the user is not told when this request fails.
    options.fail = [](std::optional<int>, const QString&) {};
    DioManager::getInstance().executePut(QStringLiteral("/v1/user/cancel_client_upgrade"),
                                         QJsonObject{{"version", Global::profile.latestVersion}}, context,
                                         [done](const QJsonValue&) {
                                             // The reply is ignored; the caller only learns that
                                             // the request is over.
                                             if (done) done();
                                         },
                                         options);
}
