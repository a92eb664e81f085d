#include "offline/note_sync_state.h"
#include "offline/sending_notes.h"
#include "offline/offline_data.h"
#include "outbound_fixture.h"
#include "dev_ws.h"


#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_left/content_left.h"
#include "pages/content/widget/content_left/tag_pane_actions.h"
#include "pages/content/widget/content_left/tag_row.h"
#include "pages/page_controllers.h"
#include "support/manual_clock.h"
#include "utils/clock.h"
#include "connectivity/connectivity_manager.h"
#include "utils/service_registry.h"
#include "sync_manager/content_data_utils.h"
#include "sync_manager/tag_offline_sync.h"
#include "sync_manager/tag_send_sync.h"
#include "db/utils_db.h"
#include "widget/dialog/affirm_dialog_widget.h"
#include "widget/common/text_button.h"
#include "widget/overlay_host.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// The tag menu's changes against the development server: the user's notes
// and the tag "work" exist on both sides, in step.
class ContentLeftTagsTest : public test::OutboundTest {
protected:
    void SetUp() override {
        OutboundTest::SetUp();
        clock = std::make_unique<test::ScopedManualClock>();
        ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
        tagBothSides("work");
        tagBothSides("home");
        noteBothSides("n1", true);   // "#work" in its text and in its tags
        noteBothSides("n2", false);  // "work" only in its tags
        noteBothSides("h1", true, "home");
    }
    void TearDown() override {
        actions.reset();
        sender.reset();
        controller.reset();
        PageControllers::removeAll();
        ServiceRegistry::clear();
        ConnectivityManager::getInstance().update({QStringLiteral("none")});
        OutboundTest::TearDown();
    }

    // Each case of a table after the first starts from the fixture's own rows.
    void startCase(bool& first) {
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
    }

