#include "notes_server_fixture.h"

#include "db/db_manager.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "connectivity/connectivity_manager.h"
#include "socket/socket_manager_util.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using test::waitUntil;

class ServerPullTest : public test::NotesServerTest {};

TEST_F(ServerPullTest, EveryPageIsPulledAndTheTableReplacedOnceMergedWithPendingTags) {
    // 300 tags: a full page of 299 and one more, the page boundary.
    for (int i = 0; i < 300; ++i)
        server->store().putTag(kUserId, {{"name", QString("t%1").arg(i, 3, 10, QChar('0'))}, {"update_time", 1711334300 + i},
                                         {"create_time", 1711334300}});
    localTag("t000", 1711339999, UploadStatusType::notUpload);     // changed here later: kept
    localTag("t001", 1711334301, UploadStatusType::uploadFail);    // same time: the server's
    localTag("gone", 1711334000, UploadStatusType::uploadSuccess); // in step but no longer pulled: dropped
    ContentController c;
    pullTags(c);

    const auto tags = storedTags();
    EXPECT_EQ(tags.size(), 300);
    EXPECT_EQ(tags.value("t000"), 1711339999);
    EXPECT_EQ(tags.value("t001"), 1711334301);
    EXPECT_EQ(tags.value("t299"), 1711334599);
    EXPECT_FALSE(tags.contains("gone"));
    EXPECT_EQ(c.tagList.value().size(), 300);
}

// Only a whole pull may replace the table: a reply without data (a code
// other than 100) or a failure on any page keeps every row as it was, and
// the offline tag replay starts all the same.
TEST_F(ServerPullTest, APullThatFailedOrCameWithoutDataKeepsTheTableAndStillReplays) {
    test::ScopedManualClock clock;  // the replay's request below waits unanswered
    for (int i = 0; i < 300; ++i)
        server->store().putTag(kUserId, {{"name", QString("s%1").arg(i, 3, 10, QChar('0'))}, {"update_time", 1711334300}});
    localTag("mine", 1711339999, UploadStatusType::notUpload);  // a new tag the server has not seen
    localTag("old", 1711334000, UploadStatusType::uploadSuccess);
    // Every column of every row, row id included, as readable text.
    const auto tagRows = [] {
        std::vector<std::string> rows;
        for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::tagList, {{"userId", QString(kUserId)}})) {
            QStringList columns;
            for (auto it = r.begin(); it != r.end(); ++it) columns << it.key() + "=" + it.value().toString();
            rows.push_back(columns.join(';').toStdString());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const auto before = tagRows();
    ASSERT_EQ(before.size(), 2);
    SocketManagerUtil client;
    connectClient(client, kDeviceId);
    // Unanswered, the replay leaves the pending row as it is.
    DevWsFault unanswered;
    unanswered.event = "manager_tag";
    unanswered.neverReply = true;
    server->ws().addFault(unanswered);
    ContentController c(nullptr, nullptr, &client);

    DevHttpFault passOnce;
    passOnce.pathPrefix = "/v1/pull/tag";
    passOnce.remaining = 1;
    DevHttpFault httpError;
    httpError.pathPrefix = "/v1/pull/tag";
    httpError.status = 500;
    struct Case {
        const char* what;
        bool firstPagePasses;
        std::function<void()> fault;
    };
    const QList<Case> cases{
        {"code 500 on the first page", false, [&] { server->addCodeFault("/v1/pull/tag", 500); }},
        {"code 500 on the second page", true, [&] { server->addCodeFault("/v1/pull/tag", 500); }},
        {"HTTP 500 on the first page", false, [&] { server->addHttpFault(httpError); }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        server->clearHttpFaults();
        server->store().clearReceived();
        if (tc.firstPagePasses) server->addHttpFault(passOnce);
        tc.fault();
        pullTags(c);

        EXPECT_EQ(tagRows(), before);
        QStringList pane;
        for (const TagList& t : c.tagList.value()) pane << t.name;
        EXPECT_EQ(pane, (QStringList{"mine", "old"}));
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& r : server->store().received("ws"))
                if (r.method == "FRAME" && r.path == "manager_tag" && r.body.contains("mine")) return true;
            return false;
        })) << "the offline tag replay starts";
    }
    c.onClose();
}

