#include "support/test_env.h"
#include "older_pages.h"
#include "notes_server_fixture.h"

#include "offline/note_sync_state.h"

#include "beans/upload_block.h"
#include "connectivity/connectivity_manager.h"
#include "dev_note_upload.h"
#include "offline/offline_data.h"
#include "offline/sending_notes.h"
#include "socket/scoket_hepper.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "sync_manager/tag_offline_sync.h"
#include "utils/event_bus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>
#include <limits>

namespace {

using test::waitUntil;

constexpr qint64 kNow = 1711400000;  // seconds; after every server time below

QString plainText(const QList<ContentItem>& items) {
    QString out;
    for (const ContentItem& item : items) out += item.insert;
    return out;
}

QString plainText(const QString& deltaJson) {
    QString out;
    for (const QJsonValue& op : QJsonDocument::fromJson(deltaJson.toUtf8()).array())
        out += op.toObject().value("insert").toString();
    return out;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

class NotesSyncTest : public test::NotesServerTest {
protected:
    // This device's controller and a second device beside it, whose
    // changes come back to the controller as pushes.
    struct TwoDevices {
        SocketManagerUtil client;
        SocketManagerUtil other;
        ContentController c{nullptr, nullptr, &client};
        int pushes = 0;  // pushes the controller's channel passed on
    };
    // Subscribes the controller on this device, then connects the other.
    void connectTwoDevices(TwoDevices& d) {
        d.c.listenerSocket();
        connectClient(d.client, kDeviceId);
        ASSERT_TRUE(waitUntil([&] { return d.c.isSubscribed; }));
        connectClient(d.other, "device-0002");
        QObject::connect(d.c.webSocketData(), &WebSocketData::dataStream, &owner, [&d] { ++d.pushes; });
    }
    // A note written on this device: `state` and `activity` say whether it
    // still waits for its first upload.
    void localNote(const QString& id, const QString& text, qint64 created, UploadStatusType state,
                   BlockActiveType activity, const QStringList& tags = {}) {
        ContentBean n;
        n.id = n.uniqueId = id;
        n.userId = kUserId;
        ContentItem item;
        item.insert = text;
        n.content = {item};
        n.type = QStringLiteral("text");
        n.createTime = n.updateTime = created;
        n.isUploadSuccess = state;
        n.noteStatus = activity;
        n.tags = tags;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
        for (const QString& tag : tags)
            ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag, {{"userId", QString(kUserId)}, {"unique_id", id},
                                                                    {"name", tag}, {"action", 1}, {"status", 0}}));
    }
    QMap<QString, db::Row> localRows() const {
        QMap<QString, db::Row> out;
        for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::noteList, {{"userId", QString(kUserId)}}))
            out.insert(r.value("unique_id").toString(), r);
        return out;
    }
    // Linked tag names per note; links marked removed do not count.
    QHash<QString, QStringList> localLinks() const {
        QHash<QString, QStringList> out;
        for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::blockTag, {{"userId", QString(kUserId)}}))
            if (r.value("action").toInt() != 2) out[r.value("unique_id").toString()] << r.value("name").toString();
        return out;
    }
    QJsonArray serverNotes() const { return server->store().notes(kUserId, 0, 0, std::numeric_limits<int>::max()); }
    QMap<QString, qint64> serverTagsPinned() const {
        QMap<QString, qint64> out;
        for (const QJsonValue& v : server->store().tags(kUserId, 0, 0, std::numeric_limits<int>::max()))
            out.insert(v.toObject().value("name").toString(), v.toObject().value("is_pinned").toInteger());
        return out;
    }
    QMap<QString, qint64> localTagsPinned() const {
        QMap<QString, qint64> out;
        for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::tagList, {{"userId", QString(kUserId)}}))
            if (r.value("is_deleted").toInt() == 0) out.insert(r.value("name").toString(), r.value("is_pinned").toLongLong());
        return out;
    }
    static QStringList listed(const ContentController& c) {
        test::waitUntil([&] { return !c.isQueryPending(); });
        QStringList out;
        for (const ContentBean& n : c.noteList.value()) out << n.uniqueId;
        return out;
    }

    test::ScopedManualClock clock{kNow * 1000};
};

