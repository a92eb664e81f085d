/*
 * Tests the client's shell with real widgets: first the route table and the rail entries alone,
 * then whole windows that the ShellTest fixture starts against a development server. A stored
 * token decides whether the app starts in the shell or at the sign-in page, so signIn has to come
 * before startApp wherever a test needs the shell. A tap, a router call or a tokenInvalid event
 * then changes the router's location, and the checks read the result from the router, the rail and
 * the navigator's current page. Shells start and go away through the event loop, which is why the
 * tests wait with waitUntil and hold shells that may be deleted in a QPointer. The event bus, text
 * scale, stored settings and questionnaire state are shared by the whole process, so several tests
 * set or restore them explicitly.
 */
#include "shell_fixture.h"
#include "support/stored_notes.h"

#include "layout/app_page.h"
#include "app/app_service.h"
#include "config/user_info_manager.h"
#include "db/db_manager.h"
#include "layout/desk_unit_desk_navigation.h"
#include "layout/shell_navigator.h"
#include "layout/unit_rail_navigation.h"
#include "pages/content/content_page.h"
#include "pages/content/conten_right.h"
#include "pages/content/widget/content_left/content_left.h"
#include "pages/content/widget/content_right_top/content_right_top.h"
#include "app/global_action.h"
#include "app/window_config.h"
#include "pages/content/widget/content_bottom/content_bottom.h"
#include "pages/login/login_page.h"
#include "pages/login/login_page_controller.h"
#include "utils/service_registry.h"
#include "pages/netdisk/netdisk_page.h"
#include "routes/placeholder_page.h"
#include "pages/recycle/recycle_page.h"
#include "pages/recycle/widget/content_list.h"
#include "pages/recycle/widget/recycle_content_controller.h"
#include "pages/content/user_portrait/user_portrait_view.h"
#include "beans/portrait_category_model.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "dev_portrait.h"
#include "utils/clock.h"
#include "pages/recycle/widget/recycle_top.h"
#include "pages/setting/about_page.h"
#include "pages/setting/setting_page.h"
#include "pages/app_routes.h"
#include "layout/router_view.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "point/point_action_type.h"
#include "widget/common/feedback_widget.h"
#include "widget/common/text_button.h"
#include "widget/dialog/common_dialog.h"
#include "widget/emoji/emoji_helper.h"
#include "widget/quill_screen/candidate_popup.h"
#include "widget/image_widget.h"
#include "widget/overlay_host.h"
#include "widget/dialog/updating_dialog.h"
#include "platform/ui/window_buttons.h"
#include "widget/tooltip/simple_popover_widget.h"
#include "widget/view_theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace test;

namespace {

// Tries the concrete page classes first and asks a PlaceholderPage for its own name last. A null
// or unknown page gives an empty string, because qobject_cast passes null through, so a comparison
// with a page name fails instead of crashing.
QString pageNameOf(QWidget* page) {
    if (qobject_cast<ContentPage*>(page)) return QStringLiteral("ContentPage");
    if (qobject_cast<NetdiskPage*>(page)) return QStringLiteral("NetdiskPage");
    if (qobject_cast<RecyclePage*>(page)) return QStringLiteral("RecyclePage");
    if (qobject_cast<SettingPage*>(page)) return QStringLiteral("SettingPage");
    if (qobject_cast<AboutParvok*>(page)) return QStringLiteral("AboutParvok");
    auto* placeholder = qobject_cast<PlaceholderPage*>(page);
    return placeholder ? placeholder->pageName() : QString();
}

// Filters the window's overlay entries by type, keeping their order, so that tips and other
// overlays do not count as dialogs.
QList<CommonDialog*> dialogsOf(QWidget* window) {
    QList<CommonDialog*> dialogs;
    for (QWidget* entry : OverlayHost::attach(window)->entries())
        if (auto* d = qobject_cast<CommonDialog*>(entry)) dialogs << d;
    return dialogs;
}

}  // namespace

TEST(RouteTable, UsageEventsFollowTheLocationWithoutSlashes) {
    const struct {
        const char* location;
        // An empty optional stands for a location that sends no event, so both kinds of case go
        // through the same comparison.
        std::optional<PointActionType> point;
    } cases[] = {
        {"/home", PointActionType::home},
        {"/login", PointActionType::login},
        {"/setting", PointActionType::setting},
        {"/setting/feat", std::nullopt},
        {"/recycle", std::nullopt},  // the event is recyclePage, not recycle
        {"/", std::nullopt},
    };
    // A sub-page does not inherit its parent's event: "/setting" maps to one while "/setting/feat"
    // maps to none.
    for (const auto& c : cases) EXPECT_EQ(AppRoutes::pointFor(QString::fromLatin1(c.location)), c.point) << c.location;
}