// A service with more pages than a pull reads (here: pages of 2, at most 3
// pages) stands for one that always answers a full page: both pulls stop at
// the limit and say so; the tag table stays as it was, and the note pull
// stores no pull time, so the next pull skips nothing.
TEST_F(ServerPullTest, PullsStopAtThePageLimitAndSaySo) {
    for (int i = 0; i < 10; ++i)
        server->store().putTag(kUserId, {{"name", QString("p%1").arg(i)}, {"update_time", 1711334300 + i}});
    localTag("kept", 1711334000, UploadStatusType::uploadSuccess);
    putNotes(10);
    storedNoteTimes.clear();
    test::LogCapture log;
    ContentController c;
    c.serverPageSize = 2;
    c.maxPullPages = 3;
    pullTags(c);
    EXPECT_EQ(storedTags().keys(), QStringList{"kept"});
    EXPECT_EQ(log.lines().filter("Tag pull stopped at the page limit (3)").size(), 1);

    server->store().clearReceived();
    pullNotes(c, 1711334255);
    EXPECT_EQ(alignTimes(), (QStringList{"1@1711334255", "2@1711334255", "3@1711334255"}));
    EXPECT_EQ(storedNotes(), 6) << "the pages read are kept";
    EXPECT_TRUE(storedNoteTimes.isEmpty()) << "no pull time: the next pull starts from the same time";
    EXPECT_FALSE(c.isPulling);
    EXPECT_EQ(log.lines().filter("Note pull stopped at the page limit (3)").size(), 1);

    // Within the limit both pulls read to the end, the tags page by page.
    c.maxPullPages = 10;
    pullTags(c);
    EXPECT_EQ(storedTags().size(), 10);
    EXPECT_FALSE(storedTags().contains("kept"));
}

TEST_F(ServerPullTest, NothingHappensWithoutANetwork) {
    localTag("mine", 1711334000, UploadStatusType::uploadSuccess);
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    ContentController c;
    c.tagList.setAndNotify({TagList{}});
    c.initTagList();
    EXPECT_EQ(c.tagList.value().size(), 1);
    EXPECT_TRUE(server->store().tags(kUserId, 0, 0, 10).isEmpty());
}

TEST_F(ServerPullTest, ANotePullReadsEveryPageAgainstOneTimeAndStoresItsTimeLast) {
    struct Case {
        int notes;
        QStringList pages;  // page@align time, in order
    };
    const QList<Case> cases{
        {298, {"1@1711334255"}},
        {299, {"1@1711334255", "2@1711334255"}},
        {700, {"1@1711334255", "2@1711334255", "3@1711334255"}},
    };
    for (const Case& c : cases) {
        server->store().clearReceived();
        storedNoteTimes.clear();
        putNotes(c.notes);
        ContentController controller;
        pullNotes(controller, 1711334255);
        EXPECT_EQ(storedNotes(), c.notes);
        EXPECT_EQ(alignTimes(), c.pages) << c.notes;
        EXPECT_EQ(storedNoteTimes, QStringList{QString::number(1711334300 + c.notes - 1)}) << c.notes;
        EXPECT_FALSE(controller.isPulling);
        EXPECT_FALSE(controller.hasMorePages);
    }
}

// A pulled page goes into the database as read from the reply: its notes'
// tag links, attachment rows and quotes are all stored (a JSON form on the
// way once dropped the quotes).
TEST_F(ServerPullTest, APulledNoteKeepsItsTagsAttachmentsAndQuotes) {
    server->store().putNote(kUserId, {{"unique_id", "q1"},
                                      {"content", R"([{"insert":"quoting #工作\n"}])"},
                                      {"type", 2},
                                      {"status", 1},
                                      {"create_time", 1711334300},
                                      {"update_time", 1711334300},
                                      {"tags", QJsonArray{"工作"}},
                                      {"attachment", QJsonArray{QJsonObject{{"file_id", "f1"}, {"name", "a.png"},
                                                                            {"path", "u/a.png"}, {"url", "https://x/a.png"}}}},
                                      {"block_quotes", QJsonArray{QJsonObject{{"unique_id", "q1"}, {"quote_unique_id", "n7"}}}}});
    ContentController c;
    pullNotes(c, 1711334255);
    const auto rows = [](const char* sql) { return DBManager::instance().selectSql(QString::fromLatin1(sql), {}); };
    const db::Rows quotes = rows("SELECT quote_unique_id FROM TABLE_NOTE_QUOTE WHERE unique_id = 'q1'");
    ASSERT_EQ(quotes.size(), 1);
    EXPECT_EQ(quotes[0].value("quote_unique_id").toString(), "n7");
    const db::Rows links = rows("SELECT name FROM TABLE_BLOCK_TAG WHERE unique_id = 'q1'");
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].value("name").toString(), "工作");
    const db::Rows files = rows("SELECT file_id, url FROM TABLE_NOTE_FILE WHERE unique_id = 'q1'");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].value("file_id").toString(), "f1");
    EXPECT_EQ(files[0].value("url").toString(), "https://x/a.png");
}