// A fresh client with notes and tag changes of its own meets a server that
// holds 1,000 notes and 40 tags: after one connection both hold the same.
TEST_F(NotesSyncTest, AFreshClientPullsEverythingReplaysItsOfflineChangesAndEndsEqualToTheServer) {
    for (int i = 0; i < 1000; ++i) {
        const QString id = QString("n%1").arg(i, 4, 10, QChar('0'));
        server->store().putNote(kUserId, {{"unique_id", id},
                                          {"content", QString(R"([{"insert":"server %1\n"}])").arg(id)},
                                          {"type", 1}, {"status", i % 97 == 0 ? 2 : 1}, {"is_collect", i % 10 == 0 ? 1 : 0},
                                          {"tags", QJsonArray{QString("t%1").arg(i % 30, 2, 10, QChar('0'))}},
                                          {"create_time", 1711334300 + i}, {"update_time", 1711334300 + i}});
    }
    for (int j = 0; j < 40; ++j)
        server->store().putTag(kUserId, {{"name", QString("t%1").arg(j, 2, 10, QChar('0'))},
                                         {"update_time", 1711334300 + j}, {"create_time", 1711334300}});

    // This device: a stale copy of a server note, three notes the server never
    // saw, a new tag, a pin, a removal and a rename made offline.
    localNote("n0000", "stale\n", 1711334000, UploadStatusType::uploadSuccess, BlockActiveType::unthing);
    localNote("off-1", "offline one\n", kNow - 30, UploadStatusType::notUpload, BlockActiveType::add, {"离线"});
    localNote("off-2", "offline two\n", kNow - 20, UploadStatusType::uploadFail, BlockActiveType::add);
    localNote("off-3", "offline three\n", kNow - 10, UploadStatusType::notUpload, BlockActiveType::add, {"t05"});
    localTag("离线", kNow - 30, UploadStatusType::notUpload);
    for (const auto& [name, change] : {std::pair{"t03", &TagList::pinnedTagOrCancel}, std::pair{"t38", &TagList::deleteTag}}) {
        TagList tag;
        tag.name = name;
        tag.userId = kUserId;
        tag.createTime = 1711334300;
        (tag.*change)();
        ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, tag.toDBJson()));
    }
    TagList renamedTag;
    renamedTag.name = "t39";
    renamedTag.userId = kUserId;
    renamedTag.createTime = 1711334300;
    renamedTag.rename("t39改");
    ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, renamedTag.toDBJson()));

    // The page starts offline, then the network and the channel come.
    DevNoteUpload noteUpload(*server);  // as the development server program installs it
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    SocketManagerUtil client;
    ContentController c(nullptr, nullptr, &client);
    c.onInit();
    c.onReady();
    EXPECT_EQ(listed(c), (QStringList{"off-3", "off-2", "off-1", "n0000"})) << "the stored notes show at once";
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    connectClient(client, kDeviceId);
    ASSERT_TRUE(waitUntil([&] {
        return c.isSubscribed && SendingNotes::count() == 0 && TagOfflineSync::pendingTags().isEmpty() &&
               !serverTagsPinned().contains("t38") && serverTagsPinned().contains("t39改") &&
               serverNotes().size() == 1003;
    }, 20000));

    // The connection's pull reads every page; the replayed rename and
    // removal each ask for a pull of their own once answered, after it.
    EXPECT_EQ(alignTimes().mid(0, 4), (QStringList{"1@1711334255", "2@1711334255", "3@1711334255", "4@1711334255"}));
    EXPECT_EQ(subscribes(), 1);

    // Every note alike on both sides, by unique id.
    const QJsonArray onServer = serverNotes();
    const QMap<QString, db::Row> here = localRows();
    const QHash<QString, QStringList> links = localLinks();
    EXPECT_EQ(here.size(), onServer.size());
    for (const QJsonValue& v : onServer) {
        const QJsonObject s = v.toObject();
        const QString id = s.value("unique_id").toString();
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(here.contains(id));
        const db::Row& row = here[id];
        const ContentBean local = ContentBean::fromJson(row);
        EXPECT_EQ(plainText(local.content), plainText(s.value("content").toString()));
        EXPECT_EQ(local.status.value_or(-1), s.value("status").toInteger());
        EXPECT_EQ(local.isCollect.value_or(-1), s.value("is_collect").toInteger());
        EXPECT_EQ(local.updateTime.value_or(-1), s.value("update_time").toInteger());
        EXPECT_EQ(local.isUploadSuccess, UploadStatusType::uploadSuccess);
        QStringList serverTags;
        for (const QJsonValue& t : s.value("tags").toArray()) serverTags << t.toString();
        EXPECT_EQ(sorted(links.value(id)), sorted(serverTags));
    }
    EXPECT_EQ(localTagsPinned(), serverTagsPinned());
    EXPECT_EQ(localTagsPinned().value("t03"), 1);
    EXPECT_TRUE(localTagsPinned().contains("离线"));
    EXPECT_FALSE(localTagsPinned().contains("t39")) << "the offline rename's old name does not come back";

    // The listed offline notes were marked sent as their replies came; the
    // reload after the pull then shows the newest live notes.
    for (const ContentBean& n : c.noteList.value()) {
        if (n.uniqueId.startsWith("off-")) {
            EXPECT_EQ(n.isUploadSuccess, UploadStatusType::uploadSuccess) << n.uniqueId.toStdString();
        }
    }
    clock.clock.advance(200);
    EXPECT_EQ(listed(c).mid(0, 4), (QStringList{"off-3", "off-2", "off-1", "n0999"}));
    EXPECT_EQ(c.total, 1003 - 11);  // n0000, n0097 ... n0970 are in the recycle bin
    c.onClose();
}

