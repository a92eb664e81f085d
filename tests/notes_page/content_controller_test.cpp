#include "beans/content_bean.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "offline/note_sync_state.h"
#include "support/manual_clock.h"
#include "pages/content/widget/content_controller.h"
#include "pages/page_controllers.h"
#include "support/test_env.h"
#include "older_pages.h"
#include "utils/app_storage_util.h"
#include "connectivity/connectivity_manager.h"
#include "socket/socket_servers.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "support/stored_notes.h"
#include "statement_log.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
const QString kUser = QStringLiteral("u1");

// The platform player under the page's AudioPlayerManager.
class FakePlayer : public PlatformAudioPlayer {
public:
    explicit FakePlayer(QStringList* log) : m_log(log) {}
    void playUrl(const QString& url) override { started(QStringLiteral("play:") + url); }
    void playFile(const QString& path) override { started(QStringLiteral("play:") + path); }
    void playBytes(const QByteArray&) override { started(QStringLiteral("play:bytes")); }
    void stop() override {
        m_log->append(QStringLiteral("stop"));
        m_playing = false;
    }
    bool isPlaying() const override { return m_playing; }

private:
    void started(const QString& what) {
        m_log->append(what);
        m_playing = true;
    }
    QStringList* m_log;
    bool m_playing = false;
};

std::unique_ptr<AudioPlayerManager> fakePlayer(QStringList* log) {
    return std::make_unique<AudioPlayerManager>(std::make_unique<FakePlayer>(log));
}

class FakeComposer : public ContentBottomController {
public:
    bool onlyTag = false;
    QStringList calls;
    void setTagIntoInput(const QString& name) override { calls << QStringLiteral("tag:") + name; }
    bool isOnlyTag() const override { return onlyTag; }
    void clearInput() override { calls << QStringLiteral("clear"); }
};

class NotesPageTest : public test::DataRootTest {
protected:
    void SetUp() override {
        test::DataRootTest::SetUp();
        ASSERT_TRUE(test::signInWithNotes(root(), kUser));
        ContentController::isInPlaceEditing = false;
    }
    void TearDown() override {
        PageControllers::removeAll();
        ServiceRegistry::clear();
        test::signOutOfNotes();
        test::DataRootTest::TearDown();
    }
    // Note n is created at second 1000 + n, so higher numbers list first.
    static ContentBean note(int n, const QString& type = QStringLiteral("text")) {
        ContentBean b;
        b.id = b.uniqueId = QStringLiteral("n%1").arg(n, 4, 10, QLatin1Char('0'));
        b.userId = kUser;
        ContentItem item;
        item.insert = QStringLiteral("note %1\n").arg(n);
        b.content = {item};
        b.type = type;
        b.createTime = b.updateTime = 1000 + n;
        return b;
    }
    // A voice note whose recording is a local file not yet uploaded.
    ContentBean recorded(int n) const {
        ContentBean b = note(n, QStringLiteral("voice"));
        Media file;
        file.id = QStringLiteral("f%1").arg(n);
        file.path = root() + QStringLiteral("/n%1.wav").arg(n);
        QFile wav(file.path);
        EXPECT_TRUE(wav.open(QIODevice::WriteOnly));
        b.attachment = {file};
        return b;
    }
    static void insertNote(int n, const QString& type = QStringLiteral("text")) {
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, note(n, type).toDBJson()));
    }
    static QStringList ids(const ContentController& c) {
        test::waitUntil([&] { return !c.isQueryPending(); });  // a view change reads off the UI thread
        QStringList out;
        for (const auto& n : c.noteList.value()) out << n.uniqueId;
        return out;
    }
    // The user's pull at the newest end, and whether it read its page.
    static std::optional<bool> pullAtNewestEnd(ContentController& c) {
        auto read = std::make_shared<std::optional<bool>>();
        c.onRefresh([read](bool ok) { *read = ok; });
        test::waitUntil([&] { return read->has_value(); });
        return *read;
    }
    test::ScopedManualClock clock;
};

TEST_F(NotesPageTest, PagesOfTwentyUpToTheCeilingOfTotal) {
    for (int i = 1; i <= 45; ++i) insertNote(i);
    ContentController c;
    c.refreshPage();
    EXPECT_EQ(c.total, 45);
    EXPECT_EQ(c.noteList.value().size(), 20);
    EXPECT_EQ(c.noteList.value().first().uniqueId, QStringLiteral("n0045"));
    EXPECT_EQ(test::loadOlder(c), ContentController::LoadResult::loaded);
    EXPECT_EQ(test::loadOlder(c), ContentController::LoadResult::loaded);
    EXPECT_EQ(test::loadOlder(c), ContentController::LoadResult::noMore);
    EXPECT_EQ(c.noteList.value().size(), 45);
    EXPECT_EQ(c.noteList.value().last().uniqueId, QStringLiteral("n0001"));
}