    void tagBothSides(const QString& name) {
        TagList t;
        t.name = name;
        t.userId = kUserId;
        t.createTime = t.updateTime = 1690000000;
        t.action = 0;
        t.sendState = UploadStatusType::uploadSuccess;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, t.toDBJson()));
        server->store().putTag(kUserId, QJsonObject{{"name", name}, {"is_pinned", 0}, {"create_time", 1690000000},
                                                    {"update_time", 1690000000}});
    }
    void noteBothSides(const QString& id, bool tagInText, const QString& tag = QStringLiteral("work")) {
        noteHere(id, tagInText, tag);
        noteOnService(id, tagInText, tag);
    }
    static ContentBean taggedNote(const QString& id, bool tagInText, const QString& tag) {
        ContentBean note;
        note.id = note.uniqueId = id;
        note.userId = kUserId;
        ContentItem text;
        text.insert = QStringLiteral("about ");
        note.content = {text};
        if (tagInText) {
            ContentItem item;
            item.insert = QLatin1Char('#') + tag;
            item.attributes = Attributes::ofType(ElementType::tag);
            note.content.append(item);
        }
        ContentItem end;
        end.insert = QStringLiteral("\n");
        note.content.append(end);
        note.type = QStringLiteral("text");
        note.tags = {tag};
        note.createTime = note.updateTime = 1690000000;
        return note;
    }
    void noteHere(const QString& id, bool tagInText, const QString& tag) {
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, taggedNote(id, tagInText, tag).toDBJson()));
        ASSERT_TRUE(Utils::setTagTableList(id, kUserId, {{{"name", tag}, {"action", 1}}}));
    }
    void noteOnService(const QString& id, bool tagInText, const QString& tag) {
        const ContentBean note = taggedNote(id, tagInText, tag);
        server->store().putNote(kUserId, {{"unique_id", id},
                                          {"content", QString::fromUtf8(QJsonDocument(contentToJson(note.content))
                                                                            .toJson(QJsonDocument::Compact))},
                                          {"tags", QJsonArray{tag}},
                                          {"type", 1},
                                          {"status", 1},
                                          {"create_time", 1690000000},
                                          {"update_time", 1690000000}});
    }

    // "work" renamed "job" as the rename dialog leaves it offline: the row
    // under its new name, the former name kept for the replay, the links
    // renamed.
    void renameWorkToJobOffline() {
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::tagList, {{"name", "work"}},
                                                   {{"name", "job"},
                                                    {"original_name", "work"},
                                                    {"action", 4},
                                                    {"sendState", int(UploadStatusType::uploadFail)}}));
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::blockTag, {{"name", "work"}}, {{"name", "job"}}));
    }

    // An edit of a note the server holds that the server has not taken yet:
    // the words, then the tag items, a star, and the tag links to match.
    void pendingEdit(const QString& id, const QString& words, const QStringList& tags, int collect) {
        QList<ContentItem> content;
        ContentItem text;
        text.insert = words;
        content << text;
        for (const QString& t : tags) {
            ContentItem item;
            item.insert = QLatin1Char('#') + t;
            item.attributes = Attributes::ofType(ElementType::tag);
            content << item;
        }
        ContentItem end;
        end.insert = QStringLiteral("\n");
        content << end;
        ASSERT_TRUE(DBActionHelper::updateByFields(
            DbTables::noteList, {{"unique_id", id}},
            {{"content", QString::fromUtf8(QJsonDocument(contentToJson(content)).toJson(QJsonDocument::Compact))},
             {"is_collect", collect},
             // A star among the failed changes waits for its own request.
             {"pendingFlags", collect ? int(NoteSyncState::collectFlag) : 0},
             {"update_time", 1690000100},
             {"isUploadSuccess", int(UploadStatusType::uploadFail)},
             {"noteStatus", int(BlockActiveType::edit)}}));
        ASSERT_TRUE(DBActionHelper::deleteRows(DbTables::blockTag, {{"unique_id", id}}));
        QList<QVariantMap> links;
        for (const QString& t : tags) links.append({{"name", t}, {"action", 1}});
        if (!links.isEmpty()) { ASSERT_TRUE(Utils::setTagTableList(id, kUserId, links)); }
    }
    // The events of the frames the server received, in order.
    QStringList frameEvents() const {
        QStringList out;
        for (const auto& r : server->store().received("ws"))
            if (r.method == "FRAME") out << r.path;
        return out;
    }

    // The pane's operations on `channel` (or on a channel never connected).
    void useChannel(SocketManagerUtil& on) {
        actions.reset();
        sender = std::make_unique<TagSendSync>(on);
        controller = std::make_unique<ContentController>(nullptr, nullptr, &on);
        actions = std::make_unique<TagPaneActions>(controller.get(), *sender);
        controller->rechPageTag();
    }
    void online() {
        connectChannel();
        useChannel(*channel);
    }
    TagList listed(const QString& name) const {
        for (const TagList& t : controller->tagList.value())
            if (t.name == name) return t;
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return {};
    }
    qint64 links(const QString& name) const {
        return DBActionHelper::findOrcondition(DbTables::blockTag, {{"name", name}}).size();
    }
    QJsonObject serverNote(const QString& id) const {
        for (const QJsonValue& v : server->store().notes(kUserId, 0, 0, 100))
            if (v.toObject().value("unique_id").toString() == id) return v.toObject();
        return {};
    }
    QJsonObject serverTag(const QString& name) const {
        for (const QJsonValue& v : server->store().tags(kUserId, 0, 0, 100))
            if (v.toObject().value("name").toString() == name) return v.toObject();
        return {};
    }
    bool replied(const QString& event, int count = 1) { return advanceUntil([&] { return bodies(event).size() >= count; }); }
    // Lets the reply that follows a received frame be handled.
    void settle() { advanceUntil([] { return false; }, 3000); }
    // The reconnect: a tag pull on the connected channel, which ends with
    // the replay of the pending tag changes.
    void reconnectAndReplay() {
        connectChannel();
        useChannel(*channel);
        bool reloaded = false;
        QObject watch;
        QObject::connect(controller.get(), &ContentController::rebuildRequested, &watch, [&](const QStringList& ids) {
            if (ids.contains(ContentController::kRefreshAllTagId)) reloaded = true;
        });
        controller->initTagList();
        ASSERT_TRUE(waitUntil([&] { return reloaded; }));
    }
    static int state(const QVariantMap& row, const char* column) { return row.value(column).toInt(); }

    std::unique_ptr<TagSendSync> sender;
    std::unique_ptr<ContentController> controller;
    std::unique_ptr<TagPaneActions> actions;
};

TEST_F(ContentLeftTagsTest, PinningAPinnedTagUnpinsItAndTheServerFollowsBoth) {
    online();
    actions->topTag(listed("home"));
    EXPECT_EQ(state(tagRow("home"), "is_pinned"), 1);
    EXPECT_EQ(state(tagRow("home"), "action"), 3);
    EXPECT_EQ(controller->tagList.value().first().name, "home") << "a pinned tag sorts first";
    EXPECT_EQ(TagPaneActions::menuItems(listed("home")).first().label, QStringLiteral("取消置顶"));
    ASSERT_TRUE(replied("manager_tag"));
    settle();
    EXPECT_EQ(bodies("manager_tag").first().value("is_pinned").toInt(), 1);
    EXPECT_EQ(serverTag("home").value("is_pinned").toInt(), 1);
    EXPECT_EQ(state(tagRow("home"), "sendState"), int(UploadStatusType::uploadSuccess));
    EXPECT_EQ(state(tagRow("home"), "action"), 0);

    actions->topTag(listed("home"));
    ASSERT_TRUE(replied("manager_tag", 2));
    settle();
    EXPECT_EQ(state(tagRow("home"), "is_pinned"), 0);
    EXPECT_EQ(serverTag("home").value("is_pinned").toInt(), 0);
    EXPECT_EQ(TagPaneActions::menuItems(listed("home")).first().label, QStringLiteral("置顶"));

    // A tag whose row is gone: nothing happens.
    TagList gone;
    gone.name = "gone";
    actions->topTag(gone);
    settle();
    EXPECT_EQ(bodies("manager_tag").size(), 2);
    EXPECT_TRUE(tagRow("gone").isEmpty());
}

