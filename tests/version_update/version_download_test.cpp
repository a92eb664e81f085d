// The installer download against the development server's download host:
// only a whole file signed by the publisher reaches the launcher, in the
// order reveal, start without arguments, exit 0; every other download
// starts nothing and warns. No sign-in header goes to the download host.
#include "version_fixture.h"

#include "app/download_update_helper.h"
#include "config/global.h"
#include "http/api_interceptor.h"
#include "pages/content/widget/content_page_services.h"
#include "platform/utils_system.h"
#include "support/log_capture.h"
#include "utils/app_settings.h"
#include "utils/event_bus.h"
#include "utils/utils.h"
#include "widget/common/progress_indicators.h"
#include "widget/common/text_button.h"
#include "widget/dialog/update_version_dialog.h"
#include "widget/dialog/updating_dialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

class VersionDownloadTest : public test::VersionServerTest {
protected:
    QString target() const { return DownloadUpdateHelper::getFileSavePath(); }
    // Every file left in the folder "updata".
    QStringList updataFiles() const {
        // Hidden files are listed as well, so a leftover under a hidden name counts. A folder that
        // does not exist gives an empty list.
        return QDir(QFileInfo(target()).path()).entryList(QDir::Files | QDir::Hidden);
    }
    // Compared as a whole list, so a changed order, a repeated call, an extra one or anything
    // after the path in the start line fails the test.
    QStringList expectedLaunch() const {
        return {QStringLiteral("reveal ") + target(), QStringLiteral("start ") + target(), QStringLiteral("exit 0")};
    }
};

