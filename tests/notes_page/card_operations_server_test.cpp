#include "support/test_env.h"
#include "notes_server_fixture.h"

#include "note_test_data.h"

#include "config/global.h"
#include "db/db_manager.h"
#include "connectivity/connectivity_manager.h"
#include "offline/note_sync_state.h"
#include "offline/offline_data.h"
#include "offline/sending_notes.h"
#include "oss/signed_url.h"
#include "pages/content/widget/content_list_controller.h"
#include "support/manual_clock.h"
#include "utils/clock.h"
#include "sync_manager/content_data_utils.h"
#include "sync_manager/sync_operate.h"
#include "utils/path_helper.h"
#include "utils/toast_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace {

using test::waitUntil;

// The disk refuses every write to the notes' tables while it lives (a full
// disk, a locked file).
class RefusedWrites {
public:
    RefusedWrites() { sqlite3_set_authorizer(handle(), &RefusedWrites::check, nullptr); }
    ~RefusedWrites() { sqlite3_set_authorizer(handle(), nullptr, nullptr); }
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;

private:
    static sqlite3* handle() { return DBManager::instance().myDB()->handle(); }
    static int check(void*, int action, const char* table, const char*, const char*, const char*) {
        const bool write = action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE;
        return write && table && std::strncmp(table, "TABLE_", 6) == 0 ? SQLITE_DENY : SQLITE_OK;
    }
};

constexpr qint64 kNow = 1711400000;  // seconds

ContentItem op(const QString& text, const QString& list = {}) { return test::textOp(text, list); }

QByteArray pngBytes(QColor color) { return test::pngBytes(color, {2, 2}); }

class CardOperationsServerTest : public test::NotesServerTest {
protected:
    void SetUp() override {
        NotesServerTest::SetUp();
        Global::UnUpdateList.clear();
        ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString> done) {
            toasts << "ext:" + text;
            if (done) done(QString());
        });
        open();
    }
    void TearDown() override {
        close();
        ToastExt::setPresenter({});
        SignedUrl::setSigner({});
        SendingNotes::clear();
        Global::UnUpdateList.clear();
        NotesServerTest::TearDown();
    }
    // The notes page over its own channel, connected to the server.
    void open() {
        client = std::make_unique<SocketManagerUtil>();
        page = std::make_unique<ContentController>(nullptr, nullptr, client.get());
        vm = std::make_unique<ContentListController>(page.get(), nullptr, client.get());
        connectClient(*client, kDeviceId);
    }
    // As the program ends: nothing of this run is left but the database.
    void close() {
        vm.reset();
        page.reset();
        client.reset();
        Global::UnUpdateList.clear();
    }

    // A note in step with the server (the server holds it too).
    ContentBean serverNote(const QString& id, qint64 collect = 0, qint64 todo = 0, QList<ContentItem> content = {}) {
        if (content.isEmpty()) content = {op(id + "\n")};
        server->store().putNote(kUserId, {{"unique_id", id},
                                          {"content", QString::fromUtf8(QJsonDocument(contentToJson(content)).toJson(QJsonDocument::Compact))},
                                          {"type", 1}, {"status", 1}, {"is_collect", collect}, {"is_todo", todo},
                                          {"create_time", kNow - 100}, {"update_time", kNow - 100}});
        return localNote(id, UploadStatusType::uploadSuccess, BlockActiveType::unthing, collect, todo, content);
    }
    ContentBean localNote(const QString& id, UploadStatusType state, BlockActiveType activity, qint64 collect = 0,
                          qint64 todo = 0, QList<ContentItem> content = {}) {
        ContentBean n;
        n.id = n.uniqueId = id;
        n.userId = kUserId;
        n.content = content.isEmpty() ? QList<ContentItem>{op(id + "\n")} : content;
        n.type = "text";
        n.createTime = n.updateTime = kNow - 100;
        n.isUploadSuccess = state;
        n.noteStatus = activity;
        n.isCollect = collect;
        n.isTodo = todo;
        EXPECT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
        return n;
    }
    std::optional<ContentBean> stored(const QString& id) const {
        const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, {{"unique_id", id}});
        if (rows.isEmpty()) return std::nullopt;
        return ContentBean::fromJson(rows.first());
    }
    std::optional<QJsonObject> onServer(const QString& id) const {
        for (const QJsonValue& v : server->store().notes(kUserId, 0, 0, std::numeric_limits<int>::max()))
            if (v.toObject().value("unique_id").toString() == id) return v.toObject();
        return std::nullopt;
    }
    const ContentBean* listed(const QString& id) const {
        test::waitUntil([&] { return !page->isQueryPending(); });  // a view change reads off the UI thread
        for (const ContentBean& n : page->noteList.value())
            if (n.uniqueId == id) return &n;
        return nullptr;
    }
    // The frames of the event the server received: request id, request text.
    QList<std::pair<QString, QString>> frames(const QString& event) const {
        QList<std::pair<QString, QString>> out;
        for (const auto& r : server->store().received("ws")) {
            if (r.method != "FRAME" || r.path != event) continue;
            const QJsonObject f = QJsonDocument::fromJson(r.body).object();
            out.append({f.value("request_id").toString(), f.value("request").toString()});
        }
        return out;
    }
    int framesOf(const QStringList& events) const {
        int n = 0;
        for (const QString& e : events) n += int(frames(e).size());
        return n;
    }
    void delayNext(const QString& event, int ms) {
        DevWsFault f;
        f.event = event;
        f.remaining = 1;
        f.delayMs = ms;
        server->ws().addFault(f);
    }
    void refuseNext(const QString& event) {
        DevWsFault f;
        f.event = event;
        f.remaining = 1;
        f.code = 500;
        f.message = "refused";
        server->ws().addFault(f);
    }
    // Runs the offline replay over the page's channel to its last reply.
    void replay() {
        OfflineData data(*client);
        bool sent = false;
        data.uploadNewData(&owner, [&] { sent = true; });
        ASSERT_TRUE(waitUntil([&] { return sent && SendingNotes::count() == 0; }));
    }

    test::ScopedManualClock clock{kNow * 1000};
    std::unique_ptr<SocketManagerUtil> client;
    std::unique_ptr<ContentController> page;
    std::unique_ptr<ContentListController> vm;
};