// The notes page's own start lists its first page without counting every
// note of the view; the count comes with the ready step after the first
// frame, and paging goes as far as a start that counted at once. Offline
// (nothing answers), so that only the stored notes list.
TEST_F(NotesPageTest, TheStartsCountWaitsForTheReadyStepAndPagingIsUnchanged) {
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    struct Case {
        int stored;
        qint64 before;  // what paging knows before the count: whether more may follow
    };
    for (const Case& t : {Case{45, 21}, Case{20, 21}, Case{7, 7}, Case{0, 0}}) {
        SCOPED_TRACE(t.stored);
        ASSERT_TRUE(DBManager::instance().executeSql(QStringLiteral("DELETE FROM TABLE_NOTE_LIST"), {}));
        for (int i = 1; i <= t.stored; ++i) insertNote(i);
        SocketManagerUtil client;
        ContentController c(nullptr, nullptr, &client);
        c.onInit(ContentController::FirstCount::afterFirstFrame);
        EXPECT_EQ(c.noteList.value().size(), std::min(t.stored, 20));
        EXPECT_EQ(c.total, t.before);
        QStringList onUiThread;
        {
            test::StatementLog log(DBManager::instance().myDB()->handle());
            c.onReady();
            onUiThread = log.take();
        }
        for (const QString& sql : std::as_const(onUiThread))
            EXPECT_FALSE(sql.contains(QLatin1String("COUNT("))) << "counted on the UI thread: " << sql.toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return !c.isQueryPending(); }));
        EXPECT_EQ(c.total, t.stored);
        while (test::loadOlder(c) == ContentController::LoadResult::loaded) {
        }
        EXPECT_EQ(c.noteList.value().size(), t.stored) << "every note pages in";
        c.onClose();
    }
}

// A local read that fails is no end of the notes: the listed notes, the
// count and the page number stay, and the next load reads the same page.
// A refresh whose read fails keeps the listed notes as well.
TEST_F(NotesPageTest, AFailedLocalReadClaimsNoEndAndTheNextLoadReadsTheSamePage) {
    for (int i = 1; i <= 45; ++i) insertNote(i);
    ContentController c;
    c.refreshPage();
    const auto tableGone = [](bool gone) {
        ASSERT_TRUE(DBManager::instance().executeSql(gone ? "ALTER TABLE TABLE_NOTE_LIST RENAME TO TABLE_NOTE_LIST_gone"
                                                          : "ALTER TABLE TABLE_NOTE_LIST_gone RENAME TO TABLE_NOTE_LIST",
                                                     {}));
    };
    tableGone(true);
    EXPECT_EQ(test::loadOlder(c), ContentController::LoadResult::failed);
    EXPECT_EQ(test::loadOlder(c), ContentController::LoadResult::failed) << "still no end";
    EXPECT_EQ(pullAtNewestEnd(c), std::optional<bool>(false));
    EXPECT_FALSE(c.isLoadingMore);
    EXPECT_EQ(c.noteList.value().size(), 20);
    EXPECT_EQ(c.localPage, 1);
    EXPECT_EQ(c.total, 45);

    tableGone(false);
    EXPECT_EQ(test::loadOlder(c), ContentController::LoadResult::loaded);
    EXPECT_EQ(test::loadOlder(c), ContentController::LoadResult::loaded);
    EXPECT_EQ(test::loadOlder(c), ContentController::LoadResult::noMore);
    const QStringList listed = ids(c);
    EXPECT_EQ(listed.size(), 45);
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), 45);
    EXPECT_EQ(listed.last(), QStringLiteral("n0001"));
}

// Offset paging repeats notes after inserts at the top and skips notes after
// removals; every note must be listed exactly once either way.
TEST_F(NotesPageTest, PagingNeitherRepeatsNorSkipsWhenTheTableChanges) {
    struct Case {
        const char* name;
        int inserted;
        int removed;
    };
    for (const Case& k : {Case{"inserts", 7, 0}, Case{"many inserts", 25, 0}, Case{"removals", 0, 5},
                          Case{"many removals", 0, 19}, Case{"both", 3, 4}}) {
        SCOPED_TRACE(k.name);
        DBActionHelper::deleteRows(DbTables::noteList, {{QStringLiteral("userId"), kUser}});
        for (int i = 1; i <= 60; ++i) insertNote(i);
        ContentController c;
        c.refreshPage();
        for (int i = 0; i < k.inserted; ++i) insertNote(100 + i);
        // Remove listed notes from the first page, as a delete in the list does.
        QStringList removed;
        for (int i = 0; i < k.removed; ++i) {
            const QString id = c.noteList.value().at(i).uniqueId;
            ASSERT_TRUE(DBActionHelper::deleteRows(DbTables::noteList, {{QStringLiteral("unique_id"), id}}));
            removed << id;
        }
        while (test::loadOlder(c) == ContentController::LoadResult::loaded) {
        }
        QStringList listed = ids(c);
        EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), listed.size()) << "a note listed twice";
        for (int i = 1; i <= 60; ++i) {
            const QString id = note(i).uniqueId;
            if (!removed.contains(id)) {
                EXPECT_TRUE(listed.contains(id)) << id.toStdString() << " skipped";
            }
        }
    }
}