TEST_F(ServerPullTest, AFailedPageStoresNoPullTimeSoTheNextPullRepeatsIt) {
    putNotes(400);
    ContentController c;
    // The first page passes unchanged, the second fails.
    DevHttpFault passOnce;
    passOnce.pathPrefix = "/v1/pull/block";
    passOnce.remaining = 1;
    server->addHttpFault(passOnce);
    DevHttpFault fail;
    fail.pathPrefix = "/v1/pull/block";
    fail.status = 500;
    server->addHttpFault(fail);
    pullNotes(c, 1711334255);
    EXPECT_EQ(storedNotes(), 299);
    EXPECT_TRUE(storedNoteTimes.isEmpty());
    EXPECT_FALSE(c.isPulling);

    server->clearHttpFaults();
    pullNotes(c, 1711334255);
    EXPECT_EQ(storedNotes(), 400);
    EXPECT_EQ(storedNoteTimes, QStringList{"1711334699"});
}

// A page that could not be stored (the disk full) is read again on a
// back-off, with no reconnect to wait for, and the pages stored before it are
// listed at once.
TEST_F(ServerPullTest, APageThatCouldNotBeStoredIsPulledAgainOnABackOff) {
    test::ScopedManualClock clock{1711334255000};
    putNotes(600);
    DBManager& db = DBManager::instance();
    ASSERT_TRUE(db.insert(DbTables::noteList, {{"unique_id", "local1"}, {"userId", QString(kUserId)}, {"status", 1},
                                               {"type", "1"}, {"create_time", "1600000000"}, {"parent_id", ""}}));
    // Room for the first page and the local note only.
    ASSERT_TRUE(db.executeSql("CREATE TEMP TRIGGER disk_full BEFORE INSERT ON main.TABLE_NOTE_LIST "
                              "WHEN (SELECT COUNT(*) FROM main.TABLE_NOTE_LIST) >= 300 "
                              "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    ContentController c;
    c.pullRetryDelaysMs = {1000, 4000};
    c.refreshPage();
    ASSERT_TRUE(waitUntil([&] { return c.noteList.value().size() == 1; }));
    pullNotes(c, 1711334255);
    EXPECT_EQ(storedNotes(), 300);
    EXPECT_TRUE(storedNoteTimes.isEmpty());
    clock.clock.advance(200);
    ASSERT_TRUE(waitUntil([&] { return c.noteList.value().value(0).uniqueId != "local1"; }))
        << "the stored page is listed";

    // Still full at the first try: the next waits longer.
    clock.clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return alignTimes().size() == 3 && !c.isPulling; }));
    EXPECT_EQ(storedNotes(), 300);
    ASSERT_TRUE(db.executeSql("DROP TRIGGER temp.disk_full"));
    clock.clock.advance(3999);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(alignTimes().size(), 3);
    clock.clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return !storedNoteTimes.isEmpty(); }));
    EXPECT_EQ(storedNotes(), 601);
    EXPECT_EQ(alignTimes(), (QStringList{"1@1711334255", "2@1711334255", "2@1711334255", "2@1711334255", "3@1711334255"}));
    EXPECT_EQ(storedNoteTimes, QStringList{"1711334899"});
    EXPECT_FALSE(c.isPulling);
}

// A page the service did not answer (an error on the first page or on a
// later one) is read again on the same back-off, with no reconnect to wait
// for: on a steady channel nothing else would pull the notes it holds.
TEST_F(ServerPullTest, APageThatGotNoAnswerIsPulledAgainOnABackOff) {
    struct Case {
        const char* what;
        int after;  // pages answered before the failing one
        QStringList pages;
    };
    const QList<Case> cases{
        {"the first page", 0, {"1@1711334255", "1@1711334255", "2@1711334255"}},
        {"the second page", 1, {"1@1711334255", "2@1711334255", "2@1711334255"}},
    };
    putNotes(400);
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        test::ScopedManualClock clock{1711334255000};
        ASSERT_TRUE(DBManager::instance().executeSql("DELETE FROM TABLE_NOTE_LIST"));
        server->store().clearReceived();
        storedNoteTimes.clear();
        DevHttpFault fail;
        fail.pathPrefix = "/v1/pull/block";
        fail.after = tc.after;
        fail.remaining = 1;
        fail.status = 500;
        server->addHttpFault(fail);
        ContentController c;
        c.pullRetryDelaysMs = {1000, 4000};
        pullNotes(c, 1711334255);
        EXPECT_TRUE(storedNoteTimes.isEmpty());
        EXPECT_FALSE(c.isPulling);
        EXPECT_TRUE(c.isPullRetryWaiting());

        clock.clock.advance(999);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(alignTimes().size(), tc.after + 1) << "not before its wait";
        clock.clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return !storedNoteTimes.isEmpty(); }));
        EXPECT_EQ(storedNotes(), 400);
        EXPECT_EQ(alignTimes(), tc.pages);
        EXPECT_EQ(storedNoteTimes, QStringList{"1711334699"});
        EXPECT_FALSE(c.isPullRetryWaiting());
        server->clearHttpFaults();
    }
}