TEST_F(VersionDownloadTest, ASignedInstallerIsRenamedRevealedStartedWithoutArgumentsAndTheProcessEnds) {
    const QByteArray bytes = offerSignedInstaller();
    QList<double> progress;
    // Declared after the list, so it is destroyed first: the handler's context is gone before the
    // list the handler writes to.
    QObject listener;
    EventBus::instance().on(DownloadUpdateHelper::kProgressEvent, &listener,
                            [&](const QVariant& v) { progress << v.toDouble(); });
    downloadAndWait();
    EXPECT_EQ(launcher->calls, expectedLaunch());
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(' ').toStdString();
    QFile file(target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // The signature is fetched too but must leave no file here, since the installer is the whole
    // listing.
    EXPECT_EQ(updataFiles(), QStringList{QStringLiteral("Parvok.exe")});  // no temporary file left
    // An assertion rather than an expectation, because last() must not be called on an empty list.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
}

TEST_F(VersionDownloadTest, EveryDownloadThatIsNotTheWholeSignedFileStartsNothingAndWarns) {
    struct Row {
        const char* name;
        // Kept as a function because the table is built before the loop: each change has to wait
        // until its own round has restored a good offer.
        std::function<void()> arrange;
        QString warning;
    };
    // A download that failed may succeed when tried again; an installer that
    // cannot be trusted or fetched from where it is offered will not.
    const QString retry = DownloadUpdateHelper::kDownloadFailedText;
    const QString contact = DownloadUpdateHelper::kFailedText;
    const Row rows[] = {
        {"truncated", [&] { version->setFault(DevVersion::Fault::truncate); }, retry},
        {"tampered", [&] { version->setFault(DevVersion::Fault::tamper); }, contact},
        {"unsigned", [&] { version->setFault(DevVersion::Fault::unsignedFile); }, contact},
        {"not found", [&] { version->setFault(DevVersion::Fault::missing); }, retry},
        {"signed by another key", [&] {
             // The signature is well formed and covers the right bytes and the offered version;
             // what is wrong is the key, which is not the one the client is configured with.
             test::SigningKey stranger;
             const QByteArray bytes(4096, 'x');
             version->setInstaller(bytes, stranger.signInstaller(bytes, QString::fromLatin1(kOfferedVersion)));
         }, contact},
        {"an older installer, signed as what it is, offered as newer", [&] {
             // Key and bytes are right here. The signature was made for 1.1.0 while the offer
             // still names the newer version, so the refusal shows that the version is part of
             // what is checked.
             const QByteArray older(4096, 'o');
             version->setInstaller(older, key->signInstaller(older, QStringLiteral("1.1.0")));
         }, contact},
        {"signed over the file's bytes alone", [&] {
             // sign covers the bytes without a version, unlike signInstaller. Accepting this would
             // let one signature serve for whatever version the offer names.
             const QByteArray bytes(4096, 'b');
             version->setInstaller(bytes, key->sign(bytes));
         }, contact},
        {"offered as the running version", [&] {
             // Offer and signature agree on 1.2.3, so the signature holds and the refusal has to
             // come from the version not being newer than the running one.
             Global::profile.latestVersion = QStringLiteral("1.2.3");
             const QByteArray bytes(4096, 'r');
             version->setInstaller(bytes, key->signInstaller(bytes, QStringLiteral("1.2.3")));
         }, contact},
        {"offered as an older version", [&] {
             // The same with 1.1.0: a genuine signature for an older version must not allow a step
             // back.
             Global::profile.latestVersion = QStringLiteral("1.1.0");
             const QByteArray bytes(4096, 'r');
             version->setInstaller(bytes, key->signInstaller(bytes, QStringLiteral("1.1.0")));
         }, contact},
        {"no version offered", [&] { Global::profile.latestVersion.clear(); }, contact},
        {"no key configured", [&] { qunsetenv("PARVOK_UPDATE_PUBLIC_KEY_FILE"); }, contact},
        {"plain http elsewhere", [&] { Global::profile.downloadUrl = "http://download.example.com/updata/Parvok.exe"; }, contact},
        {"plain http here outside the test environment", [&] { Global::runEnv = AppEnvironment::release; }, contact},
        {"no address", [&] { Global::profile.downloadUrl.clear(); }, contact},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // First everything an earlier row may have changed is set back: the fault, the key file
        // and the environment. The row's own change comes last, as offerSignedInstaller would
        // otherwise overwrite it. Each row thus differs from a good download in one respect.
        offerSignedInstaller();
        version->setFault(DevVersion::Fault::none);
        qputenv("PARVOK_UPDATE_PUBLIC_KEY_FILE", keyPath.toUtf8());
        Global::runEnv = AppEnvironment::test;
        toasts.clear();
        launcher->calls.clear();
        r.arrange();
        downloadAndWait();
        EXPECT_TRUE(launcher->calls.isEmpty()) << launcher->calls.join(' ').toStdString();
        // The whole list is compared: one warning, of a kind other than error, and no second
        // toast.
        EXPECT_EQ(toasts, QStringList{QStringLiteral("other:") + r.warning});
        // Neither a part of the file nor a whole one that was refused may stay behind, under its
        // final name or a temporary one.
        EXPECT_TRUE(updataFiles().isEmpty()) << updataFiles().join(' ').toStdString();
    }
    // The environment is global, so it is set back for later tests whichever row ran last.
    Global::runEnv = AppEnvironment::test;
}

TEST_F(VersionDownloadTest, TheDownloadHostGetsNoSignInHeadersWhileTheApiDoes) {
    offerSignedInstaller();
    downloadAndWait();
    const auto fetched = downloads();
    // An assertion, because the lines below index both entries. The order counts too: installer
    // first, then its signature.
    ASSERT_EQ(fetched.size(), 2);  // the installer and its signature
    EXPECT_TRUE(fetched[0].path.endsWith(QLatin1String("/updata/Parvok.exe")));
    EXPECT_TRUE(fetched[1].path.endsWith(QLatin1String("/updata/Parvok.exe.sig")));
    for (const auto& r : fetched) {
        for (const char* header : {"token", "device-id", "appversion", "source", "x-orvend-id"})
            EXPECT_FALSE(r.headers.contains(QLatin1String(header))) << header << " went to " << r.path.toStdString();
    }
    // The same interceptor does give them to the API host.
    QNetworkRequest api(QUrl(server->httpBase() + QStringLiteral("/v1/sys/version")));
    // Above, the headers were looked for in what arrived; here the interceptor is asked directly.
    // The API request is the counterpart: it proves that a token is stored, so its absence below
    // is due to the host. True for both means that the download request is let through, just
    // without the headers.
    ASSERT_TRUE(ApiInterceptor::onRequest(api));
    EXPECT_EQ(api.rawHeader("token"), QByteArray(kToken));
    QNetworkRequest download{QUrl(version->installerUrl())};
    ASSERT_TRUE(ApiInterceptor::onRequest(download));
    EXPECT_FALSE(download.hasRawHeader("token"));
    EXPECT_FALSE(download.hasRawHeader("Device-Id"));
}

TEST_F(VersionDownloadTest, WhereThePlatformRunsNoInstallerTheFileIsRevealedAndNothingEnds) {
    offerSignedInstaller();
    // The launcher is still asked to start the file and answers that it cannot. No exit follows,
    // so the list ends after two calls, and the file stays for the user.
    launcher->answer = InstallerLauncher::Start::unsupported;
    downloadAndWait();
    EXPECT_EQ(launcher->calls, QStringList({QStringLiteral("reveal ") + target(), QStringLiteral("start ") + target()}));
    EXPECT_TRUE(QFileInfo(target()).isFile());
}

TEST_F(VersionDownloadTest, UpgradeOpensTheProgressDialogWhoseDownloadReachesTheLauncher) {
    offerSignedInstaller();
    Global::profile.latestVersion = QStringLiteral("1.3.0");
    Global::isUpataSys = true;
    // The result is not used: the call makes sure that the manager exists before the dialog is
    // shown.
    VersionUpdateDialogManager::getInstance();
    DownloadUpdateHelper::showUpdateDialog(window.get());
    auto offers = dialogs<UpdateVersionDialog>();
    ASSERT_EQ(offers.size(), 1);
    offers[0]->upgradeButton()->click();
    // Lets whatever the click has queued run before the dialogs are counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs<UpdateVersionDialog>().isEmpty());
    const auto progress = dialogs<UpdatingDialog>();
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress[0]->box()->width(), window->width() / 2);
    // Exit is the last of the three calls, so a count of three means that the whole launch is
    // over. The recording launcher does not end the process, which is why the dialog can still be
    // examined below.
    ASSERT_TRUE(waitUntil([&] { return launcher->calls.size() == 3; }));
    EXPECT_EQ(launcher->calls, expectedLaunch());
    EXPECT_DOUBLE_EQ(progress[0]->progress()->fraction(), 1.0);
    // Neither Escape nor a click outside closes it.
    QTest::keyClick(progress[0], Qt::Key_Escape);
    QTest::mouseClick(progress[0], Qt::LeftButton, {}, QPoint(5, window->height() - 5));
    EXPECT_EQ(dialogs<UpdatingDialog>().size(), 1);
}