// Favourite, to-do and delete: the request each sends (keys in order), the
// row written before the reply, and the list after it, per view.
TEST_F(CardOperationsServerTest, EachOperationSendsItsRequestStoresFirstAndLeavesTheListAsTheViewShowsIt) {
    struct Case {
        const char* name;
        QString key;
        ElementEvent view;
        qint64 collect, todo;
        QString event, prefix;
        QString body;  // with %1 for the unique id
        bool listedAfter;
        const char* field;
        int value;
    };
    const QList<Case> cases{
        {"star, all notes", "favor", ElementEvent::mainBtn, 0, 0, "update_collect", "cancelCollect",
         R"({"is_collect":1,"unique_id":"%1"})", true, "is_collect", 1},
        {"unstar, favourites: gone at once", "cancelCollect", ElementEvent::needBtn, 1, 0, "update_collect",
         "cancelCollect", R"({"is_collect":0,"unique_id":"%1"})", false, "is_collect", 0},
        {"unstar, all notes: stays", "cancelCollect", ElementEvent::mainBtn, 1, 0, "update_collect", "cancelCollect",
         R"({"is_collect":0,"unique_id":"%1"})", true, "is_collect", 0},
        {"to-do, all notes", "todo", ElementEvent::mainBtn, 0, 0, "update_todo", "todo",
         R"({"is_todo":1,"unique_id":"%1"})", true, "is_todo", 1},
        {"done, to-do view: gone", "cancelTodo", ElementEvent::todoBtn, 0, 1, "update_todo", "todo",
         R"({"is_todo":0,"unique_id":"%1"})", false, "is_todo", 0},
        {"done, favourites: stays", "cancelTodo", ElementEvent::needBtn, 1, 1, "update_todo", "todo",
         R"({"is_todo":0,"unique_id":"%1"})", true, "is_todo", 0},
        {"delete, all notes: to the recycle bin", "delete", ElementEvent::mainBtn, 0, 0, "update_status", "delete",
         R"({"status":2,"unique_id":"%1"})", false, "status", 2},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString("s%1").arg(++i);
        serverNote(id, c.collect, c.todo);
        page->itemCallBack(c.view);
        ASSERT_TRUE(listed(id));
        const qsizetype before = frames(c.event).size();
        delayNext(c.event, 1000);
        vm->contentOperation(*listed(id), c.key, nullptr);

        ASSERT_TRUE(waitUntil([&] { return frames(c.event).size() == before + 1; }));
        const auto [requestId, body] = frames(c.event).last();
        EXPECT_TRUE(requestId.startsWith(c.prefix + "_")) << requestId.toStdString();
        EXPECT_EQ(body, c.body.arg(id));
        // The reply is still held by the server: the row already has the change.
        ContentBean early = *stored(id);
        EXPECT_EQ(early.toDBJson().value(QLatin1String(c.field)).toInt(), c.value);
        EXPECT_TRUE(NoteSyncState::isSending(early)) << "a flag goes as its own request, and claims the note until answered";
        EXPECT_EQ(listed(id) != nullptr, c.listedAfter);

        clock.clock.advance(1000);
        ASSERT_TRUE(waitUntil([&] { return stored(id)->noteStatus == BlockActiveType::unthing; }));
        EXPECT_EQ(listed(id) != nullptr, c.listedAfter);
        if (listed(id)) { EXPECT_EQ(listed(id)->noteStatus, BlockActiveType::unthing); }
        EXPECT_EQ(onServer(id)->value(QLatin1String(c.field)).toInt(), c.value);
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(',').toStdString();
    }
    EXPECT_EQ(stored("s7")->status, 2) << "a deleted note keeps its row, in the recycle bin";
}