// The two removals, online: the local rows change at once, the request
// carries the notes, and the reply leaves the tag row gone and the notes in
// step; the server applies the same change to its notes.
TEST_F(ContentLeftTagsTest, RemovingATagEndsWithTheRowsAndRequestsOfEachKind) {
    struct Case {
        const char* name;
        bool onlyTag;
        int noteStatus;  // status of the notes afterwards
    };
    for (const Case& k : {Case{"remove the tag only", true, 1}, Case{"delete the tag with its notes", false, 2}}) {
        SCOPED_TRACE(k.name);
        if (!k.onlyTag) {
            TearDown();
            SetUp();
        }
        online();
        controller->itemCallBack(ElementEvent::fileBtn);
        ASSERT_TRUE(actions->delTag(listed("work"), k.onlyTag));

        // Local, before any reply.
        EXPECT_EQ(state(tagRow("work"), "is_deleted"), 1);
        EXPECT_EQ(state(tagRow("work"), "action"), k.onlyTag ? 1 : 5);
        // The one link left waits to remove the tag from "n1", whose text the
        // request carries (a quit now leaves it to the recovered edit).
        EXPECT_EQ(links("work"), 1);
        EXPECT_EQ(links("home"), 1);
        EXPECT_EQ(controller->currentView.value(), ElementEvent::mainBtn);
        for (const TagList& t : controller->tagList.value()) EXPECT_NE(t.name, "work");
        const ContentBean n1 = ContentBean::fromJson(noteRow("n1"));
        EXPECT_EQ(n1.content.size(), 2) << "the tag item left the text";
        EXPECT_TRUE(n1.tags.isEmpty());
        EXPECT_EQ(n1.status, k.noteStatus);
        EXPECT_EQ(n1.noteStatus, BlockActiveType::edit);
        const ContentBean n2 = ContentBean::fromJson(noteRow("n2"));
        EXPECT_EQ(n2.status, k.noteStatus);
        EXPECT_EQ(n2.noteStatus, BlockActiveType::unthing) << "no tag item: the text did not change";
        EXPECT_EQ(n2.isUploadSuccess, UploadStatusType::uploadSuccess);
        EXPECT_EQ(ContentBean::fromJson(noteRow("h1")).status, 1);

        ASSERT_TRUE(replied("delete_tag"));
        settle();
        const QJsonObject body = bodies("delete_tag").first();
        EXPECT_EQ(body.value("name").toString(), "work");
        EXPECT_EQ(body.value("is_only_delete").toInt(), k.onlyTag ? 1 : 0);
        EXPECT_EQ(body.value("block_content").toArray().size(), 2);
        EXPECT_TRUE(tagRow("work").isEmpty());
        EXPECT_EQ(links("work"), 0) << "the answer settles the carried removal";
        for (const char* id : {"n1", "n2"}) {
            const ContentBean n = ContentBean::fromJson(noteRow(id));
            EXPECT_EQ(n.noteStatus, BlockActiveType::unthing) << id;
            EXPECT_TRUE(NoteSyncState::isInStep(n)) << id;
            EXPECT_EQ(n.status, k.noteStatus) << id;
            EXPECT_EQ(serverNote(id).value("status").toInt(), k.noteStatus) << id;
            EXPECT_FALSE(serverNote(id).value("tags").toArray().contains(QJsonValue("work"))) << id;
        }
        EXPECT_EQ(serverNote("h1").value("status").toInt(), 1);
        EXPECT_TRUE(serverTag("work").isEmpty());
    }
}