// The index is the entry's position in the menu list, so reordering deskNavBarMenus changes the
// expected numbers. Settings, the bin and the about page have rail buttons outside that list and
// must leave nothing selected, as must the root and an empty location.
TEST(RouteTable, SelectedRailEntryPerLocation) {
    const QList<MenuMeta> menus = UnitRailNavigation::deskNavBarMenus();
    const struct {
        const char* location;
        std::optional<int> index;
    } cases[] = {
        {"/home", 0}, {"/note", 1}, {"/netdisk", 2}, {"/album", 3},
        {"/setting", std::nullopt}, {"/setting/feat", std::nullopt}, {"/recycle", std::nullopt},
        {"/aboutparvok", std::nullopt}, {"/", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitRailNavigation::selectedIndexFor(QString::fromLatin1(c.location), menus), c.index) << c.location;
}

// The label is drawn under the icon box: a larger text must get the room
// it needs instead of being cut, and text size 1 keeps the usual height.
TEST(RailMenu, TheLabelKeepsItsRoomAsTheTextGrows) {
    UnitRailMenu menu(UnitRailNavigation::deskNavBarMenus().first(), nullptr, [] {});
    EXPECT_EQ(menu.sizeHint().height(), UnitRailMenu::kHeight);
    // Measured before the scale changes, as the base that the growth in the loop is counted from.
    const int usual = QFontMetrics(ViewTheme::font(11)).height();
    // The same menu object lives through the changes, so it has to follow the notifier rather than
    // read the scale once when it is built.
    for (double scale : {1.4, 1.84}) {
        textScaleNotifier.set(scale);
        const int grown = QFontMetrics(ViewTheme::font(11)).height() - usual;
        // Without real growth in the font the two checks below would hold for a menu that never
        // got taller.
        ASSERT_GT(grown, 0) << scale;
        EXPECT_GE(menu.sizeHint().height(), UnitRailMenu::kHeight + grown) << scale;
        // A layout may squeeze a widget below its size hint but not below its minimum, so both
        // must include the extra room.
        EXPECT_GE(menu.minimumHeight(), UnitRailMenu::kHeight + grown) << scale;
    }
    // The notifier is global: the reset keeps later tests at the usual size, and the check after
    // it shows that the height shrinks back too.
    textScaleNotifier.set(1.0);
    EXPECT_EQ(menu.sizeHint().height(), UnitRailMenu::kHeight);
}

// On the 52 px rail a large text would run past the entry's edges: the
// label gets smaller until it fits, and the usual text size stays 11 px.
TEST(RailMenu, TheLabelFitsTheRailAtEveryTextSize) {
    // Each label has its own width, so an entry that fits says nothing about the next one.
    for (const MenuMeta& meta : UnitRailNavigation::deskNavBarMenus()) {
        UnitRailMenu menu(meta, nullptr, [] {});
        // The menu has no parent or layout to size it, so it gets the rail's 52 px by hand; the
        // fit is checked against this width.
        menu.resize(52, menu.sizeHint().height());
        // The last factor is about 1.86, at which an 11 px label would come to about 20 px if it
        // were not made smaller.
        for (double scale : {1.0, 1.4, 26.0 / 14.0}) {
            SCOPED_TRACE(scale);
            textScaleNotifier.set(scale);
            const QFont font = menu.labelFont();
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(menu.label()), menu.width()) << menu.label().toStdString();
            // Only the usual scale has a fixed result; at the larger ones the size depends on how
            // long the label is.
            if (scale == 1.0) { EXPECT_EQ(font.pixelSize(), 11); }
        }
        textScaleNotifier.set(1.0);
    }
}

// Only the pages below "/setting" fade; "/setting" itself switches at once like the other
// top-level pages. The login page lies outside the shell, so going there leaves no shell on
// screen.
TEST(RouteTable, TransitionsAndShellMembership) {
    for (const char* path : {"/setting/tellUs", "/setting/aboutUs", "/setting/updataLog", "/setting/feat"}) {
        const RouteEntry* entry = AppRoutes::find(QString::fromLatin1(path));
        ASSERT_NE(entry, nullptr) << path;
        EXPECT_EQ(entry->transition, RouteTransition::fade) << path;
        EXPECT_TRUE(entry->inShell);
    }
    for (const char* path : {"/home", "/netdisk", "/album", "/note", "/recycle", "/aboutparvok", "/setting"})
        EXPECT_EQ(AppRoutes::find(QString::fromLatin1(path))->transition, RouteTransition::none) << path;
    EXPECT_FALSE(AppRoutes::find(QStringLiteral("/login"))->inShell);
    // An unknown location gives null rather than a default entry; the router turns such a location
    // into "/404", as the next test shows.
    EXPECT_EQ(AppRoutes::find(QStringLiteral("/collection")), nullptr);
}