// Through the offer's button, as the user starts it: a download that did not
// arrive whole asks to try again, a file that cannot be trusted does not; the
// progress dialog stays with its fallback link either way.
TEST_F(VersionDownloadTest, AFailedDownloadStartedByTheUpgradeButtonAsksToTryAgain) {
    const struct {
        const char* name;
        DevVersion::Fault fault;
        QString warning;
    } rows[] = {
        {"truncated", DevVersion::Fault::truncate, DownloadUpdateHelper::kDownloadFailedText},
        {"not found", DevVersion::Fault::missing, DownloadUpdateHelper::kDownloadFailedText},
        {"tampered", DevVersion::Fault::tamper, DownloadUpdateHelper::kFailedText},
    };
    VersionUpdateDialogManager::getInstance();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        offerSignedInstaller();
        version->setFault(r.fault);
        Global::isUpataSys = true;
        toasts.clear();
        DownloadUpdateHelper::showUpdateDialog(window.get());
        auto offers = dialogs<UpdateVersionDialog>();
        ASSERT_EQ(offers.size(), 1);
        QTest::mouseClick(offers[0]->upgradeButton(), Qt::LeftButton);
        // No launcher call is expected here, so the toast is the sign that the attempt has ended.
        ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
        EXPECT_EQ(toasts, QStringList{QStringLiteral("other:") + r.warning});
        EXPECT_TRUE(launcher->calls.isEmpty()) << launcher->calls.join(' ').toStdString();
        const auto progress = dialogs<UpdatingDialog>();
        ASSERT_EQ(progress.size(), 1);
        EXPECT_TRUE(progress[0]->fallbackLink()->isVisible());
        // The dialog stays open by itself after a failure. It is closed here, or the next row
        // would find two where it asserts one.
        progress[0]->pop();
        QCoreApplication::processEvents();
    }
}

