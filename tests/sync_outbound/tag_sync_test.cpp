#include "beans/content_bean.h"

#include "beans/tag_list.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/utils_db.h"
#include "outbound_fixture.h"

#include "offline/note_sync_state.h"
#include "support/stored_notes.h"
#include "sync_manager/sync_operate.h"
#include "sync_manager/tag_offline_sync.h"
#include "sync_manager/tag_send_sync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

class TagSyncTest : public test::OutboundTest {
protected:
    void SetUp() override {
        OutboundTest::SetUp();
        connectChannel();
        sender = std::make_unique<TagSendSync>(*channel);
        replay = std::make_unique<TagOfflineSync>(*sender);
    }
    void TearDown() override {
        replay.reset();
        sender.reset();
        OutboundTest::TearDown();
    }

    void putTag(const QString& name, qint64 action, UploadStatusType state, const QString& originalName = {}) {
        test::storeTag(name, kUserId, action, state, 1700000000, originalName);
    }
    // The rename of "old" to "renamed" that failed, a note that has taken
    // the old name up again since, and one tag replay.
    void replayARenameWhoseOldNameWasTakenUp() {
        heldNote("new-tag-note", "b #old", {"old"}, {"old"});
        putTag("renamed", 4, UploadStatusType::uploadFail, "old");
        putTag("old", 0, UploadStatusType::uploadSuccess);
        replay->syncTagOfflineData();
        settle();
    }
    // A note the service holds with its tags, in step here with these links.
    void heldNote(const QString& uid, const QString& text, const QStringList& serviceTags,
                  const QStringList& localTags) {
        ContentBean n;
        n.id = n.uniqueId = uid;
        n.userId = kUserId;
        ContentItem item;
        item.insert = text;
        n.content = {item};
        n.type = "text";
        n.createTime = n.updateTime = 1700000000;
        n.isUploadSuccess = UploadStatusType::uploadSuccess;
        n.noteStatus = BlockActiveType::unthing;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
        QList<QVariantMap> links;
        for (const QString& t : localTags) links.append({{"name", t}, {"action", 0}});
        ASSERT_TRUE(Utils::setTagTableList(uid, kUserId, links));
        server->store().putNote(
            kUserId, {{"unique_id", uid},
                      {"content", QString::fromUtf8(QJsonDocument(contentToJson(n.content)).toJson(QJsonDocument::Compact))},
                      {"type", 1}, {"status", 1}, {"tags", QJsonArray::fromStringList(serviceTags)},
                      {"create_time", 1700000000}, {"update_time", 1700000000}});
    }
    QStringList serverTags(const QString& uid) const {
        QStringList tags;
        for (const QJsonValue& v : server->store().notes(kUserId, 0, 0, 1 << 30)) {
            if (v.toObject().value("unique_id").toString() != uid) continue;
            for (const QJsonValue& t : v.toObject().value("tags").toArray()) tags << t.toString();
        }
        return tags;
    }
    void settle() {
        // Replies come as they come; a few ticks let every one arrive.
        advanceUntil([] { return false; }, 3000);
    }

    std::unique_ptr<TagSendSync> sender;
    std::unique_ptr<TagOfflineSync> replay;
};