// A tag removal and an edit of a note the server holds, both made offline:
// the tag replay sends pending edits first, and waits for the note pull to
// end (the tag pull ends long before it), so no edit meets the pull's copy
// of its note. Sent during the pull, the edit met it, stayed pending, and
// held the removal back at every connection.
TEST_F(NotesSyncTest, AnOfflineTagRemovalAndEditGoInOneConnectionWhileTheTagPullEndsFirst) {
    for (int i = 0; i < 300; ++i) {
        const QString id = QString("n%1").arg(i, 4, 10, QChar('0'));
        server->store().putNote(kUserId, {{"unique_id", id},
                                          {"content", QString(R"([{"insert":"server %1\n"}])").arg(id)},
                                          {"type", 1}, {"status", 1}, {"tags", QJsonArray{"t01"}},
                                          {"create_time", 1711334300 + i}, {"update_time", 1711334300 + i}});
    }
    server->store().putTag(kUserId, {{"name", "t01"}, {"update_time", 1711334300}, {"create_time", 1711334300}});
    // The server took an earlier send of the edit whose answer was lost:
    // its copy is the edit, newer than the row here.
    localNote("n0007", "edited here\n", kNow - 10, UploadStatusType::uploadFail, BlockActiveType::edit);
    server->store().putNote(kUserId, {{"unique_id", "n0007"}, {"content", R"([{"insert":"edited here\n"}])"},
                                      {"type", 1}, {"status", 1}, {"tags", QJsonArray{"t01"}},
                                      {"create_time", kNow - 10}, {"update_time", kNow - 5}});
    TagList removed;
    removed.name = "t01";
    removed.userId = kUserId;
    removed.createTime = 1711334300;
    removed.deleteTag();
    ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, removed.toDBJson()));

    SocketManagerUtil client;
    ContentController c(nullptr, nullptr, &client);
    c.onInit();
    c.onReady();
    connectClient(client, kDeviceId);
    ASSERT_TRUE(waitUntil([&] {
        return c.isSubscribed && !c.isPulling && SendingNotes::count() == 0 && TagOfflineSync::pendingTags().isEmpty();
    }, 20000)) << "the removal is still pending";
    EXPECT_FALSE(serverTagsPinned().contains("t01"));
    const db::Row row = localRows().value("n0007");
    EXPECT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(row)));
    EXPECT_EQ(plainText(ContentBean::fromJson(row).content), "edited here\n");
    for (const QJsonValue& v : serverNotes())
        if (v.toObject().value("unique_id") == "n0007") {
            EXPECT_EQ(plainText(v.toObject().value("content").toString()), "edited here\n");
        }
    c.onClose();
}

// Changes made on a second device of the user arrive through the server's
// fan-out and change the list only as the current view shows the note.
// A note sent with tags leaves them with the service: the next tag pull (a
// restart, another device) lists them instead of emptying the tag pane.
TEST_F(NotesSyncTest, ANoteUploadedWithTagsLeavesThemForTheTagPull) {
    SocketManagerUtil client;
    connectClient(client, kDeviceId);
    UploadBlock block;
    block.uniqueId = QStringLiteral("tagged");
    block.content = QJsonArray{QJsonObject{{"insert", "plan #work #travel\n"}}};
    block.status = 1;
    block.createTime = kNow;
    block.blockTags = UploadBlock::makeBlockTags({"work", "travel"}, block.uniqueId);
    std::optional<int> reply;
    client.sendMessage(ScoketHepper::getSendRequestModel("upload_block", "edit", block.toJsonText()), &owner,
                       [&](const SendResponseModel& r) { reply = r.code; });
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    ASSERT_EQ(reply, 200);
    const QMap<QString, qint64> tags = serverTagsPinned();
    EXPECT_EQ(QSet<QString>(tags.keyBegin(), tags.keyEnd()), (QSet<QString>{"work", "travel"}));
}