TEST_F(ShellTest, UnmatchedLocationGoesTo404WithTheLocation) {
    // A router on its own is enough here, as the redirect happens inside go() and needs no window.
    AppRouter router(QStringLiteral("/home"));
    router.go(QStringLiteral("/collection"));
    EXPECT_EQ(router.location(), QStringLiteral("/404"));
    // The location that was asked for travels as the extra, so the 404 page can still tell what
    // was missing.
    EXPECT_EQ(router.extra().toString(), QStringLiteral("/collection"));
}

TEST_F(ShellTest, WithoutTokenStartsAtLoginWithNoShell) {
    // Nothing was stored by signIn, so the router has to choose the login page by itself.
    startApp();
    EXPECT_EQ(app->router()->location(), QStringLiteral("/login"));
    EXPECT_EQ(app->view()->shell(), nullptr);
    // With no shell there is no navigator to ask, so the page is looked up below the view's
    // top-level page.
    EXPECT_NE(app->view()->topLevelPage()->findChild<LoginPage*>(), nullptr);
    EXPECT_EQ(routeNotifier.value(), QStringLiteral("/login"));
    EXPECT_EQ(sentPoints(), QStringList{QStringLiteral("login")});
    // The database is open once a shell has started; the sign-in page alone must leave it closed.
    EXPECT_FALSE(DBManager::instance().isOpen());
}

TEST_F(ShellTest, StoredTokenStartsAtHomeInTheShellAndOpensTheDatabaseOnce) {
    signIn();
    startApp();
    EXPECT_EQ(app->router()->location(), QStringLiteral("/home"));
    DeskUnitDeskNavigation* shell = app->view()->shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->rail()->selectedIndex(), 0);
    EXPECT_TRUE(shell->rail()->menuAt(0)->isSelected());
    // The start entry's selection animation must already stand at its end value, 1.0, when
    // startApp returns.
    EXPECT_DOUBLE_EQ(shell->rail()->controllerAt(0)->currentValue().toDouble(), 1.0);
    EXPECT_EQ(pageNameOf(shell->navigator()->currentPage()), QStringLiteral("ContentPage"));
    EXPECT_EQ(sentPoints(), QStringList{QStringLiteral("home")});

    // The shell finishes its start after startApp has returned, so the database and the listeners
    // are checked only after this wait.
    ASSERT_TRUE(waitUntil([shell] { return shell->isStarted(); }));
    ASSERT_TRUE(DBManager::instance().isOpen());
    db::Connection* opened = DBManager::instance().myDB();
    // A second request must hand out the same connection instead of opening another one.
    EXPECT_EQ(DBManager::instance().myDB(), opened);
    // Exactly one: with a second listener each expiry would be handled twice.
    EXPECT_EQ(EventBus::instance().listenerCount(QStringLiteral("tokenInvalid")), 1);
}

// A first sign-in has no stored state for the tag pane: it opens, and the
// layouts of the page's start (the top bar is laid out at no width before
// the window gives it one) do not close it or store it closed.
TEST_F(ShellTest, TheTagPaneStartsOpenAfterTheFirstSignIn) {
    // A stored value would decide the pane's state, and the test would no longer cover a first
    // sign-in.
    ASSERT_FALSE(AppStorageUtil::contains(ContentRightTop::kStorageKey));
    startApp();
    ASSERT_EQ(app->router()->location(), QStringLiteral("/login"));
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    LoginPageController* login = nullptr;
    // The controller can be found only once the login page has registered it; the predicate
    // assigns it, so the pointer is ready for use when the wait ends.
    ASSERT_TRUE(waitUntil([&] { return (login = ServiceRegistry::find<LoginPageController>()) != nullptr; }));
    UserInfo user;
    user.userId = QString::fromLatin1(kUserId);
    user.token = QString::fromLatin1(kToken);
    user.userName = QStringLiteral("测试用户");
    user.nameSpace = QStringLiteral("ns1");
    // Goes through the login page's own path, unlike signIn, because the change from the sign-in
    // window to the shell's size is part of what is tested.
    login->saveInfoAndJumpToMainPage(user, app.get());
    QPointer<DeskUnitDeskNavigation> shell = app->view()->shell();
    ASSERT_TRUE(shell);
    ASSERT_TRUE(waitUntil([&shell] { return shell && shell->isStarted(); }));
    auto* page = qobject_cast<ContentPage*>(shell->navigator()->currentPage());
    ASSERT_NE(page, nullptr);
    // Several rounds, since one layout pass can post the next, and a late one could still close
    // the pane.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ContentRightTop* bar = page->centre()->topBar();
    // Shows that the bar has received its real width, above the limit at which the pane closes, so
    // the open state below is the settled one.
    EXPECT_GT(bar->width(), ContentRightTop::kCloseAtWidth);
    EXPECT_TRUE(bar->isLeftOpen());
    EXPECT_TRUE(page->left()->isShowLeft());
    // The default is true, so a missing key passes as well as a stored true; only a stored false
    // fails.
    EXPECT_TRUE(AppStorageUtil::getBool(ContentRightTop::kStorageKey, true));
}