TEST_F(TagSyncTest, ReplaySendsEachPendingChangeAndEndsItInTheRightState) {
    putTag("new", 2, UploadStatusType::notUpload);
    putTag("pinned", 3, UploadStatusType::uploadFail);
    putTag("renamed", 4, UploadStatusType::syncFail, "old");
    putTag("gone", 1, UploadStatusType::notUpload);
    putTag("gone-with-notes", 5, UploadStatusType::notUpload);
    putTag("quiet", 0, UploadStatusType::notUpload);
    putTag("renamed-locally", 4, UploadStatusType::notUpload);
    putTag("in-step", 2, UploadStatusType::uploadSuccess);

    writeOfflineNote("synced-note");  // linked to "work"; relink to "renamed" below
    writeOfflineNote("unsent-note");
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "synced-note"}},
                                   {{"isUploadSuccess", 2}, {"noteStatus", 2}});
    for (const char* uid : {"synced-note", "unsent-note"})
        Utils::setTagTableList(uid, kUserId, {{{"name", "renamed"}, {"action", 1}}});
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "synced-note"}}, {{"noteStatus", 0}});

    replay->syncTagOfflineData();
    settle();

    const auto managers = bodies("manager_tag");
    ASSERT_EQ(managers.size(), 2);
    EXPECT_EQ(managers[0], (QJsonObject{{"name", "new"}, {"is_pinned", 0}, {"is_deleted", 0},
                                        {"create_time", 1700000000}, {"update_time", QJsonValue::Null}}));
    EXPECT_EQ(managers[1].value("name").toString(), "pinned");

    const auto renames = bodies("update_tag");
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0].value("old_name").toString(), "old");
    EXPECT_EQ(renames[0].value("new_name").toString(), "renamed");
    EXPECT_EQ(renames[0].value("block_content").toArray().size(), 2);
    EXPECT_EQ(renames[0].value("block_content").toArray().first().toObject().value("content").toArray().size(), 1);

    const auto deletes = bodies("delete_tag");
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_EQ(deletes[0], (QJsonObject{{"is_only_delete", 1}, {"name", "gone"}, {"block_content", QJsonArray()}}));
    EXPECT_EQ(deletes[1].value("is_only_delete").toInt(), 0);

    struct Expect {
        const char* name;
        int sendState;
        int action;
    };
    for (const Expect& e : std::vector<Expect>{{"new", 2, 0}, {"pinned", 2, 0}, {"renamed", 2, 4}, {"quiet", 5, 0},
                                               {"renamed-locally", 2, 4}, {"in-step", 2, 2}}) {
        EXPECT_EQ(tagRow(e.name).value("sendState").toInt(), e.sendState) << e.name;
        EXPECT_EQ(tagRow(e.name).value("action").toInt(), e.action) << e.name;
    }
    EXPECT_EQ(tagRow("renamed").value("original_name").toString(), "");
    EXPECT_TRUE(tagRow("gone").isEmpty());
    EXPECT_TRUE(tagRow("gone-with-notes").isEmpty());

    // The rename marks in step only the note the server already had.
    EXPECT_EQ(noteRow("synced-note").value("isUploadSuccess").toInt(), 2);
    EXPECT_EQ(noteRow("unsent-note").value("isUploadSuccess").toInt(), 0);
    EXPECT_EQ(noteRow("unsent-note").value("noteStatus").toInt(), 1);
}

// A rename whose send failed, replayed after a new tag took the old name up
// again: the rename request names the old tag alone, so the service (and
// the other device, on its push) would rename the new tag's notes too. It
// goes as what it did instead: the new tag is created, and the renamed note
// is sent as an edit that swaps the names; the new tag's note keeps its tag.
TEST_F(TagSyncTest, ARenameReplayedAfterItsOldNameWasTakenUpAgainLeavesTheNewTagsNotes) {
    // The renamed note as the failed rename left it: a pending edit whose
    // links carry the rename.
    heldNote("renamed-note", "a #renamed", {"old"}, {"renamed"});
    ASSERT_TRUE(Utils::setTagTableList("renamed-note", kUserId,
                                       {{{"name", "renamed"}, {"action", 1}}, {{"name", "old"}, {"action", 2}}}));
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "renamed-note"}},
                                               {{"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                {"noteStatus", int(BlockActiveType::edit)}}));
    ASSERT_NO_FATAL_FAILURE(replayARenameWhoseOldNameWasTakenUp());

    EXPECT_TRUE(bodies("update_tag").isEmpty());
    ASSERT_EQ(bodies("manager_tag").size(), 1);
    EXPECT_EQ(bodies("manager_tag").first().value("name").toString(), "renamed");
    EXPECT_EQ(serverTags("renamed-note"), QStringList{"renamed"});
    EXPECT_EQ(serverTags("new-tag-note"), QStringList{"old"});
    EXPECT_EQ(tagRow("renamed").value("action").toInt(), 0);
    EXPECT_EQ(tagRow("renamed").value("original_name").toString(), "");
    // The edit is in step, its links the kept name alone.
    EXPECT_EQ(noteRow("renamed-note").value("isUploadSuccess").toInt(), int(UploadStatusType::syncSuccess));
    const auto links = DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", "renamed-note"}});
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().value("name").toString(), "renamed");
    EXPECT_EQ(links.first().value("action").toInt(), 0);
}