TEST_F(NotesSyncTest, PushesOfASecondClientChangeTheListAsTheViewShowsIt) {
    TwoDevices devices;
    ASSERT_NO_FATAL_FAILURE(connectTwoDevices(devices));
    // Plain references, not a structured binding: the lambdas below capture them.
    SocketManagerUtil& other = devices.other;
    ContentController& c = devices.c;
    int& pushes = devices.pushes;
    QList<QStringList> rebuilds;
    QObject::connect(&c, &ContentController::rebuildRequested, &owner, [&](const QStringList& ids) { rebuilds << ids; });

    const auto upload = [](const QString& id, qint64 created, const QStringList& tags = {}) {
        UploadBlock block;
        block.uniqueId = id;
        block.content = QJsonArray{QJsonObject{{"insert", id + "\n"}}};
        block.status = 1;
        block.createTime = created;
        block.blockTags = UploadBlock::makeBlockTags(tags, id);
        return std::pair{QStringLiteral("upload_block"), block.toJsonText()};
    };
    const auto change = [](const char* event, const QJsonObject& body) {
        return std::pair{QString::fromLatin1(event), QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))};
    };
    struct Step {
        const char* what;
        ElementEvent view;
        std::pair<QString, QString> request;  // event, request text
        QStringList expected;
        bool tagPaneRebuilt = false;
        bool pageRebuilt = true;  // a tag change rebuilds the tag pane alone
    };
    const QList<Step> steps{
        {"new note, all notes: on top", ElementEvent::mainBtn, upload("a", kNow + 1, {"推送"}), {"a"}, true},
        {"new unstarred note, favourites: not shown", ElementEvent::needBtn, upload("b", kNow + 2), {}},
        {"starred elsewhere, favourites: inserted", ElementEvent::needBtn,
         change("update_collect", {{"unique_id", "a"}, {"is_collect", 1}}), {"a"}},
        {"unstarred elsewhere, favourites: removed", ElementEvent::needBtn,
         change("update_collect", {{"unique_id", "a"}, {"is_collect", 0}}), {}},
        {"marked to-do elsewhere, to-dos: inserted", ElementEvent::todoBtn,
         change("update_todo", {{"unique_id", "b"}, {"is_todo", 1}}), {"b"}},
        {"to-do done elsewhere, to-dos: removed", ElementEvent::todoBtn,
         change("update_todo", {{"unique_id", "b"}, {"is_todo", 0}}), {}},
        {"edited elsewhere, all notes: replaced in place", ElementEvent::mainBtn,
         change("update_content", {{"unique_id", "a"}, {"type", 1},
                                   {"content", QJsonArray{QJsonObject{{"insert", "edited\n"}}}}}),
         {"b", "a"}},
        {"new text note, text view: not inserted", ElementEvent::textBtn, upload("c", kNow + 3), {"b", "a"}},
        {"deleted elsewhere, all notes: removed", ElementEvent::mainBtn,
         change("update_status", {{"unique_id", "b"}, {"status", 2}}), {"c", "a"}},
        {"new tag elsewhere: the tag pane reloads", ElementEvent::mainBtn,
         change("manager_tag", {{"name", "新标签"}, {"is_pinned", 0}, {"create_time", kNow}}), {"c", "a"}, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (c.currentView.value() != step.view) c.itemCallBack(step.view);
        ASSERT_TRUE(waitUntil([&] { return !c.isQueryPending(); }));  // the view's page is read off the UI thread
        rebuilds.clear();
        const int before = pushes;
        std::optional<int> reply;
        other.sendMessage(ScoketHepper::getSendRequestModel(step.request.first, "edit", step.request.second), &owner,
                          [&](const SendResponseModel& r) { reply = r.code; });
        ASSERT_TRUE(waitUntil([&] { return reply && pushes > before; }));
        EXPECT_EQ(reply, 200);
        EXPECT_EQ(listed(c), step.expected);
        EXPECT_EQ(rebuilds.contains(QStringList{}), step.pageRebuilt);
        EXPECT_EQ(rebuilds.contains(QStringList{ContentController::kRefreshAllTagId}), step.tagPaneRebuilt);
    }
    const auto a = std::find_if(c.noteList.value().begin(), c.noteList.value().end(),
                                [](const ContentBean& n) { return n.uniqueId == "a"; });
    ASSERT_NE(a, c.noteList.value().end());
    EXPECT_EQ(plainText(a->content), "edited\n");
    bool tagListed = false;
    for (const TagList& t : c.tagList.value()) tagListed = tagListed || t.name == "新标签";
    EXPECT_TRUE(tagListed);
    c.onClose();
}

