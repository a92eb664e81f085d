// The notes page against the development server: the top bar's sync and
// the version notices that reach the page.
#include "notes_server_fixture.h"

#include "connectivity/connectivity_manager.h"
#include "http/dio_manager.h"
#include "pages/content/content_page.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/content/widget/content_page_services.h"
#include "pages/content/widget/content_right_top/content_right_top.h"
#include "pages/content/widget/refresh_widget/refresh_widget.h"
#include "socket/socket_servers.h"
#include "support/manual_clock.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "widget/image_widget.h"

#include <QJsonDocument>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

class RecordingVersionManager : public VersionUpdateDialogManager {
public:
    void onlyCheckVersion(const APPVersionSocketModel& model, QWidget* context) override {
        offered << model.version;
        contexts << context;
    }
    void getSysVersion(QWidget*) override { ++manualChecks; }
    QStringList offered;
    QList<QWidget*> contexts;
    int manualChecks = 0;
};

// The base fixture brings the signed-in user, the database and the network; this one adds the
// recording manager and a page that is built only when a test calls openPage, so a test can fill
// the server first.
class NotesPageServerTest : public test::NotesServerTest {
protected:
    void SetUp() override {
        NotesServerTest::SetUp();
        // The registry owns the recorder and versions only points at it. It is put in before any
        // page exists, and manager() may cast down because this is the concrete type registered
        // here.
        versions = ServiceRegistry::put<VersionUpdateDialogManager>(std::make_unique<RecordingVersionManager>());
    }
    void TearDown() override {
        // The page goes first, while the services and the database it was built on still exist;
        // the base TearDown clears those.
        page.reset();
        SocketServers::closeSocket();
        NotesServerTest::TearDown();
    }
    // The page shown and synced once: connected, subscribed, its pull done.
    void openPage() {
        page = std::make_unique<ContentPage>();
        page->resize(900, 700);
        page->show();
        controller = ServiceRegistry::find<ContentController>();
        ASSERT_NE(controller, nullptr);
        SocketManagerUtil& channel = SocketManagerUtil::instance();
        ASSERT_TRUE(waitUntil([&] { return channel.isChannelOpen(); }));
        // The first answered ping marks the channel connected. It is sent by hand once the channel
        // is open, so the test need not move the clock for it.
        channel.heartbeat(false);
        // Being subscribed is not enough: the first pull may still be running, and a test that
        // counts stored notes right after openPage would then count too few.
        ASSERT_TRUE(waitUntil([&] { return controller->isSubscribed && !controller->isPulling; }));
        // A saved page is followed by a delayed reload of the list; 200 ms lets it run here and
        // not in the middle of a test.
        clock.clock.advance(200);
    }
    ContentRightTop* bar() const { return page->centre()->topBar(); }
    RecordingVersionManager& manager() const { return *static_cast<RecordingVersionManager*>(versions); }
    // The content goes in as a string, so a notice is JSON text inside JSON and has to be parsed a
    // second time by the receiver. That lets a test send content that is not a map, or not JSON,
    // in a valid frame.
    static QString frame(int code, const QString& content) {
        const QJsonObject f{{"requestId", "r-version"}, {"event", "upgrade"}, {"code", code}, {"message", ""},
                            {"content", content}};
        return QString::fromUtf8(QJsonDocument(f).toJson(QJsonDocument::Compact));
    }

    test::ScopedManualClock clock;
    std::unique_ptr<ContentPage> page;
    ContentController* controller = nullptr;
    VersionUpdateDialogManager* versions = nullptr;
};