// The renamed note's own edit, carrying the rename, was taken while the
// rename's request went unanswered; the other device's newer form of the
// note has taken the new name out on the service since, and has not come
// here yet. The replay of the rename, gone as edits because the old name
// was taken up again, sent the note as it is here once more: the service
// took that older form as the newest, and the other device's change was
// lost. A note in step already holds the new name there and stays out.
TEST_F(TagSyncTest, ARenameReplayedAsEditsLeavesANoteWhoseOwnEditAlreadyCarriedIt) {
    heldNote("renamed-note", "a #renamed", {"renamed"}, {"renamed"});
    server->store().putNote(kUserId, {{"unique_id", "renamed-note"},
                                      {"content", R"([{"insert":"newer #t4\n"}])"},
                                      {"type", 1}, {"status", 1}, {"tags", QJsonArray{"t4"}},
                                      {"create_time", 1700000000}, {"update_time", 1700000200}});
    ASSERT_NO_FATAL_FAILURE(replayARenameWhoseOldNameWasTakenUp());

    EXPECT_TRUE(bodies("update_tag").isEmpty());
    EXPECT_TRUE(bodies("update_block").isEmpty());
    ASSERT_EQ(bodies("manager_tag").size(), 1);
    EXPECT_EQ(bodies("manager_tag").first().value("name").toString(), "renamed");
    EXPECT_EQ(serverTags("renamed-note"), QStringList{"t4"});
    EXPECT_EQ(serverTags("new-tag-note"), QStringList{"old"});
    EXPECT_EQ(tagRow("renamed").value("action").toInt(), 0);
    EXPECT_EQ(noteRow("renamed-note").value("isUploadSuccess").toInt(), int(UploadStatusType::uploadSuccess));
    const auto links = DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", "renamed-note"}});
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().value("action").toInt(), 0);
}

// The same for a removal: "delete_tag" names the tag alone, so the service
// and the other device take it off every note of that name, and the request
// carried the texts of notes that took the name up again with the tag item
// still in them (the service kept "#gone" in a note without the tag). It goes
// as what it did: the note it changed is sent as an edit that removes the
// tag, the note that took the name up after the removal keeps it, and the
// tag, in use again, stays. (A note that had the tag before the removal and
// was pulled only since is reached by the request, as before.)
TEST_F(TagSyncTest, ARemovalReplayedAfterItsNameWasTakenUpAgainLeavesTheNewNotes) {
    heldNote("removed-note", "a", {"gone"}, {});
    ASSERT_TRUE(Utils::setTagTableList("removed-note", kUserId, {{{"name", "gone"}, {"action", 2}}}));
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "removed-note"}},
                                   {{"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                    {"noteStatus", int(BlockActiveType::edit)}, {"update_time", 1700000100}});
    heldNote("new-tag-note", "b #gone", {"gone"}, {"gone"});
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "new-tag-note"}}, {{"update_time", 1700000100}});
    putTag("gone", 1, UploadStatusType::uploadFail);
    DBActionHelper::updateByFields(DbTables::tagList, {{"name", "gone"}}, {{"is_deleted", 1}});

    replay->syncTagOfflineData();
    settle();

    EXPECT_TRUE(bodies("delete_tag").isEmpty());
    EXPECT_EQ(serverTags("new-tag-note"), QStringList{"gone"});
    EXPECT_EQ(serverTags("removed-note"), QStringList());
    ASSERT_EQ(bodies("manager_tag").size(), 1);
    EXPECT_EQ(bodies("manager_tag").first().value("name").toString(), "gone");
    EXPECT_EQ(tagRow("gone").value("is_deleted").toInt(), 0);
    EXPECT_EQ(tagRow("gone").value("action").toInt(), 0);
    EXPECT_EQ(noteRow("removed-note").value("isUploadSuccess").toInt(), int(UploadStatusType::syncSuccess));
    EXPECT_TRUE(DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", "removed-note"}}).isEmpty());
}