// While a search narrows the list, pushes of a second device keep it
// matching the box: a note joins only when the search would list it (itself
// or a follow-up record matching), and a note that comes back from the bin
// takes its place by time rather than the newest end.
TEST_F(NotesSyncTest, PushesDuringASearchKeepTheResultsMatchingAndInTimeOrder) {
    TwoDevices devices;
    ASSERT_NO_FATAL_FAILURE(connectTwoDevices(devices));
    // Plain references, not a structured binding: the lambdas below capture them.
    SocketManagerUtil& other = devices.other;
    ContentController& c = devices.c;
    int& pushes = devices.pushes;
    const auto send = [&](const QString& event, const QString& text) {
        const int before = pushes;
        std::optional<int> reply;
        other.sendMessage(ScoketHepper::getSendRequestModel(event, "edit", text), &owner,
                          [&](const SendResponseModel& r) { reply = r.code; });
        EXPECT_TRUE(waitUntil([&] { return reply && pushes > before; })) << event.toStdString();
        EXPECT_EQ(reply, 200);
    };
    const auto upload = [&](const QString& id, const QString& text, qint64 created, const QString& parent = {}) {
        UploadBlock block;
        block.uniqueId = id;
        block.content = QJsonArray{QJsonObject{{"insert", text + "\n"}}};
        block.status = 1;
        block.createTime = created;
        block.parentId = parent;
        send("upload_block", block.toJsonText());
    };
    const auto status = [&](const QString& id, int value) {
        send("update_status", QString::fromUtf8(QJsonDocument(QJsonObject{{"unique_id", id}, {"status", value}})
                                                    .toJson(QJsonDocument::Compact)));
    };
    upload("old", "server old", kNow - 100);
    upload("plain", "plain words", kNow - 50);
    upload("mid", "server mid", kNow - 30);
    upload("new", "server new", kNow - 10);
    status("mid", 2);  // in the bin before the search

    c.searchText = "server";
    c.resetPage(false);
    ASSERT_TRUE(c.getPagedNoteData());
    ASSERT_EQ(listed(c), (QStringList{"new", "old"}));

    struct Step {
        const char* what;
        std::function<void()> push;
        QStringList expected;
    };
    const QList<Step> steps{
        {"a new note that does not match stays out", [&] { upload("misc", "misc", kNow + 1); }, {"new", "old"}},
        {"a new matching note joins on top", [&] { upload("hit", "server hit", kNow + 2); }, {"hit", "new", "old"}},
        {"a follow-up record that does not match leaves its parent out",
         [&] { upload("r1", "a record", kNow + 3, "plain"); }, {"hit", "new", "old"}},
        {"a matching follow-up record brings its parent, in its place",
         [&] { upload("r2", "server record", kNow + 4, "plain"); }, {"hit", "new", "plain", "old"}},
        {"a note restored elsewhere comes back in its place", [&] { status("mid", 1); },
         {"hit", "new", "mid", "plain", "old"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.push();
        EXPECT_EQ(listed(c), step.expected);
    }
    // The same search read afresh lists the same notes.
    const QStringList live = listed(c);
    c.resetPage(false);
    ASSERT_TRUE(c.getPagedNoteData());
    EXPECT_EQ(listed(c), live);

    // Without a search, a restored note takes its place too.
    c.searchText.clear();
    c.resetPage(false);
    ASSERT_TRUE(c.getPagedNoteData());
    status("plain", 2);
    status("plain", 1);
    EXPECT_EQ(listed(c), (QStringList{"hit", "misc", "new", "mid", "plain", "old"}));
    c.onClose();
}

// Only a real true on "netRecover" reconnects, and it reconnects the page's
// own channel, whose next connection subscribes again.
TEST_F(NotesSyncTest, NetRecoverReconnectsThePagesChannelOnlyForTrue) {
    SocketManagerUtil client;
    ContentController c(nullptr, nullptr, &client);
    c.onInit();
    c.listenerSocket();
    connectClient(client, kDeviceId);
    ASSERT_TRUE(waitUntil([&] { return c.isSubscribed; }));
    for (const QVariant& ignored : {QVariant(false), QVariant(QStringLiteral("true")), QVariant(1), QVariant()}) {
        eventBus().emit(QStringLiteral("netRecover"), ignored);
        EXPECT_TRUE(client.isChannelOpen()) << ignored.toString().toStdString();
        EXPECT_TRUE(c.isSubscribed);
    }
    server->ws().dropAll();
    ASSERT_TRUE(waitUntil([&] { return !client.isChannelOpen() && !c.isSubscribed; }));
    const int handshakes = server->ws().handshakes();
    eventBus().emit(QStringLiteral("netRecover"), true);
    ASSERT_TRUE(waitUntil([&] { return client.isChannelOpen(); }));
    client.heartbeat(false);
    ASSERT_TRUE(waitUntil([&] { return c.isSubscribed; }));
    EXPECT_EQ(server->ws().handshakes(), handshakes + 1);
    EXPECT_EQ(subscribes(), 2);
    c.onClose();
}

// A subscription of a dropped connection that times out later says nothing
// about the connection that replaced it.
TEST_F(NotesSyncTest, ALateTimeOutOfAnEarlierConnectionKeepsTheNewSubscription) {
    SocketManagerUtil client;
    SocketManagerUtil::Intervals intervals;
    intervals.replyTimeoutMs = 5000;
    client.setIntervals(intervals);
    DevWsFault unanswered;
    unanswered.event = "subscribe";
    unanswered.remaining = 1;
    unanswered.neverReply = true;
    server->ws().addFault(unanswered);
    ContentController c(nullptr, nullptr, &client);
    c.onInit();
    c.listenerSocket();
    connectClient(client, kDeviceId);
    ASSERT_TRUE(waitUntil([&] { return subscribes() == 1; }));
    server->ws().dropAll();
    ASSERT_TRUE(waitUntil([&] { return !client.isChannelOpen(); }));
    eventBus().emit(QStringLiteral("netRecover"), true);
    ASSERT_TRUE(waitUntil([&] { return client.isChannelOpen(); }));
    client.heartbeat(false);
    ASSERT_TRUE(waitUntil([&] { return c.isSubscribed; }));
    ASSERT_EQ(client.pendingCount(), 1) << "the first subscription still waits";

    clock.clock.advance(intervals.replyTimeoutMs + 1);
    client.heartbeat(false);
    ASSERT_TRUE(waitUntil([&] { return client.pendingCount() == 0; }));
    EXPECT_TRUE(c.isSubscribed);
    EXPECT_EQ(subscribes(), 2);
    c.onClose();
}

// A subscription the service refuses, or leaves unanswered, while the
// channel stays open is asked again a while later: otherwise no push comes
// until the channel drops. The start pull and the connection may each ask
// once, so the service fails the first two.
TEST_F(NotesSyncTest, ASubscriptionRefusedOnAnOpenChannelIsAskedAgain) {
    struct Case {
        const char* name;
        bool unanswered;
    };
    for (const Case& k : {Case{"refused", false}, Case{"unanswered", true}}) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        Clock::setInstance(&clock.clock);  // the tear-down took it away
        SocketManagerUtil client;
        SocketManagerUtil::Intervals intervals;
        intervals.replyTimeoutMs = 5000;
        client.setIntervals(intervals);
        DevWsFault fault;
        fault.event = "subscribe";
        fault.remaining = 2;
        fault.refuse = !k.unanswered;
        fault.neverReply = k.unanswered;
        server->ws().addFault(fault);
        ContentController c(nullptr, nullptr, &client);
        c.onInit();
        c.listenerSocket();
        connectClient(client, kDeviceId);
        ASSERT_TRUE(waitUntil([&] { return subscribes() >= 1 && !c.isPulling; }));
        const int handshakes = server->ws().handshakes();
        // The clock moves in steps; each step's heartbeat ends an overdue request.
        for (int i = 0; i < 14 && !c.isSubscribed; ++i) {
            clock.clock.advance(2500);
            client.heartbeat(false);
            waitUntil([&] { return c.isSubscribed; }, 50);
        }
        EXPECT_TRUE(c.isSubscribed);
        EXPECT_GE(subscribes(), 2);
        EXPECT_EQ(server->ws().handshakes(), handshakes) << "the same connection";
        c.onClose();
    }
}

// A send refused or left unanswered while the channel stays up is replayed
// a while later on that same connection, after a pull: waiting for the next
// connection, the note would stay failed here, and apart from the service
// and the other device, for as long as the channel holds.
TEST_F(NotesSyncTest, ASendRefusedOnAnOpenChannelIsReplayedAWhileLaterOnIt) {
    struct Case {
        const char* name;
        bool unanswered;
    };
    for (const Case& k : {Case{"refused", false}, Case{"unanswered", true}}) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        Clock::setInstance(&clock.clock);  // the tear-down took it away
        DevNoteUpload noteUpload(*server);
        SocketManagerUtil client;
        SocketManagerUtil::Intervals intervals;
        intervals.replyTimeoutMs = 5000;
        client.setIntervals(intervals);
        ContentController c(nullptr, nullptr, &client);
        c.onInit();
        c.listenerSocket();
        connectClient(client, kDeviceId);
        ASSERT_TRUE(waitUntil([&] { return c.isSubscribed && !c.isPulling; }));
        const int handshakes = server->ws().handshakes();

        localNote("late-1", "written here", kNow - 10, UploadStatusType::notUpload, BlockActiveType::add);
        DevWsFault fault;
        fault.event = "upload_block";
        fault.remaining = 1;
        fault.refuse = !k.unanswered;
        fault.neverReply = k.unanswered;
        server->ws().addFault(fault);
        bool replayed = false;
        c.noteReplay().uploadNewData(&owner, [&] { replayed = true; });
        auto failed = [] {
            const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, {{"unique_id", "late-1"}});
            return !rows.isEmpty() && ContentBean::fromJson(rows.first()).isUploadSuccess == UploadStatusType::uploadFail;
        };
        auto held = [&] {
            for (const QJsonValue& v : serverNotes())
                if (v.toObject().value("unique_id").toString() == QLatin1String("late-1")) return true;
            return false;
        };
        // The clock moves in steps; each step's heartbeat ends an overdue request.
        for (int i = 0; i < 6 && !failed(); ++i) {
            clock.clock.advance(1000);
            client.heartbeat(false);
            waitUntil(failed, 50);
        }
        ASSERT_TRUE(failed()) << "the first upload did not go through";
        ASSERT_TRUE(replayed);
        for (int i = 0; i < 12 && !held(); ++i) {
            clock.clock.advance(1000);
            client.heartbeat(false);
            waitUntil(held, 50);
        }
        EXPECT_TRUE(held()) << "replayed on the open channel";
        ASSERT_TRUE(waitUntil([&] { return NoteSyncState::isInStep(ContentBean::fromJson(localRows().value("late-1"))); }));
        EXPECT_EQ(server->ws().handshakes(), handshakes) << "the same connection";
        c.onClose();
    }
}