// The rail moves the window on a pan only: a click there (a touchpad's tap
// is a press and a release at once) must not hand the window to the window
// manager, which would then move it with the pointer until the next click.
TEST_F(ShellTest, OnlyAPanOnTheRailMovesTheWindowNotAClick) {
    DeskUnitDeskNavigation* shell = startShownShell();
    ASSERT_NE(shell, nullptr);
    auto* area = shell->rail()->findChild<DragToMoveAreaNoDouble*>();
    ASSERT_NE(area, nullptr);
    // The events go to the area's direct child, since that is the widget under the pointer; a
    // mouse event it does not accept travels on to its parent.
    QWidget* content = area->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(content, nullptr);
    QSignalSpy moves(area, &DragToMoveAreaNoDouble::moveStarted);
    const QPoint at(4, content->height() - 4);  // no entry there: the press reaches the area
    // Events are built by hand so that each step states which buttons are held; a move after the
    // release must carry none.
    const auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(pos), content->mapToGlobal(QPointF(pos)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(content, &e);
    };
    // The platform's limit between a tremble and a drag. With a distance of 10, a move of 9 px
    // does nothing and one of 10 px starts the pan.
    const int far = QApplication::startDragDistance();

    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(moves.count(), 0) << "a click";
    // Three times the limit with no button held: if the release had not cleared the remembered
    // press, this move would count as a pan.
    send(QEvent::MouseMove, at + QPoint(far * 3, 0), Qt::NoButton);
    EXPECT_EQ(moves.count(), 0) << "the pointer moving after the click";

    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(far - 1, 0), Qt::LeftButton);
    EXPECT_EQ(moves.count(), 0) << "a tremble of the held button";
    send(QEvent::MouseMove, at + QPoint(far, 0), Qt::LeftButton);
    EXPECT_EQ(moves.count(), 1) << "a pan";
    // Moving on with the button held belongs to the same pan and must not hand the window over a
    // second time.
    send(QEvent::MouseMove, at + QPoint(far * 4, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(far * 4, 0), Qt::NoButton);
    EXPECT_EQ(moves.count(), 1) << "one move per pan";

    // A double click holds two presses but no movement, so it neither starts a move nor, on this
    // area, maximises the window.
    QTest::mouseDClick(content, Qt::LeftButton, {}, at);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_FALSE(shell->window()->isMaximized());
}

TEST_F(ShellTest, RailActionsReplaceOrPushAndSelectTheirEntry) {
    signIn();
    startApp();
    DeskUnitDeskNavigation* shell = app->view()->shell();
    ASSERT_NE(shell, nullptr);
    UnitRailNavigation* rail = shell->rail();

    rail->menuAt(3)->tap();  // 相册
    // A menu entry replaces the stack, so "/home" is no longer below "/album".
    EXPECT_EQ(app->router()->stack(), QStringList{QStringLiteral("/album")});
    // The album location is served by a NetdiskPage, so only the selected index tells it from the
    // netdisk entry.
    EXPECT_EQ(pageNameOf(shell->navigator()->currentPage()), QStringLiteral("NetdiskPage"));
    EXPECT_EQ(rail->selectedIndex(), 3);
    // The directions can be read at once, without waiting for the animations: the entry that was
    // left runs back and the chosen one runs forward.
    EXPECT_EQ(rail->controllerAt(0)->direction(), QAbstractAnimation::Backward);
    EXPECT_EQ(rail->controllerAt(3)->direction(), QAbstractAnimation::Forward);

    rail->settingButton()->tap();
    // The settings button pushes instead, keeping the album page below it, yet the album entry
    // loses its selection because the selection follows the top location.
    EXPECT_EQ(app->router()->stack(), (QStringList{QStringLiteral("/album"), QStringLiteral("/setting")}));
    EXPECT_EQ(rail->selectedIndex(), std::nullopt);
    EXPECT_EQ(pageNameOf(shell->navigator()->currentPage()), QStringLiteral("SettingPage"));
    EXPECT_TRUE(sentPoints().contains(QStringLiteral("setting")));

    rail->recycleButton()->tap();
    // The bin replaces the whole stack, both the settings page and the album page below it.
    EXPECT_EQ(app->router()->stack(), QStringList{QStringLiteral("/recycle")});
    EXPECT_EQ(rail->selectedIndex(), std::nullopt);
    rail->aboutButton()->tap();
    EXPECT_EQ(pageNameOf(shell->navigator()->currentPage()), QStringLiteral("AboutParvok"));
    // The same shell served every page.
    EXPECT_EQ(app->view()->shell(), shell);
}