TEST_F(NotesPageServerTest, SyncFromATagViewListsTheRecentNotesAndShowsItIsRunningUntilThePullEnds) {
    putNotes(25);
    openPage();
    ASSERT_EQ(storedNotes(), 25);
    // No stored note carries this tag, so its view is empty. The rows that appear after the tap
    // can then only come from the switch back to the recent notes.
    TagList tag;
    tag.id = 7;
    tag.name = QStringLiteral("无此笔记");
    controller->tagSelect(tag);
    ASSERT_EQ(bar()->titleLabel()->text(), QStringLiteral("无此笔记"));
    ASSERT_EQ(page->list()->noteModel()->rowCount(), 0);

    // The pull waits until the clock moves on.
    DevHttpFault slow;
    slow.pathPrefix = "/v1/pull/block";
    // Only one request is held back, for 1000 ms.
    slow.remaining = 1;
    slow.delayMs = 1000;
    server->addHttpFault(slow);
    server->store().clearReceived();
    Refresh* sync = bar()->refreshButton();
    EXPECT_EQ(sync->toolTip(), QStringLiteral("立即同步"));
    QTest::mouseClick(sync, Qt::LeftButton);
    // The view's first page is read off the UI thread.
    ASSERT_TRUE(waitUntil([&] { return !controller->isQueryPending(); }));

    // Before the pull: the recent notes, their first local page, under their title.
    EXPECT_EQ(controller->currentView.value(), ElementEvent::mainBtn);
    EXPECT_TRUE(controller->currentTag.isEmpty());
    EXPECT_EQ(bar()->titleLabel()->text(), QStringLiteral("最近记录"));
    EXPECT_EQ(page->list()->noteModel()->rowCount(), ContentController::kLocalPageSize);
    EXPECT_TRUE(sync->isRunning());
    EXPECT_EQ(sync->toolTip(), QStringLiteral("同步中..."));
    EXPECT_TRUE(sync->label()->isVisibleTo(page.get()));
    EXPECT_EQ(sync->label()->text(), QStringLiteral("同步中..."));
    EXPECT_EQ(sync->icon()->asset(), QStringLiteral("assets/svg/ic_note_refreshing.svg"));
    // Once the request is in the server's log the pull is known to be under way. The second tap
    // then falls inside it, and the clock moves only after the request has arrived.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& r : server->store().received(QStringLiteral("api")))
            if (r.path.startsWith("/v1/pull/block")) return true;
        return false;
    }));

    // A tap while it runs does nothing.
    QTest::mouseClick(sync, Qt::LeftButton);
    // The 1000 ms of the fault have now passed, so the held answer is sent and the refresh can
    // end.
    clock.clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return !controller->isRefreshing.value(); }));
    EXPECT_FALSE(sync->isRunning());
    EXPECT_EQ(sync->toolTip(), QStringLiteral("立即同步"));
    EXPECT_FALSE(sync->label()->isVisibleTo(page.get()));
    EXPECT_EQ(sync->icon()->asset(), QStringLiteral("assets/svg/ic_note_refresh.svg"));
    // The log was cleared just before the first tap, so the pull made by openPage is not counted.
    // Two taps must leave one request.
    int pulls = 0;
    for (const auto& r : server->store().received(QStringLiteral("api")))
        if (r.path.startsWith("/v1/pull/block")) ++pulls;
    EXPECT_EQ(pulls, 1) << "one pull for the one tap that counted";
    EXPECT_EQ(bar()->titleLabel()->text(), QStringLiteral("最近记录"));
}

// A sync whose pull fails claims no success: no success toast, nothing
// saved, the list as it was, and the button back to "立即同步"; the only
// message is the one the HTTP client shows for a failed transport.
TEST_F(NotesPageServerTest, AFailedSyncEndsWithoutSuccessAndSavesNothing) {
    putNotes(25);
    openPage();
    ASSERT_EQ(storedNotes(), 25);
    QStringList toasts;
    // Each toast is kept as its kind and its text, so a wrong success message would show up as
    // "success:..." and break the comparison with the case's list.
    ToastUtil::setPresenter([&](ToastUtil::Kind kind, const QString& t) {
        toasts << (kind == ToastUtil::Kind::success ? "success:" : kind == ToastUtil::Kind::error ? "error:" : "other:") + t;
    });
    // A note the server has and the local database lacks. A failed sync that saved anything after
    // all would raise the count from 25 to 26.
    server->store().putNote(kUserId, {{"unique_id", "later"}, {"content", R"([{"insert":"later\n"}])"}, {"type", 1},
                                      {"status", 1}, {"create_time", 1711334400}, {"update_time", 1711334400}});
    DevHttpFault httpError;
    httpError.pathPrefix = "/v1/pull/block";
    httpError.status = 500;
    httpError.remaining = 1;
    DevHttpFault refused;
    refused.pathPrefix = "/v1/pull/block";
    refused.refuse = true;  // every time: the network layer sends a dropped GET again once
    struct Case {
        const char* what;
        std::function<void()> fault;
        QStringList toasts;
    };
    // "no network" has to stay last: the loop clears HTTP faults between cases but does not bring
    // the network back, so a case placed after it would run offline too.
    const QList<Case> cases{
        {"a code other than 100", [&] { server->addCodeFault("/v1/pull/block", 500); }, {}},
        {"HTTP 500", [&] { server->addHttpFault(httpError); }, {}},
        {"a refused connection", [&] { server->addHttpFault(refused); },
         {QStringLiteral("error:网络不稳定，请检查你的网络")}},
        {"no network", [] { ConnectivityManager::getInstance().update({QStringLiteral("none")}); }, {}},
    };
    Refresh* sync = bar()->refreshButton();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        toasts.clear();
        // The fixture's sink has been collecting since the page opened; emptied here, the list
        // shows only what this case stored.
        storedNoteTimes.clear();
        // The refused connection has no end of its own, so it must be lifted before the next case
        // sets its fault.
        server->clearHttpFaults();
        tc.fault();
        QTest::mouseClick(sync, Qt::LeftButton);
        // Three things end separately: the button's refresh, the pull, and the list's read off the
        // UI thread. The checks below look at the results of all three.
        ASSERT_TRUE(waitUntil([&] {
            return !controller->isRefreshing.value() && !controller->isPulling && !controller->isQueryPending();
        }));
        clock.clock.advance(200);  // a reload after a saved page would come now
        EXPECT_EQ(toasts, tc.toasts);
        EXPECT_EQ(storedNotes(), 25) << "nothing saved";
        EXPECT_TRUE(storedNoteTimes.isEmpty()) << "no new last pull time";
        EXPECT_EQ(page->list()->noteModel()->rowCount(), ContentController::kLocalPageSize);
        EXPECT_FALSE(sync->isRunning());
        EXPECT_EQ(sync->toolTip(), QStringLiteral("立即同步"));
        EXPECT_EQ(sync->icon()->asset(), QStringLiteral("assets/svg/ic_note_refresh.svg"));
    }

    // Back online with nothing failing, the missed note comes, and a tap
    // that succeeds ends as quietly.
    server->clearHttpFaults();
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    toasts.clear();
    QTest::mouseClick(sync, Qt::LeftButton);
    // 26 is the 25 notes from the start plus "later", which the failed rounds left on the server.
    ASSERT_TRUE(waitUntil([&] { return !controller->isRefreshing.value() && !controller->isPulling && storedNotes() == 26; }));
    // The clock moves first because the reload is delayed: waiting for the query before that could
    // find none pending and pass too early.
    clock.clock.advance(200);
    ASSERT_TRUE(waitUntil([&] { return !controller->isQueryPending(); }));  // read off the UI thread
    ASSERT_FALSE(controller->noteList.value().isEmpty());
    // The newest note leads the list: "later" has the time 1711334400, while the last of the 25
    // has 1711334300 + 24 = 1711334324.
    EXPECT_EQ(controller->noteList.value().first().uniqueId, QStringLiteral("later"));
    EXPECT_TRUE(toasts.isEmpty());
    // The presenter refers to the local toasts list, so it is removed before that list goes out of
    // scope.
    ToastUtil::setPresenter({});
}