// A start pull that ends before the channel opens sends no subscription
// (it could only be refused locally and logged as such); the connection
// subscribes once, and nothing reports a refusal.
TEST_F(NotesSyncTest, AStartPullBeforeTheChannelOpensLeavesTheSubscriptionToTheConnection) {
    putNotes(3);
    test::LogCapture log;
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    SocketManagerUtil client;
    ContentController c(nullptr, nullptr, &client);
    c.onInit();
    c.listenerSocket();
    ASSERT_TRUE(waitUntil([&] { return !c.isPulling && storedNotes() == 3; }));
    clock.clock.advance(200);
    EXPECT_EQ(subscribes(), 0);
    connectClient(client, kDeviceId);
    ASSERT_TRUE(waitUntil([&] { return c.isSubscribed; }));
    EXPECT_EQ(subscribes(), 1);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("subscribe was not accepted")).isEmpty()) << log.lines().join('\n').toStdString();
    c.onClose();
}

// The start pull and the first connection may both ask to subscribe; the
// channel carries one request.
TEST_F(NotesSyncTest, AConnectionDuringTheStartPullSendsOneSubscription) {
    putNotes(3);
    DevHttpFault slowPull;
    slowPull.pathPrefix = "/v1/pull/block";
    slowPull.remaining = 1;
    slowPull.delayMs = 500;
    server->addHttpFault(slowPull);
    DevWsFault slowReply;
    slowReply.event = "subscribe";
    slowReply.remaining = 1;
    slowReply.delayMs = 1000;
    server->ws().addFault(slowReply);
    SocketManagerUtil client;
    ContentController c(nullptr, nullptr, &client);
    c.onInit();
    c.listenerSocket();
    connectClient(client, kDeviceId);
    ASSERT_TRUE(waitUntil([&] { return subscribes() == 1; })) << "the connection subscribes during the pull";
    // The delayed reply is timed from the request's arrival, so the clock may
    // only move once the server holds the pull.
    ASSERT_TRUE(waitUntil([&] { return !alignTimes().isEmpty(); }));
    clock.clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return !c.isPulling && storedNotes() == 3; }));
    clock.clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return c.isSubscribed; }));
    EXPECT_EQ(subscribes(), 1);
    c.onClose();
}

