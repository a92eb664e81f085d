// The settings page's views: the rows' actions, the nickname and avatar
// changes as the user makes them, the removal's question, and the frame and
// title row the settings sub-pages share.
#include "settings_fixture.h"

#include "app/app_service.h"
#include "app/session_state.h"
#include "config/global.h"
#include "config/user_info_manager.h"
#include "connectivity/connectivity_manager.h"
#include "pages/content/widget/content_page_services.h"
#include "pages/content/widget/content_right_top/version_upgrade.h"
#include "pages/setting/set_base.h"
#include "pages/setting/setting_page.h"
#include "pages/setting/user_avatar_widget.h"
#include "platform/utils_system.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "utils/utils.h"
#include "widget/common/text_button.h"
#include "widget/dialog/common_dialog.h"
#include "widget/dialog/file_select_helper.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// Stands in for the real version check and only counts the calls. Tests register it under the base
// type, which is the type the registry hands back, and cast back to read the count.
class CountingVersionManager : public VersionUpdateDialogManager {
public:
    void getSysVersion(QWidget*) override { ++checks; }
    int checks = 0;
};

class SettingPageTest : public test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        page = new SettingPage(nullptr, window.get());
        page->resize(window->size());
        window->show();
        // Counts the announcements of changed user info. The tests expect a name change to leave
        // this at 0 and a successful avatar change to raise it by one.
        EventBus::instance().on(QStringLiteral("updataUserInfo"), &owner, [this](const QVariant&) { ++avatarEvents; });
    }
    // Types the name and presses "提交", then waits for the answer.
    void submitName(const QString& name) {
        page->startEditing();
        page->nameField()->setText(name);
        // Cleared before the click because the wait below accepts a failure toast: one left over
        // from an earlier submission would end it before the new answer arrived.
        toasts.clear();
        page->submitButton()->click();
        // Success closes the edit and failure leaves it open with a toast, so the wait has to
        // accept either. The caller then checks which of the two happened.
        ASSERT_TRUE(waitUntil([&] { return !page->isEditingName() || toasts.contains(QStringLiteral("error:修改失败")); }));
    }
    CommonDialog* openDialog() const {
        // A dialog that has been popped may still be a child of the window, so finding one is not
        // enough to call it open.
        for (CommonDialog* d : window->findChildren<CommonDialog*>())
            if (!d->isPopped()) return d;
        return nullptr;
    }

    SettingPage* page = nullptr;  // owned by the window
    int avatarEvents = 0;
};

TEST_F(SettingPageTest, RowsGoToTheirPagesAndTheVersionRowChecks) {
    const std::pair<const char*, const char*> rows[] = {{"功能设置", "/setting/feat"},
                                                        {"反馈意见", "/setting/tellUs"},
                                                        {"更新日志", "/setting/updataLog"}};
    for (const auto& [label, route] : rows) {
        SettingRow* row = page->row(QString::fromUtf8(label));
        ASSERT_NE(row, nullptr) << label;
        row->tap();
        EXPECT_EQ(router->location(), QString::fromLatin1(route)) << label;
        // Returns to "/setting" so that each row starts from the same place and the location check
        // after the version row is meaningful.
        router->pop();
    }
    auto* versions = ServiceRegistry::put<VersionUpdateDialogManager>(std::make_unique<CountingVersionManager>());
    page->row(QStringLiteral("版本号"))->tap();
    EXPECT_EQ(static_cast<CountingVersionManager*>(versions)->checks, 1);
    EXPECT_EQ(router->location(), QStringLiteral("/setting"));
}