// Whenever no installer will start (the download failed or came in part,
// the file cannot be trusted, or this platform runs no installer), the
// progress dialog offers "关闭", and its bar shows no more than arrived. An
// optional update closes to the notes; a forced one goes back to its offer.
TEST_F(VersionDownloadTest, EveryAttemptThatStartsNoInstallerOffersAWayOutOfTheProgress) {
    const struct {
        const char* name;
        DevVersion::Fault fault;
        InstallerLauncher::Start answer;
        bool forced;
        // The share of the file that arrived, not whether it was usable: half for a truncated one,
        // all for a tampered one, nothing for a missing one. The bar must therefore not jump to
        // full on a failure.
        double bar;
    } rows[] = {
        {"truncated", DevVersion::Fault::truncate, InstallerLauncher::Start::started, false, 0.5},
        {"truncated, forced", DevVersion::Fault::truncate, InstallerLauncher::Start::started, true, 0.5},
        {"tampered", DevVersion::Fault::tamper, InstallerLauncher::Start::started, false, 1.0},
        {"not found", DevVersion::Fault::missing, InstallerLauncher::Start::started, false, 0.0},
        {"no installer runs here", DevVersion::Fault::none, InstallerLauncher::Start::unsupported, false, 1.0},
        {"no installer runs here, forced", DevVersion::Fault::none, InstallerLauncher::Start::unsupported, true, 1.0},
    };
    VersionUpdateDialogManager::getInstance();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        offerSignedInstaller();
        version->setFault(r.fault);
        // Matters just in the rows without a fault; in the others the file is turned down before
        // the launcher is asked.
        launcher->answer = r.answer;
        launcher->calls.clear();
        // Both flags are global and set anew in each round, so that a forced row does not carry
        // over into the next one.
        Global::isUpataSys = true;
        Global::isForceUpataSys = r.forced;
        toasts.clear();
        DownloadUpdateHelper::showUpdateDialog(window.get());
        auto offers = dialogs<UpdateVersionDialog>();
        ASSERT_EQ(offers.size(), 1);
        QTest::mouseClick(offers[0]->upgradeButton(), Qt::LeftButton);
        // Read directly after the click, before the wait below gives the download time to end; the
        // close button has to be still hidden at this point.
        const auto progress = dialogs<UpdatingDialog>();
        ASSERT_EQ(progress.size(), 1);
        UpdatingDialog* dialog = progress[0];
        EXPECT_FALSE(dialog->closeButton()->isVisible()) << "nothing to close while the download runs";
        // The button appears in every row once the attempt is over, so it serves as the end signal
        // where neither an exit nor a particular toast could.
        ASSERT_TRUE(waitUntil([&] { return dialog->closeButton()->isVisible(); }));
        EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("关闭"));
        EXPECT_TRUE(dialog->fallbackLink()->isVisible());
        EXPECT_FALSE(launcher->calls.contains(QStringLiteral("exit 0")));
        // The tolerance leaves room for a cut that is not exactly at the half.
        EXPECT_NEAR(dialog->progress()->fraction(), r.bar, 0.01);
        // The button's position is relative to the box and the box's to the dialog, so the button
        // is shifted by the box's position before comparing. With the box at (100, 80), a button
        // at (20, 150) is tested at (120, 230).
        EXPECT_TRUE(dialog->box()->geometry().contains(dialog->closeButton()->geometry().translated(
            dialog->box()->pos())))
            << "inside the box";

        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialogs<UpdatingDialog>().isEmpty());
        auto again = dialogs<UpdateVersionDialog>();
        // A forced update cannot be put off, so closing the progress brings its offer back; an
        // optional one leaves no dialog. The offers that came back are popped below, because the
        // next row asserts exactly one of its own.
        EXPECT_EQ(again.size(), r.forced ? 1 : 0) << "a forced update is offered again";
        for (UpdateVersionDialog* offer : again) offer->pop();
        QCoreApplication::processEvents();
    }
    // The last row is a forced one, and the flag would otherwise reach later tests.
    Global::isForceUpataSys = false;
}