TEST_F(CardOperationsServerTest, ARefusedOrUnansweredOperationKeepsTheChangeAndMarksTheNoteEdited) {
    serverNote("r1");
    serverNote("r2");
    page->refreshPage();
    refuseNext("update_collect");
    bool done = false;
    vm->noteOperation(*listed("r1"), nullptr, "favor", 1, -1, -1, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(toasts, QStringList{"other:操作失败"});
    EXPECT_EQ(stored("r1")->isCollect, 1) << "the local change is kept";
    EXPECT_EQ(stored("r1")->noteStatus, BlockActiveType::edit);
    EXPECT_EQ(listed("r1")->noteStatus, BlockActiveType::edit);
    // Newer than the service's form before the change, so a pull of that
    // form does not take the change back.
    QJsonObject before = *onServer("r1");
    before.insert("is_collect", 0);
    before.insert("update_time", kNow - 100);
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList({before}).committed);
    EXPECT_EQ(stored("r1")->isCollect, 1);
    EXPECT_TRUE(NoteSyncState::awaitsEdit(*stored("r1")));

    // No reply in time: the same.
    toasts.clear();
    DevWsFault silent;
    silent.event = "update_todo";
    silent.remaining = 1;
    silent.neverReply = true;
    server->ws().addFault(silent);
    done = false;
    vm->noteOperation(*listed("r2"), nullptr, "todo", -1, 1, -1, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return frames("update_todo").size() == 1; }));
    clock.clock.advance(SocketManagerUtil::Intervals().replyTimeoutMs + 3001);
    client->heartbeat(false);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(toasts, QStringList{"other:操作失败"});
    EXPECT_EQ(stored("r2")->isTodo, 1);
    EXPECT_EQ(stored("r2")->noteStatus, BlockActiveType::edit);
}

// A star, to-do or move to the bin that this device could not store is not
// sent: taken by the service and the other device, its answer would mark
// the older row here in step, and the user would see the change undone.
TEST_F(CardOperationsServerTest, AnOperationThatCouldNotBeStoredIsNotSentAndSaysItFailed) {
    struct Case {
        const char* key;
        int collect, todo, status;
        const char* event;
    };
    const QList<Case> cases{{"favor", 1, -1, -1, "update_collect"},
                            {"todo", -1, 1, -1, "update_todo"},
                            {"delete", -1, -1, 1, "update_status"}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString id = QString("w%1").arg(++i);
        serverNote(id);
        page->refreshPage();
        ASSERT_TRUE(listed(id));
        toasts.clear();
        bool done = false;
        {
            RefusedWrites disk;
            vm->noteOperation(*listed(id), nullptr, c.key, c.collect, c.todo, c.status, [&] { done = true; });
        }
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(toasts, QStringList{"other:操作失败"});
        EXPECT_TRUE(frames(c.event).isEmpty()) << "the service would hold a change this device does not";
        const ContentBean row = *stored(id);
        EXPECT_EQ(row.isCollect, 0);
        EXPECT_EQ(row.isTodo, 0);
        EXPECT_EQ(row.status, 1);
        EXPECT_TRUE(NoteSyncState::isInStep(row));
        ASSERT_TRUE(listed(id)) << "the card stays as the row is";
        EXPECT_EQ(listed(id)->isCollect, 0);
        EXPECT_EQ(listed(id)->isTodo, 0);
        EXPECT_EQ(onServer(id)->value("is_collect").toInt(), 0);
    }
}