// The count is read with a query's first page only; afterwards the list's
// own changes keep it: a note put in counts, a note that leaves does not,
// and a note left to the unread pages is counted again before they load.
TEST_F(NotesPageTest, TheCountFollowsTheListsChangesWithoutARecountPerPage) {
    for (int i = 1; i <= 45; ++i) insertNote(i);
    ContentController c;
    c.refreshPage();
    ASSERT_EQ(c.total, 45);
    // Written behind the controller's back: only a recount would see them.
    insertNote(200);
    insertNote(201);
    ContentBean pushed = note(100);
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, pushed.toDBJson()));
    c.updateContentList(pushed);
    EXPECT_EQ(c.total, 46) << "the pushed note joins the list and the count";
    ContentBean binned = c.noteList.value().at(3);
    binned.status = 2;
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", binned.uniqueId}}, {{"status", 2}}));
    const qsizetype before = c.noteList.value().size();
    c.updateContentList(binned);
    EXPECT_EQ(c.noteList.value().size(), before - 1);
    EXPECT_EQ(c.total, 45) << "a note that leaves the list leaves the count";
    EXPECT_EQ(test::loadOlder(c), ContentController::LoadResult::loaded);
    EXPECT_EQ(c.total, 45) << "no recount per page";
    // An old note restored elsewhere belongs to the unread pages.
    ContentBean old = note(0);
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, old.toDBJson()));
    c.updateContentList(old);
    while (test::loadOlder(c) == ContentController::LoadResult::loaded) {
    }
    QStringList listed = ids(c);
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), listed.size()) << "a note listed twice";
    EXPECT_EQ(listed.size(), 46);
    EXPECT_EQ(listed.last(), QStringLiteral("n0000"));
    EXPECT_FALSE(listed.contains(binned.uniqueId));
    EXPECT_EQ(c.total, 48) << "counted again for the unread pages: the two notes written behind its back too";
}

// A page of older notes is read past the last one read, however deep, and
// neither counts nor skips rows again.
TEST_F(NotesPageTest, AnOlderPageIsReadByKeyWithNeitherOffsetNorCount) {
    for (int i = 1; i <= 65; ++i) insertNote(i);
    ContentController c;
    c.refreshPage();
    ASSERT_EQ(test::loadOlder(c), ContentController::LoadResult::loaded);
    test::OpenedConnectionsLog log;  // the page is read on a reader of its own
    ASSERT_EQ(test::loadOlder(c), ContentController::LoadResult::loaded);
    const QStringList statements = log.take();
    ASSERT_FALSE(statements.isEmpty());
    EXPECT_TRUE(std::any_of(statements.cbegin(), statements.cend(), [](const QString& sql) {
        return sql.contains(QLatin1String("(n.create_time, n.auto_id) < (?, ?)"));
    })) << statements.join('\n').toStdString();
    for (const QString& sql : statements) {
        EXPECT_FALSE(sql.contains(QLatin1String("OFFSET"))) << sql.toStdString();
        EXPECT_FALSE(sql.contains(QLatin1String("COUNT("))) << sql.toStdString();
    }
    EXPECT_EQ(c.noteList.value().size(), 60);
    EXPECT_EQ(c.noteList.value().last().uniqueId, QStringLiteral("n0006"));
}

// A view change reads its page on a reader of its own: the UI thread goes
// on at once, and of two quick changes only the newer one's page shows.
// A note put into the list while a page is read stays in it.
TEST_F(NotesPageTest, AViewChangeIsReadOffTheUiThreadAndTheNewestRequestWins) {
    insertNote(1, QStringLiteral("text"));
    insertNote(2, QStringLiteral("image"));
    insertNote(3, QStringLiteral("voice"));
    ContentController c;
    QObject owner;
    QList<QStringList> shown;
    c.noteList.listen(&owner, [&](const QList<ContentBean>& list) {
        QStringList keys;
        for (const ContentBean& n : list) keys << n.uniqueId;
        if (!keys.isEmpty()) shown << keys;
    });
    c.itemCallBack(ElementEvent::textBtn);
    EXPECT_TRUE(c.isQueryPending());
    EXPECT_TRUE(c.noteList.value().isEmpty()) << "nothing was read on the UI thread";
    c.itemCallBack(ElementEvent::voiceBtn);
    EXPECT_EQ(ids(c), QStringList{"n0003"});
    EXPECT_EQ(shown, QList<QStringList>{QStringList{"n0003"}}) << "the older request's page never shows";

    c.itemCallBack(ElementEvent::mainBtn);
    ContentBean pushed = note(9);
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, pushed.toDBJson()));
    c.updateContentList(pushed);
    EXPECT_EQ(ids(c), (QStringList{"n0009", "n0003", "n0002", "n0001"}));
    EXPECT_EQ(c.total, 4);
}