TEST_F(VersionDownloadTest, AnInstallerTheSystemRefusesClosesTheProgressDialogAndIsLogged) {
    offerSignedInstaller();
    launcher->answer = InstallerLauncher::Start::failed;
    test::LogCapture log;
    // Built directly, without an offer before it, and handed to the download, which has to close
    // this very dialog when the start fails.
    auto* dialog = new UpdatingDialog(OverlayHost::of(window.get()), {});
    // Turns null when the dialog is destroyed, so the wait below can notice that without touching
    // a deleted object.
    QPointer<UpdatingDialog> alive(dialog);
    dialog->start();
    DownloadUpdateHelper::DownloadUpdate(dialog);
    // Two calls, reveal and start: the file itself was good, and the refusal comes from the system
    // at the second one.
    ASSERT_TRUE(waitUntil([&] { return launcher->calls.size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
    EXPECT_TRUE(log.lines().filter(QStringLiteral("安装出错")).size() == 1);
    EXPECT_FALSE(launcher->calls.contains(QStringLiteral("exit 0")));
}

TEST_F(VersionDownloadTest, TheFallbackLinkOpensTheDownloadPageThenEndsTheProcessUnlessThePageFailedToOpen) {
    qputenv("PARVOK_DOWNLOAD_PAGE_URL", "https://www.example.com/download");
    QStringList opened;
    // The opener reads this variable by reference, so each round decides afresh whether the page
    // opens.
    bool opens = true;
    Utils::setUrlOpener([&](const QUrl& url) {
        opened << url.toString();
        return opens;
    });
    Global::profile.latestVersion = QStringLiteral("1.3.0");
    Global::isUpataSys = true;
    VersionUpdateDialogManager::getInstance();
    // Failure comes first: the process must go on while the user has no page to turn to. In the
    // second round the page opens and the exit follows.
    for (bool success : {false, true}) {
        opens = success;
        launcher->calls.clear();
        DownloadUpdateHelper::showUpdateDialog(window.get());
        dialogs<UpdateVersionDialog>().value(0)->upgradeButton()->click();
        // value(0) gives null for an empty list, which the assertion turns into a failure instead
        // of a crash.
        auto* dialog = dialogs<UpdatingDialog>().value(0);
        ASSERT_NE(dialog, nullptr);
        launcher->calls.clear();  // the download's own outcome does not count here
        toasts.clear();
        QTest::mouseClick(dialog->fallbackLink(), Qt::LeftButton);
        // The list grows over both rounds, so its last entry is the one from this click. It is
        // read without a wait: the opener has to be called within the click itself.
        EXPECT_EQ(opened.last(), QStringLiteral("https://www.example.com/download"));
        EXPECT_EQ(launcher->calls, success ? QStringList{QStringLiteral("exit 0")} : QStringList());
        dialog->pop();
        QCoreApplication::processEvents();
    }
    // The opener refers to local variables of this test, so it must not stay installed after they
    // are gone.
    Utils::setUrlOpener({});
    qunsetenv("PARVOK_DOWNLOAD_PAGE_URL");
}

}  // namespace

namespace {

class VersionControlRoutesTest : public test::VersionServerTest {
protected:
    // Posts the body to the named control route, with the key that the server hands out, and
    // returns the HTTP status. Without an HTTP reply the attribute is empty and the result is 0,
    // which matches neither 200 nor 400 and so fails the caller's check.
    int control(const QString& name, const QJsonObject& body) {
        QNetworkRequest request(QUrl(server->httpBase() + QStringLiteral("/__control/") + name));
        request.setRawHeader(DevServer::kControlKeyHeader, server->controlKey().toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = http.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The caller of post() owns the reply. It is released after the status has been read, and
        // through the event loop, as Qt asks for replies.
        reply->deleteLater();
        return status;
    }
    QNetworkAccessManager http;
};

// Scripts set the installer, its faults and the offer through the control
// routes, as tests do in-process.
TEST_F(VersionControlRoutesTest, TheInstallerItsFaultsAndTheOfferAreScriptedOverHttp) {
    const QByteArray bytes(64 * 1024, 'p');
    // JSON cannot carry raw bytes, so file and signature go as base64: the 65536 bytes become
    // 87384 characters. The signature is made for 1.3.0, the version offered next; the two have to
    // agree for the last download to succeed.
    ASSERT_EQ(control("installer", {{"data", QString::fromLatin1(bytes.toBase64())},
                                    {"signature", QString::fromLatin1(key->signInstaller(bytes, "1.3.0").toBase64())}}),
              200);
    ASSERT_EQ(control("version-offer", {{"latest_version", "1.3.0"}}), 200);
    EXPECT_EQ(version->offer().value("latest_version").toString(), QStringLiteral("1.3.0"));
    // An unknown mode is answered 400 and not silently taken for one of the known ones.
    EXPECT_EQ(control("installer-fault", {{"mode", "sideways"}}), 400);
    ASSERT_EQ(control("installer-fault", {{"mode", "unsigned"}}), 200);
    // The client's profile is filled in by hand, because the offer is not fetched in this test.
    // The version repeats the one that was signed.
    Global::profile.downloadUrl = version->installerUrl();
    Global::profile.latestVersion = QStringLiteral("1.3.0");
    downloadAndWait();
    EXPECT_TRUE(launcher->calls.isEmpty());
    // The refused download has left its warning, which would spoil the check for no toasts at the
    // end.
    toasts.clear();
    ASSERT_EQ(control("installer-fault", {{"mode", "none"}}), 200);
    // Nothing was uploaded again: with the fault lifted the same file and signature pass, so a
    // fault changes what is served and not what is stored.
    downloadAndWait();
    // Reveal, start and exit, as after any accepted installer.
    EXPECT_EQ(launcher->calls.size(), 3);
    EXPECT_TRUE(toasts.isEmpty());
}

}  // namespace