// A list reload in the middle of a pull resets the page fields; the pull
// still reads each page once.
TEST_F(ServerPullTest, AReloadDuringAPullReadsNoPageTwice) {
    test::ScopedManualClock clock{1711334255000};
    putNotes(700);
    ContentController c;
    DevHttpFault passOnce;
    passOnce.pathPrefix = "/v1/pull/block";
    passOnce.remaining = 1;
    server->addHttpFault(passOnce);
    DevHttpFault slowSecond;
    slowSecond.pathPrefix = "/v1/pull/block";
    slowSecond.remaining = 1;
    slowSecond.delayMs = 1000;
    server->addHttpFault(slowSecond);
    bool done = false;
    c.hasMorePages = true;
    c.getNoteList(1711334255, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return alignTimes().size() == 2; }));
    c.refreshPage();
    clock.clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(alignTimes(), (QStringList{"1@1711334255", "2@1711334255", "3@1711334255"}));
    EXPECT_EQ(storedNotes(), 700);
}

// A pull asked for while one runs (a tag change the service took since the
// running one read its pages) is not dropped: it runs once that one ends.
TEST_F(ServerPullTest, APullAskedForDuringAPullRunsOnceItEnds) {
    test::ScopedManualClock clock{1711334255000};
    putNotes(3);
    ContentController c;
    DevHttpFault slow;
    slow.pathPrefix = "/v1/pull/block";
    slow.remaining = 1;
    slow.delayMs = 1000;
    server->addHttpFault(slow);
    c.onUpdateAppData();
    ASSERT_TRUE(waitUntil([&] { return alignTimes().size() == 1; }));
    server->store().putNote(kUserId, {{"unique_id", "later"},
                                      {"content", R"([{"insert":"later\n"}])"},
                                      {"type", 1}, {"status", 1},
                                      {"create_time", 1711334400}, {"update_time", 1711334400}});
    c.onUpdateAppData();
    clock.clock.advance(1000);
    EXPECT_TRUE(waitUntil([&] { return storedNotes() == 4; })) << alignTimes().join(',').toStdString();
    EXPECT_EQ(alignTimes().size(), 2);
    EXPECT_TRUE(waitUntil([&] { return !c.isPulling; }));
}

TEST_F(ServerPullTest, NoNotePullOfflineOrWithoutMorePages) {
    putNotes(3);
    ContentController c;
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    c.isPulling = true;
    pullNotes(c, 1711334255);
    EXPECT_FALSE(c.isPulling);
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    bool done = false;
    c.hasMorePages = false;
    c.getNoteList(1711334255, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(storedNotes(), 0);
    EXPECT_TRUE(alignTimes().isEmpty());
}

TEST_F(ServerPullTest, AConnectionPullsEverythingAndSubscribesOnce) {
    test::ScopedManualClock clock;
    putNotes(300);
    server->store().putTag(kUserId, {{"name", "工作"}, {"update_time", 1711334400}});
    SocketManagerUtil client;
    ContentController c(nullptr, nullptr, &client);
    c.listenerSocket();
    client.init(kDeviceId, server->wsUrl(), [] { return QString::fromLatin1(kToken); });
    ASSERT_TRUE(waitUntil([&] { return client.isChannelOpen(); }));
    // The first heartbeat's answer marks the channel connected.
    clock.clock.advance(3000);
    ASSERT_TRUE(waitUntil([&] { return c.isSubscribed; }));

    EXPECT_EQ(storedNotes(), 300);
    EXPECT_EQ(storedTags().keys(), QStringList{"工作"});
    EXPECT_EQ(subscribes(), 1);
    EXPECT_EQ(storedNoteTimes, QStringList{"1711334599"});

    // A closed channel clears the mark, so the next connection subscribes again.
    client.closeSocket();
    EXPECT_TRUE(waitUntil([&] { return !c.isSubscribed; }));
    c.onClose();
}

TEST_F(ServerPullTest, AConnectionDuringAPullStartsNoSecondPullButStillSubscribes) {
    putNotes(3);
    SocketManagerUtil client;  // not connected: the subscription is answered -1
    ContentController c(nullptr, nullptr, &client);
    c.isPulling = true;
    c.serverPage = 4;
    bool done = false;
    c.socketSuccess([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(alignTimes().isEmpty());
    EXPECT_EQ(c.serverPage, 4);
    EXPECT_FALSE(c.isSubscribed);
}

}  // namespace