// The bin replaces the notes page: the composer's link tip goes with it,
// and the bin's title row reads on its light ground (the logo's word dark).
TEST_F(ShellTest, TheBinShowsNoTipOfTheNotesPageAndItsLogoWordIsDark) {
    signIn();
    startApp();
    DeskUnitDeskNavigation* shell = app->view()->shell();
    ASSERT_NE(shell, nullptr);
    // Searches the whole window rather than the current page, so a tip that outlives its page is
    // still counted.
    const auto visibleTips = [&] {
        int n = 0;
        for (SimplePopoverWidget* tip : app->findChildren<SimplePopoverWidget*>()) n += tip->isVisible() ? 1 : 0;
        return n;
    };
    // The tip has to be seen first; otherwise a count of zero at the end could mean that it had
    // not appeared yet.
    ASSERT_TRUE(waitUntil([&] { return visibleTips() == 1; })) << "the notes page shows the link tip";
    shell->rail()->recycleButton()->tap();
    ASSERT_TRUE(waitUntil([&] { return pageNameOf(shell->navigator()->currentPage()) == "RecyclePage"; }));
    // Widgets given to deleteLater wait for a deferred-delete event that processEvents may leave
    // in the queue, so it is sent explicitly before the tips are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleTips(), 0);

    auto* top = shell->navigator()->currentPage()->findChild<RecycleTop*>();
    ASSERT_NE(top, nullptr);
    SvgIcon* logo = nullptr;
    // Keeps the first icon found and ignores the rest, so the logo must stay the first SvgIcon
    // below the top bar.
    for (SvgIcon* icon : top->findChildren<SvgIcon*>()) logo = logo ? logo : icon;
    ASSERT_NE(logo, nullptr);
    const QImage shot = top->grab().toImage();
    // Leaves out the left third of the logo: at a width of 90 the examined part starts 30 px in
    // and is 60 px wide.
    const QRect word = QRect(logo->mapTo(top, QPoint()), logo->size()).adjusted(logo->width() / 3, 0, 0, 0);
    int dark = 0, light = 0;
    for (int y = word.top(); y <= word.bottom(); ++y)
        for (int x = word.left(); x <= word.right(); ++x) {
            // The grabbed image is in device pixels while the loops count logical ones: at a ratio
            // of 2, x = 10 reads pixel 20.
            const int l = qGray(shot.pixel(x * shot.devicePixelRatio(), y * shot.devicePixelRatio()));
            // Grey values from 100 to 200 count as neither, which keeps the smoothed edges of the
            // letters out of both sums.
            dark += l < 100 ? 1 : 0;
            light += l > 200 ? 1 : 0;
        }
    EXPECT_GT(dark, 40) << "the word is drawn dark on the light bar";
    // Dark pixels alone would also be found on a dark bar, so the light ones must outnumber them.
    EXPECT_GT(light, dark) << "on a light ground";
}