// The same for a removal ("仅移除标签" or "删除标签和笔记") whose send failed,
// replayed after notes took its name up again here (the other device's new
// notes with the tag, pushed in meanwhile): "delete_tag" would take the tag
// out of those notes on the service while keeping the "#old" in the text it
// carries for them. The removal goes as its notes' edits, and the tag stays
// as the notes that now use it need it.
TEST_F(TagSyncTest, BothRemovalKindsReplayedAfterTheirNameWasTakenUpAgainLeaveTheNewNotes) {
    for (const int action : {1, 5}) {
        SCOPED_TRACE(action);
        TearDown();
        SetUp();
        // The note the removal rewrote carries it in its links, as a pending edit.
        heldNote("removed-note", "a", {"old"}, {});
        ASSERT_TRUE(Utils::setTagTableList("removed-note", kUserId, {{{"name", "old"}, {"action", 2}}}));
        ASSERT_TRUE(DBActionHelper::updateByFields(
            DbTables::noteList, {{"unique_id", "removed-note"}},
            {{"isUploadSuccess", int(UploadStatusType::uploadFail)}, {"noteStatus", 2}, {"status", action == 5 ? 2 : 1},
             {"pendingFlags", action == 5 ? int(NoteSyncState::statusFlag) : 0}}));
        // Taken up again: changed after the removal.
        heldNote("new-note", "b #old", {"old"}, {"old"});
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "new-note"}},
                                                   {{"update_time", 1700000100}}));
        putTag("old", action, UploadStatusType::uploadFail);
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::tagList, {{"name", "old"}}, {{"is_deleted", 1}}));

        replay->syncTagOfflineData();
        settle();

        EXPECT_TRUE(bodies("delete_tag").isEmpty());
        ASSERT_EQ(bodies("manager_tag").size(), 1);
        EXPECT_EQ(bodies("manager_tag").first().value("is_deleted").toInt(), 0);
        EXPECT_EQ(serverTags("removed-note"), QStringList());
        EXPECT_EQ(serverTags("new-note"), QStringList{"old"});
        EXPECT_EQ(tagRow("old").value("action").toInt(), 0);
        EXPECT_EQ(tagRow("old").value("is_deleted").toInt(), 0);
        EXPECT_EQ(noteRow("removed-note").value("isUploadSuccess").toInt(), int(UploadStatusType::syncSuccess));
        for (const QJsonValue& v : server->store().notes(kUserId, 0, 0, 1 << 30)) {
            const QJsonObject note = v.toObject();
            if (note.value("unique_id").toString() == "removed-note") {
                EXPECT_EQ(note.value("status").toInt(), action == 5 ? 2 : 1);
            }
        }
    }
}