// A removal the server accepted puts in step only the notes it carried: a
// note the server never had stays for its upload replay, and one whose own
// edit is still pending is in step only by that edit, sent first.
TEST_F(ContentLeftTagsTest, AnAcceptedRemovalLeavesNewNotesToTheirReplayAndPendingEditsToTheirOwnSend) {
    for (bool onlyTag : {true, false}) {
        SCOPED_TRACE(onlyTag ? "remove the tag only" : "delete the tag with its notes");
        if (!onlyTag) {
            TearDown();
            SetUp();
        }
        noteBothSides("failed", true);
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "failed"}},
                                                   {{"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                    {"noteStatus", int(BlockActiveType::edit)}}));
        writeOfflineNote("fresh");  // never uploaded, linked to "work"
        online();
        ASSERT_TRUE(actions->delTag(listed("work"), onlyTag));
        ASSERT_TRUE(replied("delete_tag"));
        settle();
        EXPECT_TRUE(NoteSyncState::awaitsUpload(ContentBean::fromJson(noteRow("fresh"))));
        // Its edit went first (below), and was taken.
        EXPECT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(noteRow("failed"))));
        EXPECT_EQ(bodies("update_block").size(), 1);
        EXPECT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(noteRow("n1"))));
    }
}

// A tag change makes the server's copy of each note it touches newer than an
// edit of that note the server has not taken yet, so the next pull would
// take the edit back. "n1" carries the tag and a failed edit with a star;
// "solo" has a failed edit that took the tag out of its text, while the
// server's copy still carries it. Their edits go first and the tag change
// follows; while the server refuses an edit, the tag change is held for the
// tag replay, which asks the same.
TEST_F(ContentLeftTagsTest, ATagChangeSendsThePendingEditsFirstSoAPullKeepsThem) {
    enum class Op { removeOnly, deleteWithNotes, renameReplayed };
    struct Case {
        const char* name;
        Op op;
        const char* event;
        bool refuseFirst;  // the server refuses the first edit
    };
    const Case cases[] = {
        {"remove the tag only", Op::removeOnly, "delete_tag", false},
        {"delete the tag with its notes", Op::deleteWithNotes, "delete_tag", false},
        {"a rename made offline, replayed", Op::renameReplayed, "update_tag", false},
        {"remove the tag only, first edit refused", Op::removeOnly, "delete_tag", true},
    };
    bool first = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        startCase(first);
        noteBothSides("solo", true);
        const QString kept = k.op == Op::renameReplayed ? QStringLiteral("job") : QStringLiteral("work");
        pendingEdit("n1", "edited ", {kept}, 1);
        pendingEdit("solo", "rewritten", {}, 0);
        if (k.refuseFirst) {
            faultNextFrame("update_block", NextFrame::refused);
        }
        if (k.op == Op::renameReplayed) {
            renameWorkToJobOffline();
            reconnectAndReplay();
        } else {
            online();
            ASSERT_TRUE(actions->delTag(listed("work"), k.op == Op::removeOnly));
        }
        if (k.refuseFirst) {
            ASSERT_TRUE(replied("update_block", 2));
            settle();
            EXPECT_TRUE(bodies(k.event).isEmpty()) << "held while an edit is refused";
            EXPECT_EQ(state(tagRow("work"), "sendState"), int(UploadStatusType::uploadFail));
            EXPECT_EQ(state(tagRow("work"), "action"), 1);
            reconnectAndReplay();
        }
        ASSERT_TRUE(replied(k.event));
        settle();
        const QStringList events = frameEvents();
        const qsizetype tagFrame = events.lastIndexOf(QLatin1String(k.event));
        EXPECT_GE(events.mid(0, tagFrame).count("update_block"), k.refuseFirst ? 3 : 2) << events.join(',').toStdString();

        // The pull after the tag change keeps both edits.
        ASSERT_TRUE(ContentDataUtils::saveBDNoteList({serverNote("n1"), serverNote("solo")}).committed);
        const ContentBean n1 = ContentBean::fromJson(noteRow("n1"));
        const ContentBean solo = ContentBean::fromJson(noteRow("solo"));
        EXPECT_EQ(n1.content.value(0).insert, "edited ");
        EXPECT_EQ(n1.isCollect, 1);
        EXPECT_EQ(serverNote("n1").value("is_collect").toInt(), 1);
        EXPECT_EQ(solo.content.value(0).insert, "rewritten");
        EXPECT_TRUE(serverNote("solo").value("content").toString().contains("rewritten"));
        for (const ContentBean& n : {n1, solo}) EXPECT_TRUE(NoteSyncState::isInStep(n)) << n.uniqueId.toStdString();
        if (k.op == Op::renameReplayed) {
            EXPECT_EQ(n1.content.value(1).insert, "#job");
            EXPECT_EQ(serverNote("n1").value("tags").toArray(), QJsonArray{"job"});
        } else {
            EXPECT_EQ(n1.content.size(), 2) << "the tag item left the text";
            EXPECT_EQ(n1.status, k.op == Op::deleteWithNotes ? 2 : 1);
            EXPECT_EQ(serverNote("n1").value("status").toInt(), k.op == Op::deleteWithNotes ? 2 : 1);
        }
    }
}