TEST_F(ShellTest, SettingsSubPagesFadeInAndOutOtherPagesDoNot) {
    signIn();
    startApp();
    ShellNavigator* navigator = app->view()->shell()->navigator();
    // A go() to a page without a fade is the base case: the navigator holds no transition at all.
    app->router()->go(QStringLiteral("/setting"));
    EXPECT_EQ(navigator->transition(), nullptr);

    app->router()->push(QStringLiteral("/setting/feat"));
    QVariantAnimation* fadeIn = navigator->transition();
    ASSERT_NE(fadeIn, nullptr);
    EXPECT_EQ(fadeIn->duration(), 300);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(navigator->currentPage()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // Read right after the push, when the page is still nearly transparent.
    EXPECT_LT(effect->opacity(), 0.5);
    // Jumps to the end of the 300 ms instead of waiting. The finished fade has to take its opacity
    // effect off the page.
    fadeIn->setCurrentTime(300);
    EXPECT_EQ(navigator->currentPage()->graphicsEffect(), nullptr);

    // Watches the page's lifetime: it must outlive the pop and be deleted after the fade.
    QPointer<QWidget> feat = navigator->currentPage();
    ASSERT_TRUE(app->router()->pop());
    QVariantAnimation* fadeOut = navigator->transition();
    ASSERT_NE(fadeOut, nullptr);
    EXPECT_TRUE(feat);  // still on screen while it fades out
    // The navigator already reports the page below as current while the popped one is still
    // fading.
    EXPECT_EQ(pageNameOf(navigator->currentPage()), QStringLiteral("SettingPage"));
    fadeOut->setCurrentTime(300);
    // The deletion needs the event loop, so it is waited for rather than checked at once.
    ASSERT_TRUE(waitUntil([&feat] { return feat.isNull(); }));

    app->router()->go(QStringLiteral("/recycle"));
    EXPECT_EQ(navigator->transition(), nullptr);
}

TEST_F(ShellTest, TwoTokenExpiriesShowOneDialogAndEndTheSignIn) {
    signIn();
    startApp();
    QPointer<DeskUnitDeskNavigation> shell = app->view()->shell();
    // Lets the start finish, so that the expiry ends a sign-in that is fully up.
    ASSERT_TRUE(waitUntil([&shell] { return shell && shell->isStarted(); }));
    int others = 0;
    QObject listener;
    // A listener of the test's own, which the shell knows nothing about. The count of zero further
    // down shows that an expiry clears the bus's other listeners too.
    EventBus::instance().on(QStringLiteral("dbDataChange"), &listener, [&others](const QVariant&) { ++others; });

    // Two expiries with no event loop between them, as when two requests fail together; the second
    // must find the first already handled.
    EventBus::instance().emit(QStringLiteral("tokenInvalid"), QStringLiteral("-151"));
    EventBus::instance().emit(QStringLiteral("tokenInvalid"), QStringLiteral("-154"));

    const QList<CommonDialog*> dialogs = dialogsOf(app.get());
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first()->message(), QStringLiteral("请重新登录"));
    EXPECT_TRUE(dialogs.first()->isOneButton());
    EXPECT_EQ(app->router()->location(), QStringLiteral("/login"));
    EXPECT_EQ(EventBus::instance().listenerCount(QStringLiteral("tokenInvalid")), 0);
    EXPECT_EQ(EventBus::instance().listenerCount(QStringLiteral("dbDataChange")), 0);
    EXPECT_FALSE(AppStorageUtil::contains(QStringLiteral("authToken")));
    EXPECT_FALSE(AppStorageUtil::contains(QStringLiteral("userId")));
    // Drops the record kept in memory, so the next read shows whether the stored one is gone as
    // well.
    UserInfoManager::forgetCache();
    EXPECT_FALSE(UserInfoManager::getUserInfo().has_value());
    ASSERT_TRUE(waitUntil([&shell] { return shell.isNull(); }));

    // Its button goes to the login page too; the dialog closes only there.
    dialogs.first()->confirmButton()->click();
    EXPECT_EQ(app->router()->location(), QStringLiteral("/login"));
    EXPECT_TRUE(waitUntil([this] { return dialogsOf(app.get()).isEmpty(); }));
}

TEST_F(ShellTest, ANewSignInBuildsANewShellThatListensAgain) {
    signIn();
    startApp();
    // Sent without a code: the sign-in ends whatever the event carries.
    EventBus::instance().emit(QStringLiteral("tokenInvalid"));
    ASSERT_TRUE(waitUntil([this] { return app->view()->shell() == nullptr; }));
    // The expiry removed the stored token, so it has to be stored again before going to "/home".
    signIn();
    app->router()->go(QStringLiteral("/home"));
    QPointer<DeskUnitDeskNavigation> second = app->view()->shell();
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&second] { return second && second->isStarted(); }));
    // One listener means that the new shell has registered and the old one left nothing behind.
    EXPECT_EQ(EventBus::instance().listenerCount(QStringLiteral("tokenInvalid")), 1);
    EXPECT_EQ(routeNotifier.value(), QStringLiteral("/home"));
}

// A token expiry keeps the session's stored bounds; the sign-in that
// follows brings the shell up centred on the screen and inside it, as a
// first sign-in does, not at the sign-in window's corner.
TEST_F(ShellTest, AfterATokenExpiryTheNewSignInCentresTheShellOnTheScreen) {
    signIn();
    startApp();
    QPointer<DeskUnitDeskNavigation> shell = app->view()->shell();
    ASSERT_TRUE(waitUntil([&shell] { return shell && shell->isStarted(); }));
    const QRect available = app->screen()->availableGeometry();
    const QSize stored = available.size() - QSize(100, 80);
    // The arguments are left, top, right and bottom. On a screen 1000 wide starting at 0 the
    // stored window spans 40 to 940, 10 px left of the centre, so reusing it would fail the 2 px
    // tolerance below.
    GlobalAction::saveScreenSize(40, 30, 40 + stored.width(), 30 + stored.height());

    EventBus::instance().emit(QStringLiteral("tokenInvalid"), QStringLiteral("-151"));
    ASSERT_TRUE(waitUntil([&shell] { return shell.isNull(); }));
    ASSERT_EQ(app->router()->location(), QStringLiteral("/login"));
    LoginPageController* login = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        login = ServiceRegistry::find<LoginPageController>();
        // The sign-in page also has to have its own size back; moving the window earlier could be
        // undone by that late resize.
        return login && app->size() == WindowConfig::kLoginSize.toSize();
    }));
    app->move(available.topLeft() + QPoint(5, 5));  // the sign-in window was moved aside
    UserInfo user;
    user.userId = QString::fromLatin1(kUserId);
    user.token = QString::fromLatin1(kToken);
    user.userName = QStringLiteral("测试用户");
    user.nameSpace = QStringLiteral("ns1");
    login->saveInfoAndJumpToMainPage(user, app.get());

    QPointer<DeskUnitDeskNavigation> second = app->view()->shell();
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&second] { return second && second->isStarted(); }));
    // The test screen is lower than the shell's smallest window: the width
    // tells where the window was put.
    const QRect placed = app->frameGeometry();
    EXPECT_LE(app->width(), available.width());
    EXPECT_GE(placed.left(), available.left()) << placed.x();
    EXPECT_LE(placed.right(), available.right()) << placed.x();
    // Two pixels of room for the halves lost when odd widths are centred.
    EXPECT_LE(qAbs(placed.center().x() - available.center().x()), 2) << placed.x();
}