// A tick of a check box goes out as "update_content", after the row holds it.
TEST_F(CardOperationsServerTest, ATickedLineIsStoredThenSentAndARefusalMarksTheNoteFailed) {
    serverNote("c1", 0, 0, {op("buy milk"), op("\n\n", "unchecked")});
    page->refreshPage();
    delayNext("update_content", 1000);
    vm->checkedChange(0, "checked", *listed("c1"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return frames("update_content").size() == 1; }));
    const QString body = frames("update_content").first().second;
    const QJsonObject sent = QJsonDocument::fromJson(body.toUtf8()).object();
    EXPECT_EQ(body, QString::fromUtf8(QJsonDocument(sent).toJson(QJsonDocument::Compact))) << "keys in order";
    EXPECT_EQ(sent.keys(), (QStringList{"attr", "content", "create_time", "type", "unique_id"}));
    EXPECT_EQ(sent.value("attr").toObject(), QJsonObject());
    EXPECT_EQ(sent.value("content").toArray(),
              contentToJson({op("buy milk"), op("\n", "checked"), op("\n", "unchecked")}));
    EXPECT_EQ(sent.value("create_time").toInteger(), kNow - 100);
    EXPECT_EQ(sent.value("type").toInt(), 1);
    EXPECT_EQ(sent.value("unique_id").toString(), QStringLiteral("c1"));
    EXPECT_EQ(stored("c1")->content.at(1).attributes.list, QStringLiteral("checked")) << "stored before the reply";
    clock.clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return onServer("c1")->value("content").toString().contains("checked\""); }));
    ASSERT_TRUE(waitUntil([&] { return !NoteSyncState::isSending(*stored("c1")); }));
    EXPECT_TRUE(NoteSyncState::isInStep(*stored("c1")));

    refuseNext("update_content");
    vm->checkedChange(2, "checked", *listed("c1"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{"ext:更新失败"});
    EXPECT_EQ(stored("c1")->isUploadSuccess, UploadStatusType::uploadFail);
    EXPECT_EQ(stored("c1")->content.at(2).attributes.list, QStringLiteral("checked"));
}

// A tick sends the note's whole text, which the service takes as quoting
// nothing unless the quotes go along: a quoting note keeps its quotes.
TEST_F(CardOperationsServerTest, ATickOfAQuotingNoteKeepsItsQuotes) {
    serverNote("q1", 0, 0, {op("buy milk"), op("\n", "unchecked")});
    QJsonObject held = *onServer("q1");
    held.insert("block_quotes", QJsonArray{QJsonObject{{"unique_id", "q1"}, {"quote_unique_id", "other"}}});
    server->store().putNote(kUserId, held);
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteQuote, {{"unique_id", "q1"}, {"quote_unique_id", "other"},
                                                             {"title", "引用"}, {"userId", QString(kUserId)},
                                                             {"action", 0}}));
    page->refreshPage();
    vm->checkedChange(1, "checked", *listed("q1"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return onServer("q1")->value("content").toString().contains("\"list\":\"checked\""); }));
    const QJsonArray quotes = onServer("q1")->value("block_quotes").toArray();
    ASSERT_EQ(quotes.size(), 1);
    EXPECT_EQ(quotes.first().toObject().value("quote_unique_id").toString(), QStringLiteral("other"));
}

// A note whose edit failed is held by the server in its older form: star,
// to-do and delete reach the server at once (no local-only delete a pull
// would undo) and carry the failed edit with them. A request of the flag
// alone would give the server's older text a newer time than the edit, and
// the next pull would take the user's saved text back.
TEST_F(CardOperationsServerTest, OperationsOnANoteWhoseEditFailedSendTheEditWithThem) {
    serverNote("e1");
    const QString edited = QString::fromUtf8(QJsonDocument(contentToJson({op("edited here\n")})).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "e1"}},
                                               {{"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                {"noteStatus", int(BlockActiveType::edit)},
                                                {"content", edited},
                                                {"update_time", kNow - 50}}));
    page->refreshPage();
    clock.clock.advance(1000);
    bool done = false;
    vm->noteOperation(*listed("e1"), nullptr, "favor", 1, -1, -1, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done && SendingNotes::count() == 0; }));
    EXPECT_EQ(onServer("e1")->value("is_collect").toInt(), 1);
    EXPECT_TRUE(onServer("e1")->value("content").toString().contains("edited here")) << "the edit went with the star";
    EXPECT_TRUE(NoteSyncState::isInStep(*stored("e1")));

    // The pull after the star keeps the saved text.
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList({*onServer("e1")}).committed);
    EXPECT_EQ(stored("e1")->content.value(0).insert, "edited here\n");
    EXPECT_EQ(stored("e1")->isCollect, 1);

    // Failed again: the delete carries the edit too.
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "e1"}},
                                               {{"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                {"noteStatus", int(BlockActiveType::edit)}}));
    page->refreshPage();
    clock.clock.advance(1000);
    done = false;
    vm->noteOperation(*listed("e1"), nullptr, "delete", -1, -1, 1, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done && SendingNotes::count() == 0; }));
    EXPECT_EQ(onServer("e1")->value("status").toInt(), 2);
    EXPECT_EQ(onServer("e1")->value("is_collect").toInt(), 1);
    ASSERT_TRUE(stored("e1").has_value()) << "kept, in the recycle bin";
    EXPECT_EQ(stored("e1")->status, 2);
    EXPECT_TRUE(NoteSyncState::isInStep(*stored("e1")));
}