TEST_F(NotesPageServerTest, AVersionNoticeReachesTheVersionManagerOncePerNotice) {
    openPage();
    SocketManagerUtil& channel = SocketManagerUtil::instance();
    ASSERT_EQ(channel.status(), SocketStatus::socketStatusConnected);
    // Shown again: still one subscription.
    page->hide();
    // If showing the page again added a second subscription, the single frame sent below would be
    // offered twice.
    page->show();
    QCoreApplication::processEvents();

    const QJsonObject notice{{"version", "9.1.0"}, {"release_content", "修复问题。"}, {"is_required", 0},
                             {"download_url", "https://example.com/parvok.exe"}};
    const QString noticeText = QString::fromUtf8(QJsonDocument(notice).toJson(QJsonDocument::Compact));
    server->ws().sendRaw(frame(403, noticeText).toUtf8());
    // This passes only at exactly one, so the offers counted later start from a known number.
    ASSERT_TRUE(waitUntil([&] { return manager().offered.size() == 1; }));
    EXPECT_EQ(manager().offered.first(), QStringLiteral("9.1.0"));
    EXPECT_EQ(manager().contexts.first(), page.get());

    // Not a map, another code: nothing. The next notice comes through once more.
    server->ws().sendRaw(frame(403, QStringLiteral("[1,2]")).toUtf8());
    server->ws().sendRaw(frame(403, QStringLiteral("not json")).toUtf8());
    server->ws().sendRaw(frame(500, noticeText).toUtf8());
    // Frames on one socket arrive in order, so once this one is offered the three before it have
    // been handled. A count of 2 therefore proves that they were ignored, and also that the same
    // version is offered again when a new notice brings it.
    server->ws().sendRaw(frame(403, noticeText).toUtf8());
    ASSERT_TRUE(waitUntil([&] { return manager().offered.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager().offered.size(), 2);

    // From the HTTP client: a request answered 403 with the notice.
    server->setVersionNotice(QStringLiteral("999.0.0"), notice);
    bool answered = false;
    // The request itself is unimportant; any answer that carries the notice would do. Its callback
    // still runs, and is waited for apart from the offer because the two need not come at the same
    // moment.
    DioManager::getInstance().executeGet(QStringLiteral("/v1/user/info"), {}, &owner,
                                         [&](const QJsonValue&) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // The wait accepts three or more so that a double offer does not hang it; the exact count
    // after the pending events have run catches the extra one.
    ASSERT_TRUE(waitUntil([&] { return manager().offered.size() >= 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager().offered.size(), 3);
    // The offered version is the one inside the notice, 9.1.0, and not the 999.0.0 handed to the
    // server with it.
    EXPECT_EQ(manager().offered.last(), QStringLiteral("9.1.0"));
    eventBus().emit(ContentPage::kVersionEvent, QVariant());  // a bare event does nothing
    EXPECT_EQ(manager().offered.size(), 3);

    // The page's end stops the HTTP notices.
    page.reset();
    // The same kind of event with a full notice would be offered if a page were listening, so the
    // unchanged count shows that the page's handler went with it.
    eventBus().emit(ContentPage::kVersionEvent, QVariant(notice));
    EXPECT_EQ(manager().offered.size(), 3);
}

}  // namespace