// A press anywhere in the shell closes the emoji panel and the editors'
// pop-ups, and the pop-ups' owners drop their tokens.
TEST_F(ShellTest, APressInTheShellClosesTheFloatingPanels) {
    DeskUnitDeskNavigation* shell = startShownShell();
    ASSERT_NE(shell, nullptr);
    QWidget* anchor = shell->rail();
    EmojiHelper::instance().showEmojiToast(anchor, [](const QString&) {});
    // Handed over by pointer, so it has to live as long as the pop-up that reads it.
    Observable<QList<TagList>> candidates;
    TagList tag;
    tag.name = QStringLiteral("工作");
    candidates.setAndNotify({tag});
    int closed = 0;
    // The first callback takes the chosen tag and the second runs on closing; only the second is
    // counted.
    TagHeaper::instance().showTagListToast(anchor, &candidates, QPoint(40, 40), [](const QString&) {}, [&] { ++closed; });
    ASSERT_TRUE(EmojiHelper::instance().isOpen());
    ASSERT_TRUE(TagHeaper::instance().isOpen());

    // A press without a release, because the panels must close on the press itself.
    QTest::mousePress(shell->navigator(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(EmojiHelper::instance().isOpen());
    EXPECT_FALSE(TagHeaper::instance().isOpen());
    EXPECT_EQ(closed, 1) << "the owner's close action ran";
    // The closed pop-up's action went with it: a later press runs nothing of
    // an owner that may be gone by then.
    QTest::mousePress(shell->navigator(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(closed, 1);
}

namespace {
// The composer's emoji button opens its panel and a second click on it
// closes the panel: the shell's press does not close it for the release to
// open it again.
TEST_F(ShellTest, ASecondClickOnTheEmojiButtonClosesItsPanel) {
    DeskUnitDeskNavigation* shell = startShownShell();
    ASSERT_NE(shell, nullptr);
    // The composer belongs to the notes page, so the wait covers both the shell's start and the
    // page's widgets.
    ASSERT_TRUE(waitUntil([shell] { return shell->isStarted() && shell->findChild<ContentBottom*>(); }));
    QWidget* button = shell->findChild<ContentBottom*>()->button(QStringLiteral("表情"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(EmojiHelper::instance().isOpen());
    // A click is a press and a release, so this goes through both the shell's closing on a press
    // and the button's own toggle.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(EmojiHelper::instance().isOpen());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(EmojiHelper::instance().isOpen()) << "a third click opens it again";
    // A press elsewhere in the shell still closes it.
    QTest::mousePress(shell->navigator(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(EmojiHelper::instance().isOpen());
}
// Opened from the rail as the user does: the bin's first page is the 200
// binned notes with the newest update times, so the note binned last is on
// it although 250 rows were stored before its own.
TEST_F(ShellTest, TheBinOpenedFromTheRailShowsTheNewestBinnedNotesFirst) {
    signIn();
    startApp();
    DeskUnitDeskNavigation* shell = app->view()->shell();
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(waitUntil([shell] { return shell->isStarted(); }));
    // Read once, so that all ages count from the same moment however long the storing takes.
    const qint64 now = Clock::instance().nowSeconds();
    const auto store = [now](const QString& uniqueId, qint64 ageSeconds) {
        test::storeTextNote(uniqueId, QString::fromLatin1(kUserId), 2, now - ageSeconds);
    };
    // Each note is a minute older than the one before: n000 was updated 3600 s ago and n249 18540
    // s ago. The padding to three digits keeps the ids the same length.
    for (int i = 0; i < 250; ++i) store(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), 3600 + i * 60);
    store(QStringLiteral("just-binned"), 0);  // the newest row and the newest update

    QTest::mouseClick(shell->rail()->recycleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pageNameOf(shell->navigator()->currentPage()) == "RecyclePage"; }));
    auto* list = shell->navigator()->currentPage()->findChild<recycle::ContentList*>();
    ASSERT_NE(list, nullptr);
    // One page out of the 251 stored rows.
    ASSERT_TRUE(waitUntil([list] { return list->controller().notes().size() == 200; }));
    QStringList keys;
    for (const ContentBean& note : list->controller().notes()) keys << RecycleContentController::keyOf(note);
    EXPECT_EQ(keys.last(), QStringLiteral("just-binned")) << "walked from the page's last row: the newest last";
    // The page holds just-binned and the 199 next newest, n000 to n198, listed from the oldest to
    // the newest. The remaining 51, n199 to n249, are not loaded yet.
    EXPECT_EQ(keys.first(), QStringLiteral("n198"));
    EXPECT_FALSE(keys.contains(QStringLiteral("n199"))) << "the oldest wait for the next page";
}

// A token expiry brings the sign-in page but is no sign-out: the
// questionnaire already shown stays shown. The settings page's "退出登录"
// lets the next sign-in be asked again.
TEST_F(ShellTest, OnlyTheSignOutButtonLetsTheQuestionnaireBeAskedAgain) {
    signIn();
    startApp();
    QPointer<DeskUnitDeskNavigation> shell = app->view()->shell();
    ASSERT_TRUE(waitUntil([&shell] { return shell && shell->isStarted(); }));
    const std::optional<PortraitCategoryModel> questions =
        PortraitCategoryModel::fromJson(DevPortrait::defaultTree().toVariantMap());
    ASSERT_TRUE(questions.has_value());
    // The shown state is shared by the process, so it is cleared first; otherwise an earlier
    // showing would make show return null here.
    UserPortraitView::allowAgain();
    QPointer<UserPortraitView> asked = UserPortraitView::show(app.get(), *questions);
    ASSERT_TRUE(asked);
    // Declining counts as having been asked, just as answering would not be needed for it.
    asked->tapDecline();
    ASSERT_TRUE(UserPortraitView::wasShown());

    EventBus::instance().emit(QStringLiteral("tokenInvalid"), QStringLiteral("-151"));
    ASSERT_TRUE(waitUntil([&shell] { return shell.isNull(); }));
    ASSERT_EQ(app->router()->location(), QStringLiteral("/login"));
    EXPECT_TRUE(UserPortraitView::wasShown()) << "the sign-in page alone resets nothing";

    signIn();
    app->router()->go(QStringLiteral("/home"));
    // The pointer became null with the old shell and now follows the new one.
    shell = app->view()->shell();
    ASSERT_TRUE(waitUntil([&shell] { return shell && shell->isStarted(); }));
    EXPECT_EQ(UserPortraitView::show(app.get(), *questions), nullptr) << "not asked twice in one sign-in";

    app->router()->go(QStringLiteral("/setting"));
    ASSERT_TRUE(waitUntil([&] { return shell && pageNameOf(shell->navigator()->currentPage()) == "SettingPage"; }));
    auto* signOut = shell->navigator()->currentPage()->findChild<QPushButton*>(QStringLiteral("signOutButton"));
    ASSERT_NE(signOut, nullptr);
    // A click needs a window that is really on screen, so its exposure is waited for first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(signOut->window()));
    QTest::mouseClick(signOut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return app->router()->location() == QStringLiteral("/login"); }));
    EXPECT_FALSE(UserPortraitView::wasShown()) << "the sign-out lets the next sign-in be asked";
}
// The updating dialog's own caption buttons lie exactly over the shell's,
// which show dimmed through its barrier: each button is seen once.
TEST_F(ShellTest, TheUpdatingDialogsCaptionButtonsCoverTheShellsOwn) {
    signIn();
    startApp();
    DeskUnitDeskNavigation* shell = app->view()->shell();
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(waitUntil([shell] { return shell->isStarted(); }));
    WindowButtons* own = nullptr;
    // Takes the first set found below the shell, before the dialog with its own set exists.
    for (WindowButtons* b : shell->findChildren<WindowButtons*>()) own = own ? own : b;
    ASSERT_NE(own, nullptr);
    auto* dialog = new UpdatingDialog(OverlayHost::of(app.get()), {});
    dialog->start();
    // Lets the dialog be laid out before its positions are read.
    QCoreApplication::processEvents();
    // The two sets of buttons have different parents, so they can be compared only in screen
    // coordinates; the rectangle covers place and size at once.
    const auto globalRect = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint()), w->size()); };
    EXPECT_EQ(globalRect(dialog->windowButtons()->minimiseButton()), globalRect(own->minimiseButton()));
    EXPECT_EQ(globalRect(dialog->windowButtons()->closeButton()), globalRect(own->closeButton()));
    dialog->pop();
}
}  // namespace
