// The version check against the development server: the request, the
// flags, the manual check's messages, the server's notices and the
// postponement with its re-arm.
#include "version_fixture.h"

#include "app/global_action.h"
#include "config/global.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_page_services.h"
#include "utils/app_storage_util.h"
#include "utils/service_registry.h"
#include "widget/common/text_button.h"
#include "widget/dialog/update_version_dialog.h"
#include "widget/dialog/updating_dialog.h"

#include <QKeyEvent>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// Drives the check along its two routes. check() calls the request directly and returns its
// answer, while manualCheck() goes through the window and is judged by the toast or dialog it
// leaves. notice() builds the message that reaches the dialog manager without any request.
class VersionCheckTest : public test::VersionServerTest {
protected:
    // Runs the check and waits for it; its answer.
    bool check(bool isUserClick) {
        // The optional keeps "no answer yet" apart from the answer false. If the wait runs out,
        // the expectation fails and false is returned.
        std::optional<bool> answer;
        GlobalAction::getSysVersionInfo(isUserClick, &owner, [&](bool ok) { answer = ok; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }
    // The manual check from the window; the toasts it left.
    QStringList manualCheck() {
        toasts.clear();
        // Counting from here lets the last expectation demand exactly one new request, however
        // many checks ran before. An old toast would end the wait at once, hence the clearing
        // above; a dialog still open would do the same.
        const int before = int(apiRequests(QStringLiteral("/v1/sys/version")).size());
        GlobalAction::getSysVersion(window.get());
        EXPECT_TRUE(waitUntil([&] {
            return !toasts.isEmpty() || !dialogs<UpdateVersionDialog>().isEmpty();
        }));
        EXPECT_EQ(apiRequests(QStringLiteral("/v1/sys/version")).size(), before + 1);
        return toasts;
    }
    APPVersionSocketModel notice(const QString& versionText, std::optional<qint64> required = 0) const {
        APPVersionSocketModel n;
        n.version = versionText;
        n.releaseContent = QStringLiteral("新增语音笔记。修复同步问题。");
        // 0 marks an optional update. Without a value the field is left absent.
        n.isRequired = required;
        n.downloadUrl = version->installerUrl();
        return n;
    }
};

TEST_F(VersionCheckTest, TheCheckAsksWithItsQueryAndAnOptionalOfferSetsTheFlagAndTheNewestVersion) {
    Global::appVersion = QStringLiteral("1.2.3+45");
    version->setOffer({{"latest_version", "1.2.4"}, {"valid_version", "1.0.0"},
                       {"change_blog", "修复若干问题。\n优化同步速度。"}});
    EXPECT_TRUE(check(false));
    EXPECT_TRUE(Global::isUpataSys);
    EXPECT_FALSE(Global::isForceUpataSys);
    EXPECT_EQ(AppStorageUtil::getString(QStringLiteral("NEW_VERSION")), QStringLiteral("1.2.4"));
    EXPECT_EQ(Global::changeBlog, QStringList({QStringLiteral("修复若干问题"), QStringLiteral("\n优化同步速度")}));
    EXPECT_EQ(Global::profile.downloadUrl, version->installerUrl());

    const auto asked = apiRequests(QStringLiteral("/v1/sys/version"));
    ASSERT_EQ(asked.size(), 1);
    const QUrlQuery query(QUrl(asked[0].path).query());
    EXPECT_EQ(query.queryItemValue("os"), QStringLiteral("windows"));
    // The full version with its build suffix is sent, although the comparison ignores that suffix.
    // Full decoding turns an encoded %2B back into the plus sign.
    EXPECT_EQ(query.queryItemValue("version", QUrl::FullyDecoded), QStringLiteral("1.2.3+45"));
    EXPECT_EQ(query.queryItemValue("beta"), QStringLiteral("0"));
    EXPECT_EQ(query.queryItemValue("ignore_canceled"), QStringLiteral("0"));
    // A check the user asked for sends ignore_canceled as 1, where the automatic one above sent 0.
    EXPECT_TRUE(check(true));
    EXPECT_EQ(QUrlQuery(QUrl(apiRequests("/v1/sys/version").last().path).query()).queryItemValue("ignore_canceled"),
              QStringLiteral("1"));
}

// An empty address is an explicit withdrawal: both flags fall although 1.3.0 is newer than 1.2.3.
// When the field is absent, the ordinary comparison decides, and the same offer raises the
// optional flag again.
TEST_F(VersionCheckTest, AnEmptyInstallerAddressWithdrawsBothFlagsAndAnAbsentOneDoesNot) {
    Global::isUpataSys = Global::isForceUpataSys = true;
    version->setOffer({{"latest_version", "1.3.0"}, {"download_url", ""}});
    EXPECT_TRUE(check(false));
    EXPECT_FALSE(Global::isUpataSys);
    EXPECT_FALSE(Global::isForceUpataSys);
    QJsonObject withoutAddress = version->offer();
    withoutAddress.remove("download_url");
    // The route is replaced so that the reply carries the same offer with the address field
    // removed altogether.
    server->setOpenRoute("GET", "/v1/sys/version", [withoutAddress](const QString&, const DevHttpRequest&) {
        return DevServer::envelope(100, "success", withoutAddress);
    });
    EXPECT_TRUE(check(false));
    EXPECT_TRUE(Global::isUpataSys);
}

// "Up to date" needs a reply that could be compared or one that withdraws the offer. Unreadable
// versions, an HTTP error and an error code in the reply all end in the failure message, so the
// user is never told that all is well on the strength of a failed check.
TEST_F(VersionCheckTest, TheManualCheckTellsUpToDateFromAFailedCheck) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        QString toast;
    };
    const QString upToDate = QStringLiteral("other:当前已是最新版本");
    const QString failed = QStringLiteral("other:检查更新失败，请稍后重试");
    const Row rows[] = {
        {"same version", [&] { version->setOffer({{"latest_version", "1.2.3"}}); }, upToDate},
        {"no address", [&] { version->setOffer({{"latest_version", "1.3.0"}, {"download_url", ""}}); }, upToDate},
        {"short version", [&] { version->setOffer({{"latest_version", "1.3"}, {"download_url", version->installerUrl()}}); }, failed},
        {"not numeric", [&] { version->setOffer({{"latest_version", "1.2.4"}, {"valid_version", "v1"}}); }, failed},
        {"server error", [&] { server->addHttpFault({"/v1/sys/version", 1, false, false, 0, 500, QByteArray("boom"), {}}); }, failed},
        {"no data", [&] { server->addCodeFault("/v1/sys/version", 500); }, failed},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::resetVersionState();
        // Each row starts from a harmless offer of 1.0.0, older than the running 1.2.3, and
        // arrange() then changes just what the row is about. This also removes the previous row's
        // offer.
        version->setOffer({{"latest_version", "1.0.0"}, {"valid_version", "1.0.0"}, {"download_url", version->installerUrl()}});
        r.arrange();
        EXPECT_EQ(manualCheck(), QStringList{r.toast});
        EXPECT_FALSE(Global::isUpataSys);
        EXPECT_FALSE(Global::isForceUpataSys);
        EXPECT_TRUE(dialogs<UpdateVersionDialog>().isEmpty());
    }
}