// A tag change waits for the user's pending edits, and the other device's
// newer form of one of its notes can come in meanwhile. The request then
// carries each note's text as its row holds it when the request goes, with
// the tag's items taken out: the service takes that text as the note's, and
// a text read when the user removed the tag is older than the one it holds.
TEST_F(ContentLeftTagsTest, ATagChangeHeldForPendingEditsCarriesTheNotesTextsAsTheyAreWhenItGoes) {
    enum class Op { removeOnly, deleteWithNotes, renameReplayed };
    const struct {
        const char* name;
        Op op;
        const char* event;
    } cases[] = {{"remove the tag only", Op::removeOnly, "delete_tag"},
                 {"delete the tag with its notes", Op::deleteWithNotes, "delete_tag"},
                 {"a rename made offline, replayed", Op::renameReplayed, "update_tag"}};
    bool first = true;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        startCase(first);
        const bool rename = k.op == Op::renameReplayed;
        if (rename) {
            renameWorkToJobOffline();  // "n1" in step again
            ContentBean n1 = ContentBean::fromJson(noteRow("n1"));
            n1.content[1].insert = "#job";
            ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "n1"}},
                                                       {{"content", n1.toDBJson().value("content")}}));
        }
        pendingEdit("h1", "later ", {"home"}, 0);
        online();
        // The edit replay's send of "h1" is on its way, unanswered: the
        // tag change waits for it, then sends what is pending then.
        faultNextFrame("update_block", NextFrame::unanswered);
        OfflineData replay(*channel);
        replay.uploadNewData(nullptr, [] {});
        ASSERT_TRUE(replied("update_block"));
        TagOfflineSync tagReplay(*sender);
        if (rename)
            tagReplay.syncTagOfflineData();
        else
            ASSERT_TRUE(actions->delTag(listed("work"), k.op == Op::removeOnly));
        // Meanwhile the other device's later edit of "n1" (made before it
        // knew of the tag change) reaches the service and this device's pull.
        // Before a removal, its edit takes the tag out too: one that keeps
        // the name is a note that took it up after the removal, which holds
        // the removal back (the tag replay's rule).
        QJsonObject newer = serverNote("n1");
        QJsonArray words{QJsonObject{{"insert", "other words "}}};
        if (rename) words.append(QJsonObject{{"insert", "#work"}, {"attributes", QJsonObject{{"type", "tag"}}}});
        else newer.insert("tags", QJsonArray());
        words.append(QJsonObject{{"insert", "\n"}});
        newer.insert("content", QString::fromUtf8(QJsonDocument(words).toJson(QJsonDocument::Compact)));
        newer.insert("update_time", double(Clock::instance().nowSeconds() + 60));
        server->store().putNote(kUserId, newer);
        ASSERT_TRUE(ContentDataUtils::saveBDNoteList({newer}).committed);

        ASSERT_TRUE(replied(k.event));
        settle();
        QString carried;
        for (const QJsonValue& v : bodies(k.event).first().value("block_content").toArray())
            if (v.toObject().value("unique_id").toString() == "n1")
                carried = QString::fromUtf8(QJsonDocument(v.toObject().value("content").toArray()).toJson());
        EXPECT_TRUE(carried.contains("other words")) << carried.toStdString();
        EXPECT_FALSE(carried.contains("#work")) << carried.toStdString();
        EXPECT_EQ(carried.contains("#job"), rename) << carried.toStdString();
        const QString text = serverNote("n1").value("content").toString();
        EXPECT_TRUE(text.contains("other words")) << text.toStdString();
        EXPECT_FALSE(text.contains("about")) << "the text from before the other device's edit came back";
        EXPECT_FALSE(text.contains("#work"));
        EXPECT_EQ(serverNote("n1").value("tags").toArray(), rename ? QJsonArray{"job"} : QJsonArray());
    }
}

// The two ways the tag pane removes a tag.
struct RemovalKind {
    const char* name;
    bool onlyTag;
};
constexpr RemovalKind kRemovalKinds[] = {{"remove the tag only", true}, {"delete the tag with its notes", false}};