// The top bar's refresh pulls again from the first page, replays what is
// still unsent, and only then ends the refresh flag.
TEST_F(NotesSyncTest, TheTopBarRefreshPullsFromTheFirstPageReplaysAndThenEndsTheFlag) {
    putNotes(2);
    SocketManagerUtil client;
    ContentController c(nullptr, nullptr, &client);
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    c.onInit();
    c.listenerSocket();
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    connectClient(client, kDeviceId);
    ASSERT_TRUE(waitUntil([&] { return c.isSubscribed && storedNotes() == 2; }));

    // Meanwhile: a note on another device, one written here, and a view
    // switch that left the pull fields behind.
    server->store().putNote(kUserId, {{"unique_id", "later"}, {"content", R"([{"insert":"later\n"}])"}, {"type", 1},
                                      {"status", 1}, {"create_time", 1711334400}, {"update_time", 1711334400}});
    localNote("mine", "mine\n", kNow - 100, UploadStatusType::notUpload, BlockActiveType::add);
    c.itemCallBack(ElementEvent::textBtn);
    c.serverPage = 5;
    server->store().clearReceived();
    c.isRefreshing.set(true);
    std::optional<qint64> notesWhenEnded;
    c.isRefreshing.listen(&owner, [&](bool running) {
        if (!running) notesWhenEnded = storedNotes();
    });
    eventBus().emit(QStringLiteral("updateAppData"));
    ASSERT_TRUE(waitUntil([&] { return notesWhenEnded.has_value() && SendingNotes::count() == 0; }));

    EXPECT_EQ(alignTimes(), QStringList{"1@1711334255"});
    EXPECT_EQ(*notesWhenEnded, 4) << "the flag ends after the pull";
    int uploads = 0;
    for (const auto& r : server->store().received("ws")) uploads += r.method == "FRAME" && r.path == "upload_block";
    EXPECT_EQ(uploads, 1);
    const db::Row mine = localRows().value("mine");
    EXPECT_EQ(mine.value("isUploadSuccess").toInt(), int(UploadStatusType::uploadSuccess));
    for (const QJsonValue& v : serverNotes()) {
        if (v.toObject().value("unique_id") != "mine") continue;
        EXPECT_EQ(mine.value("update_time").toLongLong(), v.toObject().value("update_time").toInteger())
            << "the server's time is kept";
    }
    c.onClose();
}

// A connection that comes while the start pull runs (a restart after a
// quit) still replays what waits here once that pull has read every page:
// nothing else would send it on this connection.
TEST_F(NotesSyncTest, AConnectionDuringTheStartPullReplaysOnceThePullEnds) {
    putNotes(1);
    localNote("waiting", "written here\n", kNow - 300, UploadStatusType::uploadFail, BlockActiveType::add);
    DevHttpFault slow;
    slow.pathPrefix = "/v1/pull/block";
    slow.remaining = 1;
    slow.delayMs = 1000;
    server->addHttpFault(slow);
    SocketManagerUtil client;
    ContentController c(nullptr, nullptr, &client);
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    c.onInit();
    ASSERT_TRUE(c.isPulling);
    c.listenerSocket();
    connectClient(client, kDeviceId);
    ASSERT_TRUE(c.isPulling) << "the connection came during the start pull";

    // The delay is timed from the request's arrival.
    ASSERT_TRUE(waitUntil([&] { return !alignTimes().isEmpty(); }));
    clock.clock.advance(1000);
    const auto held = [&] {
        for (const QJsonValue& v : serverNotes())
            if (v.toObject().value("unique_id").toString() == QLatin1String("waiting")) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return held() && c.isSubscribed && SendingNotes::count() == 0; }));
    EXPECT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(localRows().value("waiting"))));
    c.onClose();
}