TEST_F(VersionCheckTest, AManualCheckThatFindsAnOfferOpensTheDialogWithItsLines) {
    version->setOffer({{"latest_version", "1.2.4"}, {"change_blog", "新增语音笔记。\n修复同步问题。"}});
    EXPECT_TRUE(manualCheck().isEmpty());
    const auto shown = dialogs<UpdateVersionDialog>();
    ASSERT_EQ(shown.size(), 1);
    // The dialog trims the pieces for display: changeBlog holds the second line with its leading
    // line break, but shownLines has it without.
    EXPECT_EQ(shown[0]->shownLines(), QStringList({QStringLiteral("新增语音笔记"), QStringLiteral("修复同步问题")}));
    ASSERT_NE(shown[0]->laterButton(), nullptr);
    EXPECT_EQ(shown[0]->box()->size(), UpdateVersionDialog::kBoxSize);
}

// The valid version 1.3.0 is above the running 1.2.3, which makes the offer forced. A missing
// later button alone would not hold the user there, so the other two usual ways of closing a
// dialog are tried as well.
TEST_F(VersionCheckTest, AForcedOfferHasOnlyTheUpgradeButtonAndNeitherEscapeNorAClickOutsideClosesIt) {
    version->setOffer({{"latest_version", "1.4.0"}, {"valid_version", "1.3.0"}});
    EXPECT_TRUE(manualCheck().isEmpty());
    EXPECT_TRUE(Global::isForceUpataSys);
    auto shown = dialogs<UpdateVersionDialog>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->laterButton(), nullptr);
    QTest::keyClick(shown[0], Qt::Key_Escape);
    QTest::mouseClick(shown[0], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dialogs<UpdateVersionDialog>().size(), 1);
}