// With a newer version known, the version row carries the 20 x 20 upgrade
// icon (no label beside it), and a click on the icon runs the manual check.
TEST_F(SettingPageTest, TheVersionRowsBadgeIsTheUpgradeIconAndAClickOnItChecks) {
    const QString running = Global::appVersion;
    // Both versions are set before the page below is built. The fixture's own page was built
    // earlier, without a newer version known, so this test uses a second one.
    Global::appVersion = QStringLiteral("1.0.0");
    Global::newVersion.set(QStringLiteral("9.0.0"));
    auto* versions = ServiceRegistry::put<VersionUpdateDialogManager>(std::make_unique<CountingVersionManager>());
    // The window is its parent, but the page lives on the stack: it is destroyed when the test
    // body ends, before TearDown() deletes the window, and takes itself off the window's list of
    // children.
    SettingPage fresh(nullptr, window.get());
    fresh.resize(window->size());
    fresh.show();
    auto* badge = fresh.findChild<VersionUpgrade*>();
    ASSERT_NE(badge, nullptr);
    ASSERT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->size(), QSize(20, 20));
    QImage drawn = badge->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // With the ratio set to 1, both images are addressed in device pixels. On a display with ratio
    // 2 the grab of the 20 x 20 badge is 40 x 40, and the icon image takes that same size.
    drawn.setDevicePixelRatio(1);
    QImage icon(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.drawPixmap(0, 0, ImageWidget::svgPixmap(QStringLiteral("assets/svg/ic_upgrade.svg"), {20, 20},
                                                  ViewTheme::kGreen, badge->devicePixelRatioF()));
    }
    // The grab has the page's ground under it; the icon's own pixels must match.
    int differing = 0;
    // Only fully opaque icon pixels are compared. Those on a smoothed edge are blended with the
    // ground in the grab and would differ even when the icon is right.
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) == 255 && drawn.pixel(x, y) != icon.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    QTest::mouseClick(badge, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(static_cast<CountingVersionManager*>(versions)->checks, 1);
    // These globals outlive the test, so they are put back for the tests that run after it in the
    // same process.
    Global::newVersion.set(QString());
    Global::appVersion = running;
}

// The about, agreement and privacy rows open the service's pages named by the
// settings in the browser and leave the page where it is.
TEST_F(SettingPageTest, LinkRowsOpenTheServicePagesFromTheSettings) {
    QList<QUrl> opened;
    Utils::setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const std::pair<const char*, const char*> rows[] = {{"关于我们", "PARVOK_ABOUT_US_URL"},
                                                        {"用户协议", "PARVOK_USER_AGREEMENT_URL"},
                                                        {"隐私协议", "PARVOK_PRIVACY_POLICY_URL"}};
    for (const auto& [label, setting] : rows) {
        const QString url = QStringLiteral("https://pages.example/") + QString::fromLatin1(setting);
        // The variable is set after the page was built in SetUp(), so the row passes only if it
        // reads the address when it is tapped.
        qputenv(setting, url.toUtf8());
        opened.clear();
        page->row(QString::fromUtf8(label))->tap();
        EXPECT_EQ(opened, QList<QUrl>{QUrl(url)}) << label;
        EXPECT_EQ(router->location(), QStringLiteral("/setting")) << label;
        qunsetenv(setting);
    }

    // Without an about page address the click is only logged.
    opened.clear();
    toasts.clear();
    page->row(QStringLiteral("关于我们"))->tap();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    // The opener holds a reference to the local list, so it is removed before that list goes out
    // of scope.
    Utils::setUrlOpener(nullptr);
}

// A window too short for every card makes the scroll area squeeze the rows
// to their minimum; the avatar row must still hold the whole avatar, at any
// text size.
TEST_F(SettingPageTest, TheAvatarRowHoldsTheAvatarInAShortWindow) {
    // At 300 px the page is far shorter than the 960 px it gets from the window in SetUp(), which
    // forces the squeeze.
    page->resize(1000, 300);
    for (double scale : {1.0, 1.84}) {
        textScaleNotifier.set(scale);
        // Each pass lays out one level more (rows, cards, scroll area).
        for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const SettingRow* row = page->row(QStringLiteral("头像"));
        const QWidget* avatar = page->avatarWidget();
        EXPECT_GE(row->height(), avatar->height()) << scale;
        // Height alone would not catch an avatar pushed partly out of the row, so its rectangle is
        // mapped into the row's coordinates and must lie wholly inside.
        EXPECT_TRUE(row->rect().contains(QRect(avatar->mapTo(row, QPoint(0, 0)), avatar->size()))) << scale;
    }
    textScaleNotifier.set(1.0);
}