// On the wire, a star, to-do or move to the bin of a note whose edit waits
// is not part of the edit: a peer takes no flag from the edit's push. The
// edit goes first, without flags, and after its answer the flag's own
// request, which the peer gets as its own push.
TEST_F(CardOperationsServerTest, AFlagOfANoteWhoseEditWaitsGoesByItsOwnRequestAfterTheEdit) {
    struct Case {
        const char* id;
        const char* key;
        int collect, todo, status;
        const char* event;
        const char* column;
        int value;
    };
    const Case cases[] = {{"w-star", "favor", 1, -1, -1, "update_collect", "is_collect", 1},
                          {"w-todo", "todo", -1, 1, -1, "update_todo", "is_todo", 1},
                          {"w-bin", "delete", -1, -1, 1, "update_status", "status", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        serverNote(c.id);
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", c.id}},
                                                   {{"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                    {"noteStatus", int(BlockActiveType::edit)}}));
        page->refreshPage();
        server->store().clearReceived();
        bool done = false;
        vm->noteOperation(*listed(c.id), nullptr, c.key, c.collect, c.todo, c.status, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done && SendingNotes::count() == 0 && frames(c.event).size() == 1; }));
        QStringList order;
        for (const auto& r : server->store().received("ws"))
            if (r.method == "FRAME" && r.path.startsWith("update_")) order << r.path;
        EXPECT_EQ(order, (QStringList{"update_block", QString::fromLatin1(c.event)}));
        const QJsonObject edit = QJsonDocument::fromJson(frames("update_block").first().second.toUtf8()).object();
        EXPECT_FALSE(edit.contains(c.column)) << "the edit carries no flag";
        EXPECT_EQ(onServer(c.id)->value(c.column).toInt(), c.value);
        ASSERT_TRUE(waitUntil([&] { return !NoteSyncState::isSending(*stored(c.id)); }));
        EXPECT_TRUE(NoteSyncState::isInStep(*stored(c.id)));
        EXPECT_EQ(NoteSyncState::pendingFlags(c.id, kUserId), 0);
    }
}

// A star whose request is out when the other device's to-do comes in (the
// row moves on) and the user takes the star back: that goes as the note's
// edit and then by its own request. The first request's answer comes while
// the row holds no star: it settles nothing, and the service ends without
// the star, as the user left it.
TEST_F(CardOperationsServerTest, AFlagChangedAgainWhileItsRequestIsOutGoesAsTheRowHoldsIt) {
    page->listenerSocket();
    serverNote("again");
    page->refreshPage();
    delayNext("update_collect", 2000);
    bool starred = false;
    vm->noteOperation(*listed("again"), nullptr, "favor", 1, -1, -1, [&] { starred = true; });
    ASSERT_TRUE(waitUntil([&] { return frames("update_collect").size() == 1; }));
    clock.clock.advance(1000);
    QJsonObject theirs = *onServer("again");
    theirs.insert("is_todo", 1);
    server->store().putNote(kUserId, theirs);
    const QJsonObject todo{{"unique_id", "again"}, {"is_todo", 1}};
    server->ws().push(kUserId, "sync_update_todo", QString::fromUtf8(QJsonDocument(todo).toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(waitUntil([&] { return listed("again") && listed("again")->isTodo == 1; }));
    ASSERT_FALSE(NoteSyncState::isSending(*listed("again")));

    delayNext("update_block", 3000);
    bool unstarred = false;
    vm->noteOperation(*listed("again"), nullptr, "favor", 0, -1, -1, [&] { unstarred = true; });
    ASSERT_TRUE(waitUntil([&] { return frames("update_block").size() == 1; }));
    clock.clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return starred; })) << "the star's answer comes first";
    EXPECT_EQ(NoteSyncState::pendingFlags("again", kUserId), int(NoteSyncState::collectFlag)) << "the unstar waits";
    clock.clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return unstarred && SendingNotes::count() == 0; }));
    replay();
    ASSERT_TRUE(waitUntil([&] {
        return NoteSyncState::pendingFlags("again", kUserId) == 0 && !NoteSyncState::isSending(*stored("again"));
    }));
    EXPECT_EQ(onServer("again")->value("is_collect").toInt(), 0);
    EXPECT_EQ(stored("again")->isCollect, 0);
    EXPECT_EQ(onServer("again")->value("is_todo").toInt(), 1);
    EXPECT_TRUE(NoteSyncState::isInStep(*stored("again")));
}