// A page of older notes is read on a reader of its own: the UI thread goes
// on at once. A query change while it is read wins: the older page of the
// list it was asked for never shows in the new one. A note that a push
// changed while its page was read is listed as the push left it.
TEST_F(NotesPageTest, AnOlderPageIsReadOffTheUiThreadAndAStaleAnswerIsDropped) {
    for (int i = 1; i <= 45; ++i) insertNote(i);
    for (int i = 70; i <= 72; ++i) insertNote(i, QStringLiteral("voice"));
    ContentController c;
    c.refreshPage();
    ASSERT_EQ(c.noteList.value().size(), 20);
    QObject owner;
    QList<ContentController::LoadResult> answers;
    QObject::connect(&c, &ContentController::olderPageRead, &owner,
                     [&](ContentController::LoadResult r) { answers << r; });
    EXPECT_EQ(c.onLoadMore(), ContentController::LoadResult::reading);
    EXPECT_EQ(c.noteList.value().size(), 20) << "nothing was read on the UI thread";
    EXPECT_EQ(c.onLoadMore(), ContentController::LoadResult::reading) << "one read at a time";
    c.itemCallBack(ElementEvent::voiceBtn);
    ASSERT_TRUE(test::waitUntil([&] { return !answers.isEmpty() && !c.isQueryPending(); }));
    EXPECT_EQ(ids(c), (QStringList{"n0072", "n0071", "n0070"})) << "the main view's older page never shows";
    EXPECT_EQ(answers, QList<ContentController::LoadResult>{ContentController::LoadResult::loaded});

    c.itemCallBack(ElementEvent::mainBtn);
    ASSERT_EQ(ids(c).size(), 20);
    answers.clear();
    ASSERT_EQ(c.onLoadMore(), ContentController::LoadResult::reading);
    // Moved to the bin elsewhere while its page is read.
    ContentBean binned = note(20);
    binned.status = 2;
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", binned.uniqueId}}, {{"status", 2}}));
    c.updateContentList(binned);
    ASSERT_TRUE(test::waitUntil([&] { return !answers.isEmpty(); }));
    EXPECT_EQ(answers.first(), ContentController::LoadResult::loaded);
    const QStringList listed = ids(c);
    EXPECT_EQ(listed.size(), 40);
    EXPECT_FALSE(listed.contains(binned.uniqueId)) << "the page was read again after the push";
    EXPECT_EQ(listed.last(), QStringLiteral("n0008")) << "n0020 left out, the page filled from older notes";
}

// After a pull the list is read again off the UI thread: the listed notes
// stay until the new first page replaces them.
TEST_F(NotesPageTest, TheRefreshAfterAPullIsReadOffTheUiThread) {
    for (int i = 1; i <= 25; ++i) insertNote(i);
    ContentController c;
    c.refreshPage();
    insertNote(30);  // stored by the pull
    c.requestRefresh();
    EXPECT_TRUE(c.isQueryPending());
    EXPECT_EQ(c.noteList.value().size(), 20) << "the listed notes stay while the page is read";
    EXPECT_EQ(c.noteList.value().first().uniqueId, QStringLiteral("n0025"));
    EXPECT_EQ(ids(c).first(), QStringLiteral("n0030"));
    EXPECT_EQ(c.total, 26);
    while (test::loadOlder(c) == ContentController::LoadResult::loaded) {
    }
    EXPECT_EQ(ids(c).size(), 26);
}

// The user's pull at the newest end reads as a query change does: off the UI
// thread, the listed notes staying until the answer, which it then reports.
TEST_F(NotesPageTest, ThePullAtTheNewestEndIsReadOffTheUiThread) {
    for (int i = 1; i <= 25; ++i) insertNote(i);
    ContentController c;
    c.refreshPage();
    insertNote(30);
    auto read = std::make_shared<std::optional<bool>>();
    c.onRefresh([read](bool ok) { *read = ok; });
    EXPECT_FALSE(read->has_value()) << "answered on the UI thread";
    EXPECT_EQ(c.noteList.value().first().uniqueId, QStringLiteral("n0025"));
    ASSERT_TRUE(test::waitUntil([&] { return read->has_value(); }));
    EXPECT_TRUE(read->value());
    EXPECT_EQ(c.noteList.value().first().uniqueId, QStringLiteral("n0030"));
    EXPECT_EQ(c.noteList.value().size(), 20);

    // Closed before its answer, the page still ends the pull (as not read).
    read->reset();
    c.onRefresh([read](bool ok) { *read = ok; });
    c.onClose();
    EXPECT_EQ(*read, std::optional<bool>(false));
}