// A removal the service refused leaves the notes' shortened text to the edit
// replay, and an edit carries only the tag links it changes: the notes' links
// carry the removal, so the service drops the tag with the text and a pull
// does not bring it back.
TEST_F(ContentLeftTagsTest, ARemovalTheServiceDidNotTakeGoesWithTheNotesEdits) {
    bool first = true;
    for (const RemovalKind& k : kRemovalKinds) {
        SCOPED_TRACE(k.name);
        startCase(first);
        online();
        faultNextFrame("delete_tag", NextFrame::refused);
        ASSERT_TRUE(actions->delTag(listed("work"), k.onlyTag));
        ASSERT_TRUE(replied("delete_tag"));
        settle();
        ASSERT_TRUE(NoteSyncState::awaitsEdit(ContentBean::fromJson(noteRow("n1"))));

        OfflineData replay(*channel);
        bool sent = false;
        replay.uploadNewData(nullptr, [&] { sent = true; });
        ASSERT_TRUE(advanceUntil([&] { return sent && SendingNotes::count() == 0; }));
        for (const char* id : {"n1", "n2"}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(serverNote(id).value("tags").toArray(), QJsonArray()) << "the removal went with the edit";
            EXPECT_FALSE(serverNote(id).value("content").toString().contains("#work"));
            EXPECT_EQ(serverNote(id).value("status").toInt(), k.onlyTag ? 1 : 2);
            ASSERT_TRUE(ContentDataUtils::saveBDNoteList({serverNote(id)}).committed);
            EXPECT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(noteRow(id))));
        }
        EXPECT_EQ(links("work"), 0) << "the pull brought no link of the removed tag back";
        EXPECT_EQ(links("home"), 1);
    }
}

// A removal waits for the user's pending edits; a note composed with the
// tag meanwhile, whose upload reaches the service first, took the name up
// again. "delete_tag" names the tag alone, so sent then it took the tag off
// that note on the service, and with the notes it binned a note the user had
// just written. It is held for the tag replay, which sends it as its notes'
// edits and keeps the tag for the new note.
TEST_F(ContentLeftTagsTest, ARemovalWhoseNameIsTakenUpWhileItWaitsForTheEditsLeavesTheNewNote) {
    bool first = true;
    for (const RemovalKind& k : kRemovalKinds) {
        SCOPED_TRACE(k.name);
        startCase(first);
        noteBothSides("solo", false, "home");
        pendingEdit("solo", "rewritten", {"home"}, 0);
        online();
        ASSERT_TRUE(actions->delTag(listed("work"), k.onlyTag));
        // Composed and uploaded before the pending edit is answered.
        noteBothSides("fresh", true);
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "fresh"}},
                                                   {{"update_time", 1700000100},
                                                    {"isUploadSuccess", int(UploadStatusType::uploadSuccess)},
                                                    {"noteStatus", int(BlockActiveType::unthing)}}));
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::blockTag, {{"unique_id", "fresh"}}, {{"action", 0}}));
        ASSERT_TRUE(replied("update_block"));
        settle();
        EXPECT_TRUE(bodies("delete_tag").isEmpty());
        EXPECT_EQ(serverNote("fresh").value("tags").toArray(), QJsonArray{"work"});
        EXPECT_EQ(serverNote("fresh").value("status").toInt(), 1);

        reconnectAndReplay();
        ASSERT_TRUE(advanceUntil([&] { return !bodies("manager_tag").isEmpty(); }));
        settle();
        EXPECT_TRUE(bodies("delete_tag").isEmpty());
        EXPECT_EQ(serverNote("fresh").value("tags").toArray(), QJsonArray{"work"});
        EXPECT_EQ(serverNote("fresh").value("status").toInt(), 1);
        EXPECT_TRUE(serverNote("fresh").value("content").toString().contains("#work"));
        for (const char* id : {"n1", "n2"}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(serverNote(id).value("tags").toArray(), QJsonArray());
            EXPECT_EQ(serverNote(id).value("status").toInt(), k.onlyTag ? 1 : 2);
            EXPECT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(noteRow(id))));
        }
        EXPECT_EQ(state(tagRow("work"), "is_deleted"), 0);
        EXPECT_EQ(state(tagRow("work"), "action"), 0);
    }
}