// A star, to-do or delete whose request is out when the program quits: the
// service may not have it, so the note is claimed until the answer comes,
// and the next start's replay sends it whole.
TEST_F(CardOperationsServerTest, AnOperationCutOffByAQuitIsSentByTheNextStartsReplay) {
    struct Case {
        const char* id;
        const char* key;
        const char* event;
        const char* field;
        int value;
    };
    const Case cases[] = {{"q-star", "favor", "update_collect", "is_collect", 1},
                          {"q-todo", "todo", "update_todo", "is_todo", 1},
                          {"q-del", "delete", "update_status", "status", 2}};
    for (const Case& c : cases) serverNote(c.id);
    page->refreshPage();
    for (const Case& c : cases) {
        DevWsFault silent;
        silent.event = c.event;
        silent.remaining = 1;
        silent.neverReply = true;
        server->ws().addFault(silent);
        ASSERT_TRUE(listed(c.id)) << c.id;
        vm->contentOperation(*listed(c.id), c.key, nullptr);
        ASSERT_TRUE(waitUntil([&] { return frames(c.event).size() == 1; })) << c.id;
        EXPECT_TRUE(NoteSyncState::isSending(*stored(c.id))) << c.id << ": claimed until answered";
    }
    close();
    NoteSyncState::forgetRecovered();  // a new process
    open();
    replay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(onServer(c.id));
        EXPECT_EQ(onServer(c.id)->value(QLatin1String(c.field)).toInt(), c.value);
        EXPECT_EQ(stored(c.id)->toDBJson().value(QLatin1String(c.field)).toInt(), c.value);
        EXPECT_TRUE(NoteSyncState::isInStep(*stored(c.id)));
    }
}

// A new note whose upload went out and may have landed (answered 500 after
// the service took it, or cut off by a quit) is not deleted for good here
// when the user deletes it: the service would keep it live and the next pull
// would bring it back. It goes to the recycle bin and the replay sends it
// with status 2. One none of whose sends went out is deleted for good.
TEST_F(CardOperationsServerTest, DeletingANoteWhoseFirstUploadMayHaveLandedReachesTheService) {
    struct Case {
        const char* id;
        UploadStatusType left;  // as the upload left the row
        bool onServer;
    };
    const Case cases[] = {{"m-500", UploadStatusType::uploadFail, true},
                          {"m-quit", UploadStatusType::uploading, true},
                          {"m-never", UploadStatusType::notUpload, false}};
    for (const Case& c : cases) {
        localNote(c.id, c.left, BlockActiveType::add);
        if (c.onServer)
            server->store().putNote(kUserId, {{"unique_id", c.id}, {"content", "[]"}, {"type", 1}, {"status", 1},
                                              {"create_time", kNow - 100}, {"update_time", kNow - 100}});
    }
    close();
    NoteSyncState::forgetRecovered();  // the quit that cut the upload off
    ASSERT_TRUE(NoteSyncState::recoverInterrupted(QString(kUserId)));
    open();
    page->refreshPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(listed(c.id));
        vm->contentOperation(*listed(c.id), "delete", nullptr);
        EXPECT_FALSE(listed(c.id)) << "gone from the list at once";
        EXPECT_EQ(framesOf({"update_status"}), 0) << "the replay sends it";
    }
    EXPECT_FALSE(stored("m-never")) << "never sent: deleted for good";
    replay();
    for (const Case& c : cases) {
        if (!c.onServer) continue;
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(stored(c.id)) << "kept, in the recycle bin";
        EXPECT_EQ(stored(c.id)->status, 2);
        ASSERT_TRUE(onServer(c.id));
        EXPECT_EQ(onServer(c.id)->value("status").toInt(), 2);
        EXPECT_TRUE(NoteSyncState::isInStep(*stored(c.id)));
    }
    EXPECT_FALSE(onServer("m-never"));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(',').toStdString();
}