// The replayed removal waits for the user's pending edits to be in; a note
// composed with the name while they are on their way (its upload lands
// first) takes the name up as much as one composed before the replay
// started. Sent then, "delete_tag" took the tag and its item off the new note
// on the service while it kept them here, and a later deletion of the tag
// with its notes left that note live on the service.
TEST_F(TagSyncTest, ARemovalWhoseNameIsTakenUpWhileItWaitsForTheEditsLeavesTheNewNote) {
    heldNote("removed-note", "a", {"gone"}, {});
    ASSERT_TRUE(Utils::setTagTableList("removed-note", kUserId, {{{"name", "gone"}, {"action", 2}}}));
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "removed-note"}},
                                               {{"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                {"noteStatus", int(BlockActiveType::edit)}}));
    putTag("gone", 1, UploadStatusType::uploadFail);
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::tagList, {{"name", "gone"}}, {{"is_deleted", 1}}));

    replay->syncTagOfflineData();
    // The user composes a note with the name before the edit is answered,
    // and its upload reaches the service first.
    heldNote("new-note", "b #gone", {"gone"}, {"gone"});
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "new-note"}},
                                               {{"update_time", 1700000100}}));
    settle();

    EXPECT_TRUE(bodies("delete_tag").isEmpty());
    EXPECT_EQ(serverTags("new-note"), QStringList{"gone"});
    EXPECT_EQ(serverTags("removed-note"), QStringList());
    ASSERT_EQ(bodies("manager_tag").size(), 1);
    EXPECT_EQ(tagRow("gone").value("is_deleted").toInt(), 0);
    EXPECT_EQ(tagRow("gone").value("action").toInt(), 0);
    EXPECT_EQ(noteRow("removed-note").value("isUploadSuccess").toInt(), int(UploadStatusType::syncSuccess));
}

// A removal replayed reaches the notes the service holds with the tag, also
// one linked by it here that did not take the name up again: it had the tag
// when the user removed it and came back since unchanged (an older form
// pulled, or the other device's rename of the tag, crossing the removal,
// pushed in its text). The request carried that note's text with the tag item
// in it, which the service keeps as the rewritten text, while the other
// device took the item out on the push, and here the note kept the tag after
// the removal was taken: three copies of the note, each different. The
// replay rewrites such a note as the removal does, both kinds alike, and
// sends its text without the item.
TEST_F(TagSyncTest, AReplayedRemovalTakesTheTagOffANoteHereThatStillCarriesIt) {
    struct Case {
        int action;  // 1 the tag alone, 5 with its notes
        int status;  // the note's status afterwards, here and on the service
    };
    for (const Case& c : {Case{1, 1}, Case{5, 2}}) {
        SCOPED_TRACE(c.action);
        TearDown();
        SetUp();
        heldNote("older", "a ", {"gone"}, {"gone"});
        ContentItem item;
        item.insert = "#gone";
        item.attributes = Attributes::ofType(ElementType::tag);
        ContentBean note = ContentBean::fromJson(noteRow("older"));
        note.content.append(item);
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "older"}},
                                                   {{"content", note.toDBJson().value("content")}}));
        putTag("gone", c.action, UploadStatusType::uploadFail);
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::tagList, {{"name", "gone"}}, {{"is_deleted", 1}}));

        replay->syncTagOfflineData();
        settle();
        OutboundTest::replay();

        ASSERT_EQ(bodies("delete_tag").size(), 1);
        const QJsonArray carried = bodies("delete_tag").first().value("block_content").toArray();
        ASSERT_EQ(carried.size(), 1);
        EXPECT_FALSE(QJsonDocument(carried.first().toObject()).toJson().contains("#gone"));
        EXPECT_EQ(serverTags("older"), QStringList());
        for (const QJsonValue& v : server->store().notes(kUserId, 0, 0, 1 << 30)) {
            EXPECT_FALSE(v.toObject().value("content").toString().contains("#gone"));
            EXPECT_EQ(v.toObject().value("status").toInt(), c.status);
        }
        EXPECT_TRUE(tagRow("gone").isEmpty());
        EXPECT_FALSE(noteRow("older").value("content").toString().contains("#gone"));
        EXPECT_EQ(noteRow("older").value("status").toInt(), c.status);
        EXPECT_TRUE(DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", "older"}}).isEmpty());
        EXPECT_EQ(noteRow("older").value("isUploadSuccess").toInt(), int(UploadStatusType::syncSuccess));
    }
}