// The first upload of a note landed but its answer was lost; the other
// device starred it on the service, and this device changed its text since.
// A replay after a pull that failed does not send it (the service may hold
// it, and only the pull tells); after a pull that found it held, it goes as
// an edit, never as a whole new note over what the service took.
TEST_F(NotesSyncTest, ANoteWhoseFirstUploadMayHaveLandedWaitsForAPullAndGoesAsAnEdit) {
    putNotes(1);
    SocketManagerUtil client;
    ContentController c(nullptr, nullptr, &client);
    c.onInit();
    c.listenerSocket();
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    connectClient(client, kDeviceId);
    ASSERT_TRUE(waitUntil([&] { return c.isSubscribed && storedNotes() == 1 && SendingNotes::count() == 0; }));

    server->store().putNote(kUserId, {{"unique_id", "landed"}, {"content", R"([{"insert":"first\n"}])"},
                                      {"type", 1}, {"status", 1}, {"is_collect", 1}, {"create_time", kNow - 300},
                                      {"update_time", kNow - 200}});
    localNote("landed", "second\n", kNow - 300, UploadStatusType::uploadFail, BlockActiveType::add);
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "landed"}},
                                               {{"update_time", kNow - 100}}));
    const auto sent = [&](const char* event) {
        int n = 0;
        for (const auto& r : server->store().received("ws")) n += r.method == "FRAME" && r.path == event;
        return n;
    };
    const auto refresh = [&] {
        c.isRefreshing.set(true);
        eventBus().emit(QStringLiteral("updateAppData"));
        ASSERT_TRUE(waitUntil([&] { return !c.isRefreshing.value() && SendingNotes::count() == 0; }));
    };

    server->store().clearReceived();
    DevHttpFault broken;
    broken.pathPrefix = "/v1/pull/block";
    broken.status = 500;
    broken.remaining = 1;
    server->addHttpFault(broken);
    refresh();
    EXPECT_EQ(sent("upload_block"), 0) << "not after a failed pull";

    refresh();
    EXPECT_EQ(sent("upload_block"), 0) << "held by the service: not sent whole";
    EXPECT_EQ(sent("update_block") + sent("update_content"), 1) << "sent as an edit";
    for (const QJsonValue& v : serverNotes()) {
        if (v.toObject().value("unique_id") != "landed") continue;
        EXPECT_EQ(plainText(v.toObject().value("content").toString()), QStringLiteral("second\n"));
        EXPECT_EQ(v.toObject().value("is_collect").toInt(), 1) << "the other device's star stays";
    }
    c.onClose();
}

// The stored notes are listed at once when the page starts; the pull
// that follows refreshes them after its last page, and paging then lists
// every note of both sides exactly once.
TEST_F(NotesSyncTest, TheFirstLocalPageShowsAtStartAndThePullRefreshesIt) {
    // Local notes at even seconds, server notes at odd ones, interleaved.
    for (int i = 0; i < 30; ++i)
        localNote(QString("l%1").arg(i, 2, 10, QChar('0')), "local\n", 1711334300 + 2 * i,
                  UploadStatusType::uploadSuccess, BlockActiveType::unthing);
    for (int i = 0; i < 25; ++i)
        server->store().putNote(kUserId, {{"unique_id", QString("s%1").arg(i, 2, 10, QChar('0'))},
                                          {"content", R"([{"insert":"server\n"}])"}, {"type", 1}, {"status", 1},
                                          {"create_time", 1711334301 + 2 * i}, {"update_time", 1711334301 + 2 * i}});
    // The pull's first page waits for the clock: the older local page is
    // read off the UI thread, and a page the pull stored first would join it.
    DevHttpFault held;
    held.pathPrefix = "/v1/pull/block";
    held.remaining = 1;
    held.delayMs = 100;
    server->addHttpFault(held);
    ContentController c;
    c.onInit();
    // Before any reply: the newest stored page.
    ASSERT_EQ(c.noteList.value().size(), 20);
    EXPECT_EQ(c.noteList.value().first().uniqueId, "l29");
    EXPECT_EQ(c.total, 30);
    EXPECT_EQ(test::loadOlder(c), ContentController::LoadResult::loaded);
    EXPECT_EQ(c.noteList.value().size(), 30);

    // The delay is timed from the request's arrival.
    ASSERT_TRUE(waitUntil([&] { return !alignTimes().isEmpty(); }));
    clock.clock.advance(100);
    ASSERT_TRUE(waitUntil([&] { return !c.isPulling && storedNotes() == 55; }));
    EXPECT_EQ(c.noteList.value().size(), 30) << "the list stays until the reload";
    clock.clock.advance(200);
    ASSERT_TRUE(waitUntil([&] { return !c.isQueryPending(); }));  // read off the UI thread
    EXPECT_EQ(c.noteList.value().size(), 20);
    EXPECT_EQ(c.total, 55);
    while (test::loadOlder(c) == ContentController::LoadResult::loaded) {
    }
    const QStringList all = listed(c);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 55);
    EXPECT_EQ(all.size(), 55);
    EXPECT_EQ(all.first(), "l29");
    EXPECT_EQ(all.last(), "l00");
    c.onClose();
}

}  // namespace