TEST_F(NotesPageTest, ViewsFilterByTypeStarAndTag) {
    insertNote(1, QStringLiteral("text"));
    insertNote(2, QStringLiteral("image"));
    insertNote(3, QStringLiteral("voice"));
    ContentBean starred = note(4);
    starred.isCollect = 1;
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, starred.toDBJson()));
    ContentController c;
    struct Case {
        ElementEvent view;
        QStringList expected;
    };
    for (const Case& k : {Case{ElementEvent::mainBtn, {"n0004", "n0003", "n0002", "n0001"}},
                          Case{ElementEvent::textBtn, {"n0004", "n0001"}},
                          Case{ElementEvent::imageAndViodeBtn, {"n0002"}}, Case{ElementEvent::voiceBtn, {"n0003"}},
                          Case{ElementEvent::needBtn, {"n0004"}}, Case{ElementEvent::fileBtn, {}}}) {
        c.itemCallBack(k.view);
        EXPECT_EQ(ids(c), k.expected) << int(k.view);
        EXPECT_EQ(c.currentView.value(), k.view);
    }
}

TEST_F(NotesPageTest, InPlaceEditingBlocksRefreshUntilAViewIsPicked) {
    insertNote(1);
    ContentController c;
    ContentController::isInPlaceEditing = true;
    c.refreshPage();
    EXPECT_TRUE(c.noteList.value().isEmpty());
    c.itemCallBack(ElementEvent::mainBtn);
    EXPECT_FALSE(ContentController::isInPlaceEditing);
    EXPECT_EQ(ids(c).size(), 1);
}

TEST_F(NotesPageTest, TagSelectAndComposerClearing) {
    auto owned = std::make_unique<FakeComposer>();
    FakeComposer* composer = owned.get();
    ServiceRegistry::put<ContentBottomController>(std::move(owned));
    ContentController c;
    TagList a, b;
    a.name = QStringLiteral("work");
    a.isSelected = true;
    b.name = QStringLiteral("home");
    c.tagList.setAndNotify({a, b});
    c.tagSelect(b);
    EXPECT_EQ(c.currentView.value(), ElementEvent::tagListBtn);
    EXPECT_EQ(c.currentTag, QStringLiteral("home"));
    EXPECT_EQ(c.title.value(), QStringLiteral("home"));
    EXPECT_FALSE(c.tagList.value().at(0).isSelected);
    EXPECT_TRUE(c.tagList.value().at(1).isSelected);
    EXPECT_EQ(composer->calls, QStringList{QStringLiteral("tag:home")});

    composer->onlyTag = true;
    c.itemCallBack(ElementEvent::textBtn);  // leaves the tag view: clears a tag-only composer
    EXPECT_TRUE(composer->calls.contains(QStringLiteral("clear")));
    EXPECT_TRUE(c.currentTag.isEmpty());
    composer->calls.clear();
    c.itemCallBack(ElementEvent::mainBtn);  // from another view: composer left alone
    EXPECT_TRUE(composer->calls.isEmpty());

    c.tagSelect(TagList{});
    EXPECT_TRUE(c.currentTag.isEmpty());
    EXPECT_TRUE(c.title.value().isEmpty());
}

TEST_F(NotesPageTest, SearchHistoryRecordsEachTextOnceAndClears) {
    {
        ContentController c;
        c.setSearchTag();  // empty text: nothing
        c.searchText = QStringLiteral("alpha");
        c.setSearchTag();
        c.setSearchTag();
        EXPECT_EQ(c.searchHistory.size(), 1);
    }
    ContentController reloaded;
    reloaded.getSearchHistory();
    ASSERT_EQ(reloaded.searchHistory.size(), 1);
    reloaded.clearHistory();
    EXPECT_TRUE(reloaded.searchHistory.isEmpty());
    ContentController again;
    again.getSearchHistory();
    EXPECT_TRUE(again.searchHistory.isEmpty());
}