// A refused tick leaves the note with a pending edit, which the replay sends.
TEST_F(CardOperationsServerTest, ARefusedTickIsSentAgainByTheReplay) {
    serverNote("c2", 0, 0, {op("buy milk"), op("\n", "unchecked")});
    page->refreshPage();
    refuseNext("update_content");
    vm->checkedChange(0, "checked", *listed("c2"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_TRUE(NoteSyncState::awaitsEdit(*stored("c2")));
    replay();
    EXPECT_TRUE(onServer("c2")->value("content").toString().contains("checked\""));
    EXPECT_TRUE(NoteSyncState::isInStep(*stored("c2")));
}

// Star, to-do and delete of notes the server never accepted send nothing;
// after a restart the offline replay brings the server the notes as they
// were left, and never the deleted one.
TEST_F(CardOperationsServerTest, ChangesToNeverUploadedNotesReachTheServerThroughTheReplayAfterARestart) {
    localNote("o-star", UploadStatusType::notUpload, BlockActiveType::add);
    localNote("o-todo", UploadStatusType::uploadFail, BlockActiveType::add);
    localNote("o-del", UploadStatusType::notUpload, BlockActiveType::add);
    ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag, {{"unique_id", "o-del"}, {"userId", QString(kUserId)},
                                                            {"name", "废"}, {"action", 1}}));
    page->refreshPage();
    vm->contentOperation(*listed("o-star"), "favor", nullptr);
    vm->contentOperation(*listed("o-todo"), "todo", nullptr);
    vm->contentOperation(*listed("o-del"), "delete", nullptr);
    EXPECT_EQ(framesOf({"update_collect", "update_todo", "update_status"}), 0);
    EXPECT_FALSE(stored("o-del"));

    close();
    open();
    replay();
    ASSERT_TRUE(onServer("o-star"));
    ASSERT_TRUE(onServer("o-todo"));
    EXPECT_EQ(onServer("o-star")->value("is_collect").toInt(), 1);
    EXPECT_EQ(onServer("o-todo")->value("is_todo").toInt(), 1);
    EXPECT_FALSE(onServer("o-del"));
    EXPECT_EQ(stored("o-star")->isUploadSuccess, UploadStatusType::uploadSuccess);
    EXPECT_EQ(stored("o-todo")->isUploadSuccess, UploadStatusType::uploadSuccess);
}

TEST_F(CardOperationsServerTest, ASavedTextIsSentAtOnceOnlineAndByTheReplayWhenSavedOffline) {
    ContentBean source = localNote("src", UploadStatusType::uploadSuccess, BlockActiveType::unthing, 0, 0,
                                   {op("answer #工作\n")});
    source.searchStr = "answer #工作";
    ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag, {{"unique_id", "src"}, {"userId", QString(kUserId)},
                                                            {"name", "工作"}, {"action", 0}}));
    page->refreshPage();
    bool done = false;
    vm->createNewNote(nullptr, source, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(frames("upload_block").size(), 1);
    const auto [requestId, body] = frames("upload_block").first();
    EXPECT_TRUE(requestId.startsWith("edit_"));
    const QJsonObject sent = QJsonDocument::fromJson(body.toUtf8()).object();
    EXPECT_EQ(body, QString::fromUtf8(QJsonDocument(sent).toJson(QJsonDocument::Compact))) << "keys in order";
    const QString id = sent.value("unique_id").toString();
    EXPECT_EQ(sent.value("is_collect").toInt(-1), 0);
    EXPECT_EQ(sent.value("status").toInt(), 1);
    EXPECT_EQ(sent.value("type").toInt(), 1);
    EXPECT_EQ(sent.value("create_time").toInteger(), kNow);
    EXPECT_EQ(sent.value("block_tags").toArray().first().toObject().value("name").toString(), QStringLiteral("工作"));
    EXPECT_FALSE(sent.contains("attachment"));
    ASSERT_TRUE(onServer(id));
    EXPECT_EQ(stored(id)->isUploadSuccess, UploadStatusType::uploadSuccess);
    EXPECT_EQ(stored(id)->noteStatus, BlockActiveType::unthing);
    EXPECT_EQ(listed(id)->isUploadSuccess, UploadStatusType::uploadSuccess);
    const db::Rows links = DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", id}});
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().value("action").toInt(), 0) << "the link is in step once the server has the note";

    // Offline: stored as new, sent by the replay of the next run.
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    vm->createNewNote(nullptr, source);
    EXPECT_EQ(frames("upload_block").size(), 1);
    const QString offlineId = page->noteList.value().first().uniqueId;
    EXPECT_EQ(stored(offlineId)->noteStatus, BlockActiveType::add);
    close();
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    open();
    replay();
    ASSERT_TRUE(onServer(offlineId));
    EXPECT_EQ(onServer(offlineId)->value("tags").toArray(), QJsonArray{"工作"});
}