// The other device's note with the name can reach the service before our
// rename and come here only after the request went. The service renamed
// that note too, and its push, made before the rename, brings the old name
// in step here: once the request went, the service's forms are pulled again,
// which hold the note's renamed form. An answer other than 200 counts: the
// service may have taken the rename all the same.
TEST_F(ContentLeftTagsTest, ARenameSentOverANoteThatCameInMeanwhileBringsItsRenamedForm) {
    const struct {
        const char* name;
        int code;
    } cases[] = {{"answered", 200}, {"taken, answered 500", 500}};
    bool first = true;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        startCase(first);
        noteOnService("fresh", true, "work");
        renameWorkToJobOffline();
        DevWsFault late;
        late.event = QStringLiteral("update_tag");
        late.remaining = 1;
        late.delayMs = 20'000;
        if (k.code != 200) late.code = k.code;
        server->ws().addFault(late);
        // A time the pulls reach (they never ask for anything older than the
        // service's first day).
        clock.reset();
        clock = std::make_unique<test::ScopedManualClock>(1'720'000'000'000);
        connectChannel();
        useChannel(*channel);
        controller->onInit();
        // The start's own pull ends first, so the pull counted below is the
        // one the answer asks for.
        ASSERT_TRUE(waitUntil([&] { return !controller->isPulling; }, 20'000));
        controller->initTagList();
        ASSERT_TRUE(advanceUntil([&] { return !bodies("update_tag").isEmpty(); }));
        ASSERT_EQ(serverNote("fresh").value("tags").toArray(), QJsonArray{"job"});

        noteHere("fresh", true, "work");
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "fresh"}},
                                                   {{"isUploadSuccess", int(UploadStatusType::uploadSuccess)},
                                                    {"noteStatus", int(BlockActiveType::unthing)}}));
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::blockTag, {{"unique_id", "fresh"}}, {{"action", 0}}));
        auto freshLinks = [] {
            QStringList names;
            for (const QVariantMap& l : DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", "fresh"}}))
                names << l.value("name").toString();
            return names;
        };
        auto pulls = [this] {
            int n = 0;
            for (const auto& r : server->store().received())
                n += r.method == "GET" && r.path.startsWith(QLatin1String("/v1/pull/block"));
            return n;
        };
        const int pullsBefore = pulls();
        ASSERT_TRUE(advanceUntil([&] { return pulls() > pullsBefore; })) << "no pull after the answer";
        // The clock stays, so the pull's own time limit cannot run out on a
        // slow machine.
        EXPECT_TRUE(waitUntil([&] { return freshLinks() == QStringList{"job"}; }, 20'000))
            << "the note kept the old name the service no longer holds: " << freshLinks().join(',').toStdString();
        const ContentBean fresh = ContentBean::fromJson(noteRow("fresh"));
        EXPECT_EQ(fresh.content.value(1).insert, "#job");
        EXPECT_TRUE(NoteSyncState::isInStep(fresh));
        EXPECT_EQ(links("work"), 0);
        controller->onClose();
    }
}

// A removal cut off right after its send (the process quits; no answer
// comes): the notes it rewrote are recovered as pending edits at the next
// start, and those edits carry the removal only if the links recorded it
// when it was written. Without it the service kept the tag on its notes.
TEST_F(ContentLeftTagsTest, ARemovalCutOffBeforeItsAnswerGoesWithTheRecoveredNotesEdits) {
    bool first = true;
    startCase(first);
    online();
    faultNextFrame("delete_tag", NextFrame::unanswered);
    ASSERT_TRUE(actions->delTag(listed("work"), true));
    ASSERT_TRUE(replied("delete_tag"));
    // "n1" carries "#work" in its text: the request claims it. "n2" only
    // in its tags, which the tag replay's "delete_tag" takes care of.
    ASSERT_TRUE(NoteSyncState::isSending(ContentBean::fromJson(noteRow("n1"))));
    ASSERT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(noteRow("n2"))));

    NoteSyncState::forgetRecovered();  // the next start
    OfflineData replay(*channel);
    bool sent = false;
    replay.uploadNewData(nullptr, [&] { sent = true; });
    ASSERT_TRUE(advanceUntil([&] { return sent && SendingNotes::count() == 0; }));
    EXPECT_EQ(serverNote("n1").value("tags").toArray(), QJsonArray()) << "the removal went with the edit";
    EXPECT_FALSE(serverNote("n1").value("content").toString().contains("#work"));
    EXPECT_EQ(links("work"), 0) << "no link waits to remove the tag";
}

TEST_F(ContentLeftTagsTest, RemovingATagNoNoteUsesSendsAnEmptyNoteList) {
    TagList t;
    t.name = "unused";
    t.userId = kUserId;
    t.createTime = t.updateTime = 1690000000;
    ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, t.toDBJson()));
    online();
    ASSERT_TRUE(actions->delTag(listed("unused"), true));
    ASSERT_TRUE(replied("delete_tag"));
    settle();
    EXPECT_EQ(bodies("delete_tag").first(),
              (QJsonObject{{"is_only_delete", 1}, {"name", "unused"}, {"block_content", QJsonArray()}}));
    EXPECT_EQ(links("work"), 2);
    EXPECT_TRUE(tagRow("unused").isEmpty());
}