// The card hands back its listed note: that note's flag must say whether it
// plays, or a second tap would start it again instead of stopping it.
TEST_F(NotesPageTest, VoicePlaybackStopsTogglesAndCountsDown) {
    QStringList log;
    ContentController c(fakePlayer(&log));
    c.noteList.setAndNotify({recorded(1), recorded(2)});
    const auto listed = [&c](int i) { return c.noteList.value().at(i); };
    c.playVoice(listed(0), 3);
    EXPECT_TRUE(listed(0).isPlaying);
    EXPECT_TRUE(c.isCountdownRunning());
    c.playVoice(listed(1), 5);  // another note: the first stops, one countdown runs
    EXPECT_EQ(c.playingNote->uniqueId, listed(1).uniqueId);
    EXPECT_FALSE(listed(0).isPlaying);
    EXPECT_TRUE(listed(1).isPlaying);
    log.clear();
    c.playVoice(listed(1), 5);  // a second tap on the playing card: a stop
    EXPECT_EQ(log, QStringList{"stop"}) << "nothing starts again";
    EXPECT_EQ(c.playTime.value(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(c.isCountdownRunning());
    EXPECT_FALSE(listed(1).isPlaying);
    EXPECT_FALSE(c.playingNote->isPlaying);
    c.playVoice(listed(1), 5);  // and a third plays it again
    EXPECT_TRUE(listed(1).isPlaying);
    EXPECT_EQ(log.last(), QStringLiteral("play:") + listed(1).attachment[0].path);

    c.playVoice(listed(0), 2);
    clock.clock.advance(1000);
    EXPECT_TRUE(c.isCountdownRunning());
    log.clear();
    clock.clock.advance(1000);
    EXPECT_FALSE(c.isCountdownRunning());
    EXPECT_FALSE(c.playingNote->isPlaying);
    EXPECT_FALSE(listed(0).isPlaying) << "the card shows the ended playback";
    EXPECT_FALSE(listed(1).isPlaying);
    EXPECT_TRUE(log.contains(QStringLiteral("stop")));
}

// After removal from the registry nothing may call into the controller: no
// bus handler, no ticking countdown, and the player is stopped.
TEST_F(NotesPageTest, RemovalClosesTheControllerAndIsIdempotent) {
    QStringList log;
    auto* c = ContentController::registerInstance(fakePlayer(&log));
    ASSERT_EQ(ServiceRegistry::find<ContentController>(), c);
    c->playVoice(recorded(1), 30);
    int rebuilds = 0;
    QObject::connect(c, &ContentController::rebuildRequested, [&] { ++rebuilds; });
    PageControllers::removeAll();
    PageControllers::removeAll();
    EXPECT_EQ(ServiceRegistry::find<ContentController>(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("stop")));
    insertNote(1);
    eventBus().emit(QStringLiteral("netRecover"));
    eventBus().emit(QStringLiteral("offdataUpdataSuccess"));
    clock.clock.advance(5000);
    EXPECT_EQ(rebuilds, 0);
}

TEST_F(NotesPageTest, TagPaneOrdersPinnedThenNewest) {
    for (auto [name, pinned, updated] : {std::tuple{"a", 0, 100}, std::tuple{"b", 1, 50}, std::tuple{"c", 0, 200}}) {
        TagList t;
        t.name = QString::fromLatin1(name);
        t.userId = kUser;
        t.isPinned = pinned;
        t.updateTime = updated;
        t.createTime = 1;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, t.toDBJson()));
    }
    ContentController c;
    QStringList rebuilt;
    QObject::connect(&c, &ContentController::rebuildRequested, [&](const QStringList& ids) { rebuilt = ids; });
    c.rechPageTag();
    QStringList names;
    for (const auto& t : c.tagList.value()) names << t.name;
    EXPECT_EQ(names, (QStringList{"b", "c", "a"}));
    EXPECT_EQ(rebuilt, QStringList{ContentController::kRefreshAllTagId});
}

TEST_F(NotesPageTest, BusEventsMarkUploadsAndEndTheRefreshFlag) {
    auto* c = ContentController::registerInstance();
    ContentBean pending = note(1);
    pending.isUploadSuccess = UploadStatusType::notUpload;
    c->noteList.setAndNotify({pending});
    QStringList rebuilt;
    QObject::connect(c, &ContentController::rebuildRequested, [&](const QStringList& ids) { rebuilt = ids; });
    eventBus().emit(QStringLiteral("offdataUpdataSuccess"), QStringLiteral("unknown"));
    EXPECT_TRUE(rebuilt.isEmpty());
    eventBus().emit(QStringLiteral("offdataUpdataSuccess"), pending.id);
    // Not stored here: shown as a claimed send the service accepted.
    EXPECT_TRUE(NoteSyncState::isInStep(c->noteList.value().first()));
    EXPECT_EQ(rebuilt, QStringList{pending.id});

    c->isPulling = true;
    c->isRefreshing.set(true);
    eventBus().emit(QStringLiteral("updateAppData"));
    EXPECT_FALSE(c->isRefreshing.value());  // cleared at once while a pull runs
}