// With no other use of the name, the removal goes as "delete_tag" still.
TEST_F(TagSyncTest, ARemovalWhoseNameOnlyItsOwnNotesCarryGoesAsDeleteTag) {
    heldNote("removed-note", "a", {"old"}, {});
    ASSERT_TRUE(Utils::setTagTableList("removed-note", kUserId, {{{"name", "old"}, {"action", 2}}}));
    putTag("old", 1, UploadStatusType::uploadFail);
    replay->syncTagOfflineData();
    settle();
    ASSERT_EQ(bodies("delete_tag").size(), 1);
    EXPECT_TRUE(bodies("manager_tag").isEmpty());
    EXPECT_TRUE(tagRow("old").isEmpty());
    EXPECT_EQ(serverTags("removed-note"), QStringList());
}

// A rename whose request the service took while answering 500: here it is
// still to send, on the service the note carries the new name (its edit went
// first). The other device's removal of the old name came after it there and
// found no note of that name; its push must leave the note as the service
// holds it. Taking the renamed tag off it here left the note in step without
// the name and its text item, which the service and the other device kept.
// A note whose edit had not gone yet goes out without the name.
TEST_F(TagSyncTest, ARemovalPushedAfterARenameTheServiceTookDespiteA500EndsAlikeHereAndThere) {
    auto withItem = [](const QString& name) {
        const QJsonArray ops{QJsonObject{{"insert", "a "}},
                             QJsonObject{{"insert", "#" + name}, {"attributes", QJsonObject{{"type", "tag"}}}}};
        return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
    };
    // As the rename left them while offline: the texts rewritten, the links
    // carrying the rename, the edits waiting. "late" was edited again during
    // the replay, so its edit is still to go when the removal comes.
    for (const char* uid : {"n", "late"}) {
        heldNote(uid, "a", {"old"}, {"new"});
        server->store().putNote(kUserId, {{"unique_id", uid}, {"content", withItem("old")}, {"type", 1},
                                          {"status", 1}, {"tags", QJsonArray{"old"}}, {"create_time", 1700000000},
                                          {"update_time", 1700000000}});
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", uid}},
                                                   {{"content", withItem("new")},
                                                    {"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                    {"noteStatus", int(BlockActiveType::edit)}}));
        ASSERT_TRUE(Utils::setTagTableList(uid, kUserId,
                                           {{{"name", "new"}, {"action", 1}}, {{"name", "old"}, {"action", 2}}}));
    }
    putTag("new", 4, UploadStatusType::uploadFail, "old");
    DevWsFault madeBut500;
    madeBut500.event = "update_tag";
    madeBut500.code = 500;
    server->ws().addFault(madeBut500);
    replay->syncTagOfflineData();
    settle();
    ASSERT_EQ(serverTags("n"), QStringList{"new"});
    ASSERT_EQ(tagRow("new").value("original_name").toString(), "old") << "still to send, as far as this device knows";
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "late"}},
                                               {{"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                {"noteStatus", int(BlockActiveType::edit)}}));
    ASSERT_TRUE(Utils::setTagTableList("late", kUserId, {{{"name", "new"}, {"action", 1}}}));

    TagDeleteSyncModel removal;
    removal.name = "old";
    removal.updateTime = 1700000200;
    ASSERT_TRUE(SyncOperate::instance().tagLinkBlockDelete(removal).has_value());
    OutboundTest::replay();

    for (const QJsonValue& v : server->store().notes(kUserId, 0, 0, 1 << 30)) {
        const QString uid = v.toObject().value("unique_id").toString();
        SCOPED_TRACE(uid.toStdString());
        const bool kept = uid == "n";
        EXPECT_EQ(serverTags(uid), kept ? QStringList{"new"} : QStringList());
        EXPECT_EQ(v.toObject().value("content").toString().contains("#new"), kept);
        EXPECT_EQ(noteRow(uid).value("content").toString().contains("#new"), kept);
        EXPECT_EQ(noteRow(uid).value("isUploadSuccess").toInt(), int(UploadStatusType::syncSuccess));
    }
    EXPECT_EQ(tagRow("new").value("original_name").toString(), "");
}

// A tag change goes once the user's pending note edits are in, and the texts
// it carries are written by the service as the notes' rewritten texts. Built
// when the change was made, the request carried a note's text as it was then,
// also when the other device's newer text of that note had come in while the
// edits were on their way: the older text won on the service, and then
// everywhere. The notes' texts are read when the request goes out.
TEST_F(TagSyncTest, ATagChangeCarriesItsNotesTextsAsTheyAreWhenItGoesOut) {
    for (const char* event : {"update_tag", "delete_tag"}) {
        SCOPED_TRACE(event);
        TearDown();
        SetUp();
        heldNote("carried", "old text", {"old"}, {"new"});
        heldNote("other", "other", {}, {});
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "other"}},
                                                   {{"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                    {"noteStatus", int(BlockActiveType::edit)}}));
        DevWsFault slow;
        slow.event = "update_block";
        slow.remaining = 1;
        slow.delayMs = 2000;
        server->ws().addFault(slow);
        TagList tag;
        tag.name = "new";
        tag.originalName = "old";
        tag.userId = kUserId;
        const QList<ContentBean> notes{ContentBean::fromJson(noteRow("carried"))};
        auto ignore = [](const TagList&, const SendResponseModel&) {};
        if (QLatin1String(event) == QLatin1String("update_tag")) sender->renameTagSend(tag, ignore, notes);
        else sender->deleteTagSend(tag, ignore, notes, true);
        ASSERT_TRUE(advanceUntil([&] { return frames({"update_block"}, "other") > 0; }, 1000));
        ContentItem newer;
        newer.insert = "newer text";
        ContentBean row = ContentBean::fromJson(noteRow("carried"));
        row.content = {newer};
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "carried"}},
                                                   {{"content", row.toDBJson().value("content")}}));
        settle();
        ASSERT_EQ(bodies(event).size(), 1);
        const QJsonArray carried = bodies(event).first().value("block_content").toArray();
        ASSERT_EQ(carried.size(), 1);
        const QByteArray sent = QJsonDocument(carried.first().toObject()).toJson();
        EXPECT_TRUE(sent.contains("newer text")) << sent.constData();
        EXPECT_FALSE(sent.contains("old text"));
    }
}