TEST_F(SettingPageTest, ANameIsSentAsTypedAndBlanksAreRefused) {
    connectProcessChannel();
    page->startEditing();
    // Three blanks count as no name. The refusal is expected straight after the click, without
    // waiting for the server, and the edit stays open for another try.
    page->nameField()->setText(QStringLiteral("   "));
    page->submitButton()->click();
    EXPECT_TRUE(toasts.contains(QStringLiteral("error:请填写新的昵称")));
    EXPECT_TRUE(page->isEditingName());

    submitName(QStringLiteral(" 小明 "));
    // The blanks around the name must survive into the request, the page and the stored user:
    // nothing is trimmed. The request is compared as text, so the order of its keys matters too.
    EXPECT_EQ(userInfoRequests().last(), QStringLiteral(R"({"name":" 小明 ","unique_id":"user-1"})"));
    EXPECT_EQ(page->nickname(), QStringLiteral(" 小明 "));
    EXPECT_EQ(UserInfoManager::getUserInfo()->userName, QStringLiteral(" 小明 "));
    EXPECT_FALSE(page->isEditingName());
    EXPECT_EQ(avatarEvents, 0);  // a name change tells no one

    // From here the server answers the update with a 500. The typed name must remain in the field
    // for another attempt, while the page goes on showing the last name that was accepted.
    account->setFailure(QStringLiteral("update_user_info"), 500);
    submitName(QStringLiteral("又一个"));
    EXPECT_TRUE(toasts.contains(QStringLiteral("error:修改失败")));
    EXPECT_TRUE(page->isEditingName());
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("又一个"));
    EXPECT_EQ(page->nickname(), QStringLiteral(" 小明 "));
}

TEST_F(SettingPageTest, AnAvatarChangeShowsAndAnnouncesItself) {
    connectProcessChannel();
    // An empty path is refused before anything is sent, so the list of received requests is still
    // empty afterwards.
    page->setUserInfo(QString(), true);
    EXPECT_TRUE(toasts.contains(QStringLiteral("error:请重新上传头像")));
    EXPECT_TRUE(userInfoRequests().isEmpty());

    // An unfinished name edit goes along.
    page->startEditing();
    page->nameField()->setText(QStringLiteral("半截"));
    page->setUserInfo(QStringLiteral("avatar/new.png"), true);
    // The event is what signals success here. The checks below read the page and the stored user,
    // so they have to come after it.
    ASSERT_TRUE(waitUntil([&] { return avatarEvents == 1; }));
    EXPECT_EQ(userInfoRequests().last(),
              QStringLiteral(R"({"avatar":"avatar/new.png","name":"半截","unique_id":"user-1"})"));
    EXPECT_EQ(page->avatar(), QStringLiteral("avatar/new.png"));
    EXPECT_EQ(page->avatarWidget()->avatarPath(), QStringLiteral("avatar/new.png"));
    EXPECT_EQ(UserInfoManager::getUserInfo()->avatar, QStringLiteral("avatar/new.png"));
    // The half-typed name went out with the avatar, yet the stored user keeps the old name: only
    // the avatar is taken over locally. The edit is closed all the same.
    EXPECT_EQ(UserInfoManager::getUserInfo()->userName, QStringLiteral("测试用户"));
    EXPECT_FALSE(page->isEditingName());

    account->setFailure(QStringLiteral("update_user_info"), 500);
    page->setUserInfo(QStringLiteral("avatar/other.png"), true);
    // The earlier refusal showed a different text, so this wait cannot be met by the toast already
    // in the list.
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(QStringLiteral("error:修改失败")); }));
    // A failed change announces nothing and leaves the previous avatar in place, so the count
    // stays at the 1 reached above.
    EXPECT_EQ(avatarEvents, 1);
    EXPECT_EQ(page->avatar(), QStringLiteral("avatar/new.png"));
}