TEST_F(NotesPageTest, VoiceNotesShowOnlyInTheirViews) {
    ContentController c;
    int scrolls = 0;
    QObject::connect(&c, &ContentController::scrollToNewestRequested, [&] { ++scrolls; });
    c.scrollToBottom();
    EXPECT_EQ(scrolls, 0);  // empty list: nothing
    ContentBean v = note(1, QStringLiteral("voice"));
    v.isUploadSuccess = UploadStatusType::notUpload;
    c.createVoiceNode(v);
    c.createVoiceNode(v);
    ASSERT_EQ(c.noteList.value().size(), 1);
    EXPECT_EQ(scrolls, 1);
    v.isUploadSuccess = UploadStatusType::uploadSuccess;
    c.createVoiceNode(v);
    EXPECT_EQ(c.noteList.value().first().isUploadSuccess, UploadStatusType::uploadSuccess);
    c.currentView.set(ElementEvent::textBtn);
    c.createVoiceNode(note(2, QStringLiteral("voice")));
    EXPECT_EQ(c.noteList.value().size(), 1);
}
}  // namespace

namespace {

TagList tagOf(const QString& name, std::optional<qint64> updateTime, std::optional<UploadStatusType> state) {
    TagList t;
    t.name = name;
    t.updateTime = updateTime;
    t.sendState = state;
    t.action = state == UploadStatusType::uploadSuccess ? 0 : 2;
    return t;
}

TagList renamed(const QString& from, const QString& to, qint64 updateTime) {
    TagList t = tagOf(to, updateTime, UploadStatusType::notUpload);
    t.originalName = from;
    t.action = 4;
    return t;
}

TEST(PulledTagMerge, ALaterLocalChangeWinsEachNameOnceUnknownPendingAppended) {
    const auto pulledState = UploadStatusType::uploadSuccess;
    const auto localState = UploadStatusType::notUpload;
    struct Case {
        const char* what;
        QList<TagList> pulled;
        QList<TagList> pending;
        // name:sendState of each row, in order
        QStringList expected;
    };
    const QList<Case> cases{
        {"local newer wins", {tagOf("a", 100, pulledState)}, {tagOf("a", 200, localState)}, {"a:local"}},
        {"equal times: the server's", {tagOf("a", 100, pulledState)}, {tagOf("a", 100, localState)}, {"a:pulled"}},
        {"server newer", {tagOf("a", 200, pulledState)}, {tagOf("a", 100, localState)}, {"a:pulled"}},
        {"missing times count as 0", {tagOf("a", std::nullopt, pulledState)}, {tagOf("a", 1, localState)}, {"a:local"}},
        {"no pulled tags", {}, {tagOf("p", 5, localState), tagOf("q", 6, localState)}, {"p:local", "q:local"}},
        {"no pending tags", {tagOf("a", 1, pulledState), tagOf("b", 2, pulledState)}, {}, {"a:pulled", "b:pulled"}},
        {"nothing at all", {}, {}, {}},
        {"pulled order kept, unknown pending last",
         {tagOf("b", 1, pulledState), tagOf("a", 1, pulledState)},
         {tagOf("c", 9, localState), tagOf("a", 9, localState)},
         {"b:pulled", "a:local", "c:local"}},
        {"a name pulled twice is written once", {tagOf("a", 1, pulledState), tagOf("a", 2, pulledState)}, {}, {"a:pulled"}},
        {"an unsent rename hides the old name", {tagOf("a", 300, pulledState), tagOf("c", 1, pulledState)},
         {renamed("a", "b", 100)}, {"c:pulled", "b:local"}},
        {"an old name in use again stays", {tagOf("a", 1, pulledState)},
         {renamed("a", "b", 100), tagOf("a", 200, localState)}, {"a:local", "b:local"}},
        // The service holds the new name already (the other device renamed
        // the tag to it, later): the rename still has to go, under any times.
        {"an unsent rename to a name the service holds stays", {tagOf("b", 300, pulledState)},
         {renamed("a", "b", 100)}, {"b:local"}},
    };
    for (const Case& c : cases) {
        const QList<TagList> rows = ContentController::mergePulledTags(c.pulled, c.pending, QStringLiteral("u1"));
        QStringList got;
        for (const TagList& t : rows) {
            got << t.name + (t.sendState == localState ? ":local" : ":pulled");
            if (t.sendState == pulledState) {
                EXPECT_EQ(t.userId, "u1") << c.what;
                EXPECT_EQ(t.action, 0) << c.what;
            }
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

}  // namespace

namespace {

class PushedNoteTest : public NotesPageTest {
protected:
    SocketListenData notePush(const ContentBean& n, const QJsonObject& map = {}) {
        SocketListenData item;
        item.type = SocketDataType::note;
        item.data = n;
        item.map = map;
        return item;
    }
};

TEST_F(PushedNoteTest, APushIsInsertedReplacedOrRemovedAsTheViewShowsIt) {
    struct Case {
        const char* what;
        ElementEvent view;
        bool listedBefore;
        qint64 isCollect;
        qint64 isTodo;
        bool listedAfter;
        qint64 status = 1;
    };
    const QList<Case> cases{
        {"new note, all notes", ElementEvent::mainBtn, false, 0, 0, true},
        {"new text note, text view", ElementEvent::textBtn, false, 0, 0, false},
        {"new unstarred, favourites", ElementEvent::needBtn, false, 0, 0, false},
        {"new starred, favourites", ElementEvent::needBtn, false, 1, 0, true},
        {"new to-do, to-dos", ElementEvent::todoBtn, false, 0, 1, true},
        {"unstarred elsewhere, favourites", ElementEvent::needBtn, true, 0, 0, false},
        {"still starred, favourites", ElementEvent::needBtn, true, 1, 0, true},
        {"to-do done elsewhere, to-dos", ElementEvent::todoBtn, true, 1, 0, false},
        {"edited, all notes", ElementEvent::mainBtn, true, 0, 0, true},
        {"moved to the bin elsewhere, all notes", ElementEvent::mainBtn, true, 0, 0, false, 2},
        {"moved to the bin elsewhere, favourites", ElementEvent::needBtn, true, 1, 0, false, 2},
        {"new note already in the bin, all notes", ElementEvent::mainBtn, false, 0, 0, false, 2},
    };
    for (const Case& c : cases) {
        ContentController controller;
        controller.listenerSocket();
        controller.listenerSocket();  // installed once: each push is handled once
        controller.currentView.set(c.view);
        ContentBean listed = note(1);
        listed.isCollect = 1;
        listed.isTodo = 1;
        controller.noteList.setAndNotify({note(2), listed});
        ContentBean pushed = c.listedBefore ? note(1) : note(3);
        pushed.isCollect = c.isCollect;
        pushed.isTodo = c.isTodo;
        pushed.status = c.status;
        pushed.content.first().insert = QStringLiteral("pushed\n");
        QList<QStringList> rebuilds;
        QObject::connect(&controller, &ContentController::rebuildRequested,
                         [&](const QStringList& ids) { rebuilds << ids; });
        Q_EMIT controller.webSocketData()->dataStream(notePush(pushed));

        const QStringList got = ids(controller);
        EXPECT_EQ(got.contains(pushed.uniqueId), c.listedAfter) << c.what;
        if (c.listedAfter) {
            const auto& list = controller.noteList.value();
            const auto it = std::find_if(list.begin(), list.end(), [&](const ContentBean& n) { return n.uniqueId == pushed.uniqueId; });
            EXPECT_EQ(it->content.first().insert, "pushed\n") << c.what;
            if (!c.listedBefore) {
                EXPECT_EQ(got.first(), pushed.uniqueId) << c.what << " goes on top";
            }
        }
        EXPECT_EQ(got.contains(note(2).uniqueId), true) << c.what;
        EXPECT_EQ(got.count(pushed.uniqueId), c.listedAfter ? 1 : 0) << c.what;
        EXPECT_TRUE(rebuilds.contains(QStringList{})) << c.what << ": the page is rebuilt";
    }
}

TEST_F(PushedNoteTest, RemovedNotesFollowUpsWithoutParentAndOtherKinds) {
    ContentController controller;
    controller.listenerSocket();
    controller.noteList.setAndNotify({note(2)});
    ContentBean removed = note(3);
    removed.status = -1;
    Q_EMIT controller.webSocketData()->dataStream(notePush(removed));
    EXPECT_EQ(ids(controller), QStringList{note(2).uniqueId}) << "a removed note is not shown";

    ContentBean orphan = note(4);
    orphan.parentId = QStringLiteral("missing");
    Q_EMIT controller.webSocketData()->dataStream(notePush(orphan));
    EXPECT_EQ(ids(controller), QStringList{note(2).uniqueId}) << "a follow-up without its parent changes nothing";

    // A follow-up of a stored note refreshes the parent's card.
    insertNote(5);
    ContentBean followUp = note(6);
    followUp.parentId = note(5).uniqueId;
    Q_EMIT controller.webSocketData()->dataStream(notePush(followUp));
    EXPECT_EQ(ids(controller), (QStringList{note(5).uniqueId, note(2).uniqueId}));

    int portraits = 0;
    EventBus::instance().on(QStringLiteral("showUserPortrait"), &controller, [&](const QVariant&) { ++portraits; });
    SocketListenData portrait;
    portrait.type = SocketDataType::userPortrait;
    portrait.data = UserPortraitWSModel{};
    Q_EMIT controller.webSocketData()->dataStream(portrait);
    EXPECT_EQ(portraits, 1);

    // After close the stream no longer reaches the list.
    controller.onClose();
    Q_EMIT controller.webSocketData()->dataStream(notePush(note(7)));
    EXPECT_FALSE(ids(controller).contains(note(7).uniqueId));
}

}  // namespace