// Offline, each change stays pending with its action and is replayed as
// the same change once the channel connects again.
TEST_F(ContentLeftTagsTest, OfflineChangesAreReplayedAsTheSameChangeAfterReconnecting) {
    enum class Op { pin, removeOnly, deleteWithNotes };
    struct Case {
        const char* name;
        Op op;
        int action;
        const char* event;
    };
    const Case cases[] = {
        {"pin", Op::pin, 3, "manager_tag"},
        {"remove the tag only", Op::removeOnly, 1, "delete_tag"},
        {"delete the tag with its notes", Op::deleteWithNotes, 5, "delete_tag"},
    };
    bool first = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        startCase(first);
        SocketManagerUtil never;  // not connected: every request fails at once with -1
        useChannel(never);
        if (k.op == Op::pin)
            actions->topTag(listed("work"));
        else
            ASSERT_TRUE(actions->delTag(listed("work"), k.op == Op::removeOnly));
        EXPECT_EQ(state(tagRow("work"), "sendState"), int(UploadStatusType::uploadFail));
        EXPECT_EQ(state(tagRow("work"), "action"), k.action);
        if (k.op != Op::pin) {
            EXPECT_EQ(ContentBean::fromJson(noteRow("n1")).isUploadSuccess, UploadStatusType::uploadFail);
            EXPECT_EQ(ContentBean::fromJson(noteRow("n1")).status, k.op == Op::deleteWithNotes ? 2 : 1);
        }
        EXPECT_TRUE(bodies(k.event).isEmpty());

        reconnectAndReplay();
        ASSERT_TRUE(replied(k.event));
        settle();
        if (k.op == Op::pin) {
            EXPECT_EQ(bodies("manager_tag").first().value("is_pinned").toInt(), 1);
            EXPECT_EQ(serverTag("work").value("is_pinned").toInt(), 1);
            EXPECT_EQ(state(tagRow("work"), "sendState"), int(UploadStatusType::uploadSuccess));
            EXPECT_EQ(state(tagRow("work"), "action"), 0);
            EXPECT_EQ(state(tagRow("work"), "is_pinned"), 1);
            continue;
        }
        const bool onlyTag = k.op == Op::removeOnly;
        EXPECT_EQ(bodies("delete_tag").first().value("is_only_delete").toInt(), onlyTag ? 1 : 0);
        EXPECT_TRUE(tagRow("work").isEmpty());
        EXPECT_TRUE(serverTag("work").isEmpty());
        for (const char* id : {"n1", "n2"})
            EXPECT_EQ(serverNote(id).value("status").toInt(), onlyTag ? 1 : 2) << id;
        EXPECT_EQ(serverNote("h1").value("status").toInt(), 1);
    }
}

// The menu's delete entries ask first; confirming removes the tag and
// closes the dialog, cancelling changes nothing.
TEST_F(ContentLeftTagsTest, TheDeleteEntryAsksBeforeDeletingTheTagWithItsNotes) {
    connectChannel();
    auto* content = ServiceRegistry::put(std::make_unique<ContentController>(nullptr, nullptr, channel.get()));
    sender = std::make_unique<TagSendSync>(*channel);
    QWidget window;
    window.resize(900, 700);
    OverlayHost::attach(&window);
    auto* pane = new ContentLeft(&window, sender.get());
    pane->resize(ContentLeft::kWidth, 700);
    window.show();
    content->rechPageTag();
    TagRow* row = nullptr;
    for (TagRow* r : pane->tagRows())
        if (r->tag().name == "work") row = r;
    ASSERT_NE(row, nullptr);

    const auto dialog = [&]() -> AffirmDialogWidget* {
        for (QWidget* e : OverlayHost::of(&window)->entries())
            if (auto* d = qobject_cast<AffirmDialogWidget*>(e); d && !d->isPopped()) return d;
        return nullptr;
    };
    pane->menuItemSelect(TagPaneActions::kDelBlock, row->tag(), row->rowKey());
    ASSERT_NE(dialog(), nullptr);
    QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
    waitUntil([&] { return dialog() == nullptr; }, 1000);
    EXPECT_EQ(state(tagRow("work"), "is_deleted"), 0);

    pane->menuItemSelect(TagPaneActions::kDelBlock, row->tag(), row->rowKey());
    ASSERT_NE(dialog(), nullptr);
    QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(state(tagRow("work"), "action"), 5);
    EXPECT_EQ(ContentBean::fromJson(noteRow("n1")).status, 2);
    EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; }, 1000));
    ASSERT_TRUE(replied("delete_tag"));
    settle();
    EXPECT_EQ(bodies("delete_tag").first().value("is_only_delete").toInt(), 0);
    EXPECT_TRUE(tagRow("work").isEmpty());
}

}  // namespace