TEST_F(SettingPageTest, TheAvatarAsksForNoPictureWhileOffline) {
    int picks = 0;
    // The replacement picker counts its calls and returns an empty list, which is what a cancelled
    // choice looks like. It refers to a local counter, so it is reset at the end of the test.
    FileSelectHelper::setPickers({[&](const QStringList&, bool) {
                                      ++picks;
                                      return QStringList();
                                  },
                                  {}});
    // With "none" as the connection the toast must come before any picker opens, hence 0 picks.
    // After "wifi" the same call reaches the picker once.
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    page->avatarWidget()->pick();
    EXPECT_TRUE(toasts.contains(QStringLiteral("other:网络异常，请检查网络")));
    EXPECT_EQ(picks, 0);
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    page->avatarWidget()->pick();  // cancelled: nothing is sent
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(userInfoRequests().isEmpty());
    FileSelectHelper::setPickers({});
}

TEST_F(SettingPageTest, TheRemovalAsksAGuestOtherwise) {
    const struct {
        SessionState::SignInMode mode;
        const char* message;
        const char* confirm;
    } cases[] = {{SessionState::SignInMode::guest, "您当前为游客模式是否注销返回登录页？", "确定"},
                 {SessionState::SignInMode::sms, "注销账号将删除所有数据，无法恢复", "永久删除"}};
    for (const auto& c : cases) {
        // The mode changes under a page that already exists, so the question's wording must be
        // chosen when the row is tapped, not when the page is built.
        SessionState::recordSignInMode(c.mode);
        page->row(QStringLiteral("注销账号"))->tap();
        CommonDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->message(), QString::fromUtf8(c.message));
        EXPECT_EQ(dialog->confirmButton()->text(), QString::fromUtf8(c.confirm));
        dialog->cancelButton()->click();
        QCoreApplication::processEvents();
    }
    // Both dialogs were cancelled, so neither sign-in mode may have caused a request under this
    // prefix.
    EXPECT_EQ(apiRequests(QStringLiteral("/v1/user/")), 0);

    // The last case left the mode at SMS, so confirming here takes the path of a signed-in user:
    // the account is removed on the server and the router ends at "/login".
    page->row(QStringLiteral("注销账号"))->tap();
    openDialog()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->isLoggedOut(); }));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
    EXPECT_TRUE(account->isRemoved(kUserId));
}

TEST_F(SettingPageTest, AnyClickOnTheFrameOrARowEndsNameEditing) {
    page->startEditing();
    page->row(QStringLiteral("功能设置"))->tap();
    EXPECT_FALSE(page->isEditingName());

    auto* child = new QLabel(QStringLiteral("子页面"));
    // The frame is a window of its own, unrelated to the page in the widget tree. A click on it
    // must still end the page's edit, as happens when a sub-page is shown.
    SetBase frame(child);
    frame.resize(400, 300);
    frame.show();
    page->startEditing();
    QTest::mouseClick(&frame, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(page->isEditingName());
}

TEST_F(SettingPageTest, TheTitleRowGoesBack) {
    router->push(QStringLiteral("/setting/feat"));
    auto* title = new TitleWidget(QStringLiteral("功能设置"), window.get());
    title->adjustSize();
    title->show();
    // The title is given no router. It has to find the one belonging to the window it was placed
    // in, and back() then pops "/setting/feat" from it.
    EXPECT_EQ(routerOf(title), router);
    title->back();
    EXPECT_EQ(router->location(), QStringLiteral("/setting"));
}

}  // namespace