// The note saved from a text goes out with the create time it is stored
// with, in the service's time (a push told this device that the service's
// clock is two minutes behind its own), as the other device will show it.
TEST_F(CardOperationsServerTest, ASavedTextGoesWithTheCreateTimeItIsStoredWith) {
    Clock::instance().learnServiceTime(kNow - 120);
    ContentBean source = localNote("src", UploadStatusType::uploadSuccess, BlockActiveType::unthing, 0, 0,
                                   {op("answer\n")});
    page->refreshPage();
    bool done = false;
    vm->createNewNote(nullptr, source, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(frames("upload_block").size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(frames("upload_block").first().second.toUtf8()).object();
    const QString id = sent.value("unique_id").toString();
    EXPECT_EQ(sent.value("create_time").toInteger(), kNow - 120);
    ASSERT_TRUE(stored(id));
    EXPECT_EQ(stored(id)->createTime.value_or(0), kNow - 120);
}

// The other device renamed the tag while a saved text's upload was out, and
// the service took the upload after the rename: it holds the new note with
// the old name. The answer leaves the new name to go out with the note's
// next send, and the old one to be taken off.
TEST_F(CardOperationsServerTest, ATagRenamePushedWhileASavedTextIsOutGoesOutAfterIt) {
    ContentBean source = localNote("src", UploadStatusType::uploadSuccess, BlockActiveType::unthing, 0, 0,
                                   {op("answer #工作\n")});
    ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag, {{"unique_id", "src"}, {"userId", QString(kUserId)},
                                                            {"name", "工作"}, {"action", 0}}));
    ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, {{"name", "工作"}, {"userId", QString(kUserId)},
                                                           {"action", 0}, {"status", 0}}));
    page->refreshPage();
    delayNext("upload_block", 1000);
    bool done = false;
    vm->createNewNote(nullptr, source, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return frames("upload_block").size() == 1; }));
    const QString id = QJsonDocument::fromJson(frames("upload_block").first().second.toUtf8())
                           .object()
                           .value("unique_id")
                           .toString();
    TagRenameSyncModel push;
    push.oldName = "工作";
    push.newName = "学习";
    push.updateTime = kNow;
    ASSERT_TRUE(SyncOperate::instance().tagRenameSync(push).has_value());
    clock.clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    QStringList links;
    for (const db::Row& link : DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", id}}))
        links << link.value("name").toString() + "=" + link.value("action").toString();
    links.sort();
    EXPECT_EQ(links, (QStringList{"学习=1", "工作=2"}));
    EXPECT_TRUE(NoteSyncState::awaitsEdit(*stored(id)));
}

// The three sources of a picture to copy, the cache's names, and a late
// download for a picture the user has left.
TEST_F(CardOperationsServerTest, APictureIsDownloadedOnceCachedUnderAFreshNameAndALateOneIsNotTaken) {
    server->putBlob("a", pngBytes(Qt::red));
    server->putBlob("b", pngBytes(Qt::green));
    server->putBlob("slow", pngBytes(Qt::blue));
    const QString store = server->storeBase();
    SignedUrl::setSigner([store](const QString& path, QObject*, Completion<QString> done) {
        done(store + "/files/" + QFileInfo(path).completeBaseName());
    });
    const QString imageDir = PathHelper::instance().getHomePath() + "/image";
    const auto cachedFiles = [&] { return QDir(imageDir).entryList(QDir::Files); };
    const auto cacheRows = [&] { return DBActionHelper::findOrcondition(DbTables::fileCache, {{"userId", QString(kUserId)}}); };

    vm->imageCopy("img/a.png", "fa");
    ASSERT_TRUE(waitUntil([&] { return !vm->imageBytes.isEmpty(); }));
    EXPECT_EQ(vm->fileId, QStringLiteral("fa"));
    EXPECT_EQ(vm->imageBytes, pngBytes(Qt::red));
    ASSERT_TRUE(waitUntil([&] { return cachedFiles().size() == 1; }));
    EXPECT_EQ(cachedFiles(), QStringList{QString::number(kNow * 1000) + ".png"});

    // The same millisecond: a second name, and the table keeps the newest picture.
    vm->imageCopy("img/b.png", "fb");
    ASSERT_TRUE(waitUntil([&] { return cachedFiles().size() == 2 && cacheRows().value(0).value("fileId") == "fb"; }));
    EXPECT_EQ(vm->imageBytes, pngBytes(Qt::green));
    EXPECT_EQ(cacheRows().size(), 1);
    EXPECT_EQ(QFile(cacheRows().first().value("path").toString()).size(), pngBytes(Qt::green).size());

    // From the cache now: nothing is downloaded.
    server->store().clearReceived();
    vm->imageCopy("img/b.png", "fb");
    EXPECT_EQ(vm->imageBytes, pngBytes(Qt::green));
    EXPECT_TRUE(server->store().received("store").isEmpty());

    // A download still on its way when the user points at another picture.
    DevHttpFault slow;
    slow.pathPrefix = "/files/slow";
    slow.remaining = 1;
    slow.delayMs = 500;
    server->addHttpFault(slow);
    vm->imageCopy("img/slow.png", "fs");
    ASSERT_TRUE(waitUntil([&] { return !server->store().received("store").isEmpty(); }));
    vm->imageCopy("img/b.png", "fb");
    clock.clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return cachedFiles().size() == 3; }));
    EXPECT_EQ(vm->fileId, QStringLiteral("fb"));
    EXPECT_EQ(vm->imageBytes, pngBytes(Qt::green));
}

}  // namespace