TEST_F(TagSyncTest, FailedRepliesLeaveTheChangePending) {
    putTag("new", 2, UploadStatusType::notUpload);
    putTag("pinned", 3, UploadStatusType::notUpload);
    putTag("renamed", 4, UploadStatusType::notUpload, "old");
    putTag("gone", 1, UploadStatusType::notUpload);
    for (const char* event : {"manager_tag", "update_tag", "delete_tag"})
        server->ws().addFault({event, -1, false, 0, 500, "refused", {}});
    replay->syncTagOfflineData();
    settle();
    EXPECT_EQ(tagRow("new").value("sendState").toInt(), 3);
    EXPECT_EQ(tagRow("new").value("action").toInt(), 2);
    for (const char* name : {"pinned", "renamed", "gone"}) EXPECT_EQ(tagRow(name).value("sendState").toInt(), 0) << name;
    EXPECT_EQ(tagRow("renamed").value("original_name").toString(), "old");

    // Not connected: the callback runs at once with -1.
    server->ws().clearFaults();
    SocketManagerUtil closedChannel;
    TagSendSync offline(closedChannel);
    std::optional<int> code;
    TagList tag = TagList::fromJson(tagRow("new"));
    offline.addTagSend(tag, [&](const TagList& t, const SendResponseModel& r) {
        EXPECT_EQ(t.name, "new");
        code = r.code;
    });
    EXPECT_EQ(code, -1);
}

}  // namespace