// Follows the manager through one full round: a notice opens the dialog, Later sends the cancel,
// the waiting time runs on the manual clock, and then the manager accepts notices again. isShown()
// stays true for this whole round, not just while a dialog is visible.
TEST_F(VersionCheckTest, TwoNoticesOpenOneDialogAndAfterLaterTheNextNoticeWaitsFiveSecondsAndThePagePullsAgain) {
    auto* notes = ServiceRegistry::put(std::make_unique<ContentController>());
    notes->hasMorePages = false;  // a finished pull, as the page leaves it
    auto* manager = VersionUpdateDialogManager::getInstance();
    manager->onlyCheckVersion(notice(QStringLiteral("1.3.0")), window.get());
    // The second notice is dropped whole while the first is open. Neither its version 9.9.9 nor
    // its required mark reaches Global, as the checks below confirm.
    manager->onlyCheckVersion(notice(QStringLiteral("9.9.9"), 1), window.get());
    auto shown = dialogs<UpdateVersionDialog>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(Global::profile.latestVersion, QStringLiteral("1.3.0"));
    EXPECT_TRUE(Global::isUpataSys);
    EXPECT_FALSE(Global::isForceUpataSys);
    EXPECT_EQ(AppStorageUtil::getString(QStringLiteral("NEW_VERSION")), QStringLiteral("1.3.0"));
    EXPECT_EQ(Global::changeBlog, QStringList({QStringLiteral("新增语音笔记"), QStringLiteral("修复同步问题")}));

    shown[0]->laterButton()->click();
    // Waiting for the re-arm is enough here: by the time it begins, the server already has the
    // cancel for 1.3.0.
    ASSERT_TRUE(waitUntil([&] { return manager->isRearming(); }));
    EXPECT_EQ(version->cancelledVersions(), QStringList{"1.3.0"});
    EXPECT_TRUE(dialogs<UpdateVersionDialog>().isEmpty());
    // The log is emptied so that the pull requests awaited below can only come from after the
    // postponement.
    server->store().clearReceived();
    // One millisecond short of the delay, a notice still opens nothing although no dialog is on
    // screen. It is not kept for later either: the test has to send 1.3.1 again once the time is
    // up.
    clock.clock.advance(VersionUpdateDialogManager::kRearmMs - 1);
    manager->onlyCheckVersion(notice(QStringLiteral("1.3.1")), window.get());
    EXPECT_TRUE(dialogs<UpdateVersionDialog>().isEmpty());
    EXPECT_TRUE(manager->isShown());

    // The last millisecond completes the delay. The manager is free at once, while the block and
    // tag pulls arrive through the network and have to be waited for.
    clock.clock.advance(1);
    EXPECT_FALSE(manager->isShown());
    EXPECT_TRUE(waitUntil([&] {
        return !apiRequests("/v1/pull/block").isEmpty() && !apiRequests("/v1/pull/tag").isEmpty();
    }));
    manager->onlyCheckVersion(notice(QStringLiteral("1.3.1")), window.get());
    EXPECT_EQ(dialogs<UpdateVersionDialog>().size(), 1);
}

// Postponing an offer found by a check tells the server, but it does not start the waiting time
// that follows a postponed notice. The clock is never advanced here, so the notice for 1.2.5 opens
// its dialog without any delay.
TEST_F(VersionCheckTest, LaterOnAnOfferOfTheCheckSendsTheCancelButArmsNothing) {
    version->setOffer({{"latest_version", "1.2.4"}});
    manualCheck();
    auto shown = dialogs<UpdateVersionDialog>();
    ASSERT_EQ(shown.size(), 1);
    shown[0]->laterButton()->click();
    ASSERT_TRUE(waitUntil([&] { return version->cancelledVersions() == QStringList{"1.2.4"}; }));
    EXPECT_FALSE(VersionUpdateDialogManager::getInstance()->isShown());
    // A notice still opens its dialog at once.
    VersionUpdateDialogManager::getInstance()->onlyCheckVersion(notice(QStringLiteral("1.2.5")), window.get());
    EXPECT_EQ(dialogs<UpdateVersionDialog>().size(), 1);
}

}  // namespace
