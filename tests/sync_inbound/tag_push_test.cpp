#include "sync_fixture.h"

#include "db/db_tables.h"
#include "offline/note_sync_state.h"
#include "offline/offline_edit.h"
#include "sync_manager/content_data_utils.h"
#include "sync_manager/sync_operate.h"
#include "sync_manager/utils_sync.h"

#include <QJsonDocument>

namespace {

using test::SyncTest;

QString text(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

class TagPushTest : public SyncTest {
public:
    TagRenameSyncModel rename(const QString& from, const QString& to, QList<SyncTagAndContent> blocks = {}) {
        TagRenameSyncModel m;
        m.oldName = from;
        m.newName = to;
        m.blockContent = blocks;
        m.updateTime = pushTime;
        return m;
    }
    TagDeleteSyncModel remove(const QString& name, qint64 onlyDelete) {
        TagDeleteSyncModel m;
        m.name = name;
        m.isOnlyDelete = onlyDelete;
        m.updateTime = pushTime;
        return m;
    }
    // Starts again from an empty store holding note "a" with tag "t" in the
    // given upload state, for tables of cases within one test.
    void restartWithTaggedNote(const QString& upload, int noteStatus) {
        TearDown();
        SetUp();
        insertTag("t");
        insertNote("a", {{"content", text(tagContent("a ", "t"))}, {"isUploadSuccess", upload},
                         {"noteStatus", noteStatus}});
        link("a", "t");
    }
    // The service's newer form of note "a": stored as a pull stores it, with
    // `pulledTags` its whole set, or else pushed as another device's edit
    // carrying `pushedLinks` (none: no link changes).
    void newerFormOfA(bool pulled, const QJsonArray& content, const QJsonArray& pulledTags,
                      const QJsonArray& pushedLinks) {
        if (pulled) {
            ASSERT_TRUE(ContentDataUtils::saveBDNoteList(
                            {QJsonObject{{"unique_id", "a"}, {"content", text(content)}, {"tags", pulledTags},
                                         {"create_time", "1690000000"}, {"update_time", QString::number(pushTime)},
                                         {"type", "1"}}})
                            .committed);
            return;
        }
        QJsonObject form{{"unique_id", "a"}, {"type", 1}, {"content", content}};
        if (!pushedLinks.isEmpty()) form.insert("block_tags", pushedLinks);
        push("sync_update_block", form);
    }
    SyncOperate& operate = SyncOperate::instance();
};

// A note's upload columns as the store keeps them.
struct UploadCase {
    const char* name;
    QString upload;
    int noteStatus;
};

TEST_F(TagPushTest, RenameOfAnUnknownTagCreatesItInStep) {
    EXPECT_EQ(operate.tagRenameSync(rename("gone", "fresh")), SocketDataType::tag);
    EXPECT_EQ(count("TABLE_TAG_LIST", "name = 'fresh' AND action = 4 AND sendState = 5 AND userId = 'u1'"), 1);
}

TEST_F(TagPushTest, RenameRewritesEveryLinkedNote) {
    insertTag("old");
    for (const QString id : {"a", "b"}) {
        insertNote(id, {{"content", text(tagContent("x ", "old"))}});
        link(id, "old");
    }
    EXPECT_EQ(operate.tagRenameSync(rename("old", "new")), SocketDataType::noteAndTag);
    for (const QString id : {"a", "b"}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(noteRow(id).value("searchStr").toString(), "x #new");
        // In step, it keeps its time (see below).
        EXPECT_EQ(noteRow(id).value("update_time").toLongLong(), 1690000000);
        EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = ? AND name = 'new'", {id}), 1);
    }
    EXPECT_EQ(count("TABLE_BLOCK_TAG", "name = 'old'"), 0);
    EXPECT_EQ(count("TABLE_TAG_LIST", "name = 'new' AND original_name = ''"), 1);
}

TEST_F(TagPushTest, RenameWithoutLocalLinksTakesThePushedContents) {
    insertTag("old");
    insertNote("a");
    SyncTagAndContent block;
    block.uniqueId = "a";
    block.content = {ContentItem{"y "}, ContentItem{"#new", Attributes::ofType(ElementType::tag)}};
    EXPECT_EQ(operate.tagRenameSync(rename("old", "new", {block})), SocketDataType::noteAndTag);
    EXPECT_EQ(noteRow("a").value("searchStr").toString(), "y #new");
    EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'a' AND name = 'new'"), 1);
}

// The other device's rename lists a note whose edit of ours took the tag out
// (on its way, or waiting to go): no link here carries the old name, and the
// listed text is the other device's older form of the note. Written over the
// row, it replaced the user's edit here, and the edit's answer found the row
// saved again and left it sending, unlike the service, which took the edit.
TEST_F(TagPushTest, ARenameListingANoteWithAnEditOfOursLeavesTheEdit) {
    const struct {
        const char* name;
        int upload;
    } cases[] = {{"on its way", 1}, {"waiting", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("old");
        insertNote("a", {{"content", text(textContent("our words"))}, {"isUploadSuccess", c.upload}, {"noteStatus", 2}});
        SyncTagAndContent block;
        block.uniqueId = "a";
        block.content = {ContentItem{"their words "}, ContentItem{"#new", Attributes::ofType(ElementType::tag)}};
        ASSERT_TRUE(operate.tagRenameSync(rename("old", "new", {block})).has_value());
        EXPECT_EQ(noteRow("a").value("content").toString(), text(textContent("our words")));
        EXPECT_EQ(noteRow("a").value("isUploadSuccess").toInt(), c.upload);
        EXPECT_EQ(noteRow("a").value("noteStatus").toInt(), 2);
        EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'a'"), 0);
    }
}

// The other device's rename or removal, pushed over a note in step here
// whose newer form on the service (one this device missed: its push was
// lost) no longer carries the tag. The service's change did not reach that
// form, which keeps its time; stamped with the push time here, the older
// text outranked it at the next pull and stayed on this device for good.
TEST_F(TagPushTest, ATagPushOverANoteInStepLeavesTheServicesNewerFormToThePull) {
    const struct {
        const char* name;
        bool rename;
        qint64 onlyDelete;
    } cases[] = {{"rename", true, 0}, {"removal", false, 1}, {"deletion with notes", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("old");
        insertNote("a", {{"content", text(tagContent("x ", "old"))}});
        link("a", "old");
        // A note with a change of its own to send takes the push time: the
        // service's copy, stamped by the tag change, must not drop that change.
        insertNote("b", {{"content", text(tagContent("y ", "old"))}, {"isUploadSuccess", "3"}, {"noteStatus", 2}});
        link("b", "old");
        if (c.rename)
            ASSERT_TRUE(operate.tagRenameSync(rename("old", "new")).has_value());
        else
            ASSERT_TRUE(operate.tagLinkBlockDelete(remove("old", c.onlyDelete)).has_value());
        ASSERT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(noteRow("a"))));
        // The service's form, edited before the tag change and without the tag.
        ASSERT_TRUE(ContentDataUtils::saveBDNoteList(
                        {QJsonObject{{"unique_id", "a"}, {"content", text(textContent("later words"))},
                                     {"tags", QJsonArray{}}, {"status", 1}, {"create_time", "1690000000"},
                                     {"update_time", QString::number(pushTime - 50)}, {"type", "1"}}})
                        .committed);
        EXPECT_EQ(noteRow("a").value("searchStr").toString().toStdString(), "later words");
        EXPECT_EQ(noteRow("a").value("status").toLongLong(), 1);
        EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'a'"), 0);
        EXPECT_EQ(noteRow("b").value("update_time").toLongLong(), pushTime);
    }
}

TEST_F(TagPushTest, ManagerPushFindsALocallyRenamedTagByItsOriginalName) {
    insertTag("renamed", {{"original_name", "orig"}, {"action", 4}, {"sendState", 0}});
    TagManagerSyncModel m;
    m.name = "orig";
    m.isPinned = 1;
    m.createTime = 1;
    m.updateTime = pushTime;
    operate.tagManagerSync(m);
    EXPECT_EQ(count("TABLE_TAG_LIST", "name = 'renamed' AND is_pinned = 1 AND sendState = 5 AND action = 0"), 1);
    EXPECT_EQ(count("TABLE_TAG_LIST"), 1);
}

TEST_F(TagPushTest, ManagerPushForANewNameCreatesAPinnedTag) {
    TagManagerSyncModel m;
    m.name = "pinned";
    m.isPinned = 1;
    m.createTime = 1;
    operate.tagManagerSync(m);
    EXPECT_EQ(count("TABLE_TAG_LIST", "name = 'pinned' AND is_pinned = 1 AND action = 2"), 1);
}

TEST_F(TagPushTest, DeleteTakesTheTagOutOfItsNotesAndOnlyTheFullDeleteBinsThem) {
    for (qint64 onlyDelete : {1, 0}) {
        SCOPED_TRACE(onlyDelete);
        TearDown();
        SetUp();
        insertTag("t");
        insertNote("a", {{"content", text(tagContent("a ", "t"))}});
        link("a", "t");
        EXPECT_EQ(operate.tagLinkBlockDelete(remove("t", onlyDelete)), SocketDataType::noteAndTag);
        EXPECT_EQ(noteRow("a").value("searchStr").toString(), "a");
        EXPECT_EQ(noteRow("a").value("status").toLongLong(), onlyDelete == 1 ? 1 : 2);
        EXPECT_EQ(noteRow("a").value("update_time").toLongLong(), 1690000000) << "in step, it keeps its time";
        EXPECT_EQ(count("TABLE_TAG_LIST"), 0);
    }
}

TEST_F(TagPushTest, DeleteNeverMarksANoteTheServerHasNotAcceptedAsInStep) {
    // (A note being sent is the case below.)
    const UploadCase cases[] = {{"written offline", "0", 1}, {"upload failed", "3", 0}, {"edit pending", "2", 2}};
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        restartWithTaggedNote(c.upload, c.noteStatus);
        ASSERT_TRUE(operate.tagLinkBlockDelete(remove("t", 1)).has_value());
        EXPECT_EQ(noteRow("a").value("isUploadSuccess").toString(), c.upload);
        EXPECT_EQ(noteRow("a").value("noteStatus").toLongLong(), c.noteStatus);
    }
}

// The push of another device's rename or removal comes in while a send of
// ours carrying the note's old text is on its way: the service took the tag
// change first and our send after it, so the text rewritten here must go out
// again once that send is answered.
TEST_F(TagPushTest, ATagPushOverANoteBeingSentLeavesTheRewrittenTextToGoOutAgain) {
    struct Case {
        const char* name;
        bool rename;
        int noteStatus;  // with isUploadSuccess "1", uploading: 1 its first upload, 2 an edit
    };
    const Case cases[] = {{"rename over an upload", true, 1},
                          {"rename over an edit", true, 2},
                          {"removal over an upload", false, 1},
                          {"removal over an edit", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartWithTaggedNote("1", c.noteStatus);
        if (c.rename) { ASSERT_TRUE(operate.tagRenameSync(rename("t", "u")).has_value()); }
        else ASSERT_TRUE(operate.tagLinkBlockDelete(remove("t", 1)).has_value());
        const ContentBean note = ContentBean::fromJson(noteRow("a"));
        EXPECT_FALSE(NoteSyncState::isSending(note)) << "the send on its way lacks the rewritten text";
        const auto answered = NoteSyncState::next(NoteSyncState::columnsOf(note), NoteSyncState::Event::accepted);
        EXPECT_EQ(NoteSyncState::phaseOf(answered), NoteSyncState::Phase::waitingEdit);
    }
}

// The same push while the edit on its way changes the tag's link: the
// service applies that edit after the rename or removal. An edit adding the
// tag puts the old name back on the note (beside the new one of a rename), so
// the note's links keep the old name as removed for the next send. An edit
// taking the tag out (its text no longer holds it) takes out the old name,
// which the rename took away already: the next send takes out the new one. A
// change that is not on its way (the edit only waits) is renamed or dropped
// with the tag, and a link in step stays as the push leaves it. Either way the
// note goes out again, but for a removal over an edit taking the tag out: the
// note no longer carries the tag, the removal leaves it as it is, and the
// send on its way lands after the removal as the note is here.
TEST_F(TagPushTest, ATagPushOverAnEditChangingTheTagLeavesTheNextSendToSetItRight) {
    struct Case {
        const char* name;
        bool rename;
        QString upload;  // "1": the edit is on its way; "3": it waits
        int action;      // the link's change of "t" (the text holds "#t" unless it is 2)
        const char* links;  // the note's links afterwards, name:action
        bool again = true;  // the note goes out again once the send is answered
    };
    const Case cases[] = {{"rename over an edit adding it", true, "1", 1, "t:2 u:1"},
                          {"removal over an edit adding it", false, "1", 1, "t:2"},
                          {"rename over an edit taking it out", true, "1", 2, "u:2"},
                          {"removal over an edit taking it out", false, "1", 2, "", false},
                          {"rename over a waiting edit adding it", true, "3", 1, "u:1"},
                          {"removal over a waiting edit adding it", false, "3", 1, ""},
                          {"rename over an edit with the link in step", true, "1", 0, "u:0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("t");
        const QJsonArray content = c.action == 2 ? textContent("a") : tagContent("a ", "t");
        insertNote("a", {{"content", text(content)}, {"isUploadSuccess", c.upload}, {"noteStatus", 2}});
        insertRow(DbTables::blockTag,
                  {{"unique_id", "a"}, {"name", "t"}, {"userId", "u1"}, {"action", c.action}, {"status", "0"}});
        if (c.rename) { ASSERT_TRUE(operate.tagRenameSync(rename("t", "u")).has_value()); }
        else ASSERT_TRUE(operate.tagLinkBlockDelete(remove("t", 1)).has_value());
        EXPECT_EQ(linksOf("a"), QString::fromLatin1(c.links));
        // Sent again when the push changed the row: the send on its way went
        // out before (an answer to it must not leave the row sending).
        const ContentBean note = ContentBean::fromJson(noteRow("a"));
        EXPECT_EQ(NoteSyncState::awaitsEdit(note), c.again);
        if (!c.again) { EXPECT_EQ(NoteSyncState::phaseOf(note), NoteSyncState::Phase::sendingEdit); }
    }
}

// The other device's edit took out a tag this device renamed and has not sent
// yet (the service still calls it by its old name): the note carries it here
// by the new name, which goes with the pushed removal; the rename, replayed
// later, would otherwise put it back beside the other device's tags. What is
// left of the new name only takes it off the service's note (see below).
TEST_F(TagPushTest, APushedRemovalOfATagRenamedHereTakesOutItsNewName) {
    struct Case {
        const char* name;
        const char* originalName;  // of the renamed tag's row
        int oldLink;               // the note's link of the old name: -1 none, else its action
        const char* links;
    };
    const Case cases[] = {{"rename not yet sent", "old", -1, "new:2 other:0"},
                          {"rename carried in the note's links", "old", 2, "new:2 other:0"},
                          {"rename taken", "", -1, "new:0 other:0"},
                          {"old name on the note again", "old", 1, "new:0 other:0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("new", {{"original_name", c.originalName}, {"action", 4}, {"sendState", 3}});
        insertNote("a", {{"content", text(tagContent("a ", "new"))}, {"isUploadSuccess", "3"}, {"noteStatus", 2}});
        link("a", "new");
        if (c.oldLink >= 0) {
            insertTag("old");
            insertRow(DbTables::blockTag,
                      {{"unique_id", "a"}, {"name", "old"}, {"userId", "u1"}, {"action", c.oldLink}, {"status", "0"}});
        }
        push("sync_update_content",
             QJsonObject{{"unique_id", "a"},
                         {"content", text(tagContent("b ", "other"))},
                         {"block_tags", QJsonArray{QJsonObject{{"name", "old"}, {"action", 2}},
                                                   QJsonObject{{"name", "other"}, {"action", 1}}}}});
        EXPECT_EQ(linksOf("a"), QString::fromLatin1(c.links));
    }
}

// The same pushed removal when our rename of "old" to "new" may have reached
// the service although no answer said so (answered 500 after the change, a
// reply lost): the service then held "new" on the note, and the other
// device's edit, made before it knew of the rename, took out "old", which the
// service no longer had there. Taken off here alone, "new" stayed on the
// service's note and came back to both devices with the next pull, a tag
// neither user last saw there. The note's links carry "new" as removed, and
// the note goes out as an edit that takes it off the service too (where the
// service never had it, that removal changes nothing). The note may hold the
// rename as a waiting edit, in step (the service's renamed form was pulled
// since: the pull after a tag change's answer), or on its way.
TEST_F(TagPushTest, APushedRemovalOfATagRenamedHereTakesItsNewNameOffTheServiceToo) {
    struct Case {
        const char* name;
        const char* push;
        QString upload;
        int noteStatus;
        bool carried;  // the note's links carry the rename (new added, old removed)
    };
    const Case cases[] = {
        {"the edit carrying the rename waits, pushed whole", "sync_update_block", "3", 2, true},
        {"the edit carrying the rename waits, pushed text", "sync_update_content", "3", 2, true},
        {"in step with the new name, pushed whole", "sync_update_block", "5", 0, false},
        {"in step with the new name, pushed text", "sync_update_content", "5", 0, false},
        {"the edit carrying the rename on its way", "sync_update_block", "1", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("new", {{"original_name", "old"}, {"action", 4}, {"sendState", 3}});
        insertTag("kept");
        insertNote("a", {{"content", text(tagContent("a ", "new"))},
                         {"isUploadSuccess", c.upload},
                         {"noteStatus", c.noteStatus}});
        insertRow(DbTables::blockTag, {{"unique_id", "a"}, {"name", "new"}, {"userId", "u1"},
                                       {"action", c.carried ? 1 : 0}, {"status", "0"}});
        if (c.carried)
            insertRow(DbTables::blockTag,
                      {{"unique_id", "a"}, {"name", "old"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
        link("a", "kept");
        const QJsonArray theirs = tagContent("b ", "kept");
        const QJsonArray removal{QJsonObject{{"name", "old"}, {"action", 2}}};
        if (QLatin1String(c.push) == QLatin1String("sync_update_block"))
            push(c.push, QJsonObject{{"unique_id", "a"}, {"type", 1}, {"status", 2}, {"content", theirs},
                                     {"block_tags", removal}});
        else
            push(c.push, QJsonObject{{"unique_id", "a"}, {"content", text(theirs)}, {"block_tags", removal}});

        const db::Row note = noteRow("a");
        EXPECT_TRUE(note.value("content").toString().contains("b ")) << "the other device's text";
        EXPECT_FALSE(note.value("content").toString().contains("#new"));
        EXPECT_EQ(linksOf("a").toStdString(), "kept:0 new:2");
        EXPECT_TRUE(NoteSyncState::awaitsEdit(ContentBean::fromJson(note))) << "goes out as an edit";
        // What that edit carries for the tags.
        EXPECT_EQ(OfflineEdit::pendingTagChanges("a").size(), 1);
        const QJsonObject change = OfflineEdit::pendingTagChanges("a").at(0).toObject();
        EXPECT_EQ(change.value("name").toString(), "new");
        EXPECT_EQ(change.value("action").toInt(), 2);
    }
}

// The other device deletes a tag with its notes that this device renamed and
// has not sent. A note whose link of the new name only waits to take it off
// the service (the other device's edit took the tag off before, see above,
// or did so while a send of ours carrying the name was on its way) no
// longer carries the tag, and no edit of that device bins it: the deletion
// leaves it live here (binned, its next edit put it in the recycle bin on the
// service too). Its link stays: the deletion names the old name, which does
// not reach the new one on the service. A note in step with the new name
// keeps it, as below.
TEST_F(TagPushTest, APushedDeletionOfATagRenamedHereLeavesANoteWhoseNewNameOnlyWaitsToGo) {
    struct Case {
        const char* name;
        bool heldElsewhere;  // another note is in step with the new name
        bool byTheirEdit;    // the link left so by the other device's edit pushed first, else stored so
    };
    const Case cases[] = {{"no other note", false, false},
                          {"another note in step with the new name", true, false},
                          {"the other device's edit pushed first", false, true},
                          {"the same, another note in step with the new name", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("new", {{"original_name", "old"}, {"action", 4}, {"sendState", 3}});
        if (c.byTheirEdit) {
            insertNote("a", {{"content", text(tagContent("a ", "new"))}, {"isUploadSuccess", "3"}, {"noteStatus", 2}});
            insertRow(DbTables::blockTag,
                      {{"unique_id", "a"}, {"name", "new"}, {"userId", "u1"}, {"action", 1}, {"status", "0"}});
            insertRow(DbTables::blockTag,
                      {{"unique_id", "a"}, {"name", "old"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
            push("sync_update_content",
                 QJsonObject{{"unique_id", "a"},
                             {"content", text(textContent("b "))},
                             {"block_tags", QJsonArray{QJsonObject{{"name", "old"}, {"action", 2}}}}});
        } else {
            insertNote("a", {{"content", text(textContent("b "))}, {"isUploadSuccess", "3"}, {"noteStatus", 2}});
            insertRow(DbTables::blockTag,
                      {{"unique_id", "a"}, {"name", "new"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
        }
        if (c.heldElsewhere) {
            insertNote("held", {{"content", text(tagContent("h ", "new"))}});
            link("held", "new");
        }
        push("sync_delete_tag", QJsonObject{{"name", "old"}, {"is_only_delete", 0}});

        const db::Row note = noteRow("a");
        EXPECT_EQ(note.value("status").toInt(), 1) << "no user deleted it";
        EXPECT_TRUE(NoteSyncState::awaitsEdit(ContentBean::fromJson(note)));
        EXPECT_EQ(linksOf("a").toStdString(), "new:2");
        if (c.heldElsewhere) {
            EXPECT_EQ(count(DbTables::blockTag, "unique_id = 'held' AND name = 'new' AND action = 0"), 1);
            EXPECT_EQ(noteRow("held").value("status").toInt(), 1);
        }
    }
}

// The other device removed a tag this device renamed and has not sent yet:
// the service calls it by its old name, so the push names a tag this device
// no longer has. The removal takes the renamed tag (its row, its links and
// its items in the notes' text); left alone, the tag stayed here by its new
// name and the rename, sent later, gave it back to the service's notes.
TEST_F(TagPushTest, APushedDeletionOfATagRenamedHereTakesTheRenamedTag) {
    struct Case {
        const char* name;
        bool onlyTag;
        int status;  // of the note afterwards
    };
    for (const Case& c : {Case{"removal of the tag only", true, 1}, Case{"deletion with its notes", false, 2}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("new", {{"original_name", "old"}, {"action", 4}, {"sendState", 3}});
        insertNote("a", {{"content", text(tagContent("a ", "new"))}, {"isUploadSuccess", "3"}, {"noteStatus", 2}});
        link("a", "new");
        push("sync_delete_tag", QJsonObject{{"name", "old"}, {"is_only_delete", c.onlyTag ? 1 : 0}});
        EXPECT_EQ(count(DbTables::tagList, "name = 'new'"), 0) << "the renamed tag went";
        // No note carries it; a link left only takes it out (see below).
        EXPECT_EQ(count(DbTables::blockTag, "name = 'new' AND IFNULL(action, 0) <> 2"), 0);
        const db::Row note = noteRow("a");
        EXPECT_FALSE(note.value("content").toString().contains("#new"));
        EXPECT_EQ(note.value("status").toInt(), c.status);
    }
}

// The same removal when our rename may have reached the service after all:
// its request went out and no answer said it was taken (answered 500 after
// the change, reply lost, cut off by a quit), and the notes' own edits with
// the new name may have been taken too. The service then renamed the tag
// before the other device's removal came, which named a tag it no longer had.
// A note in step holds the new name there, untouched by the removal: it keeps
// it here too (taken out, this device alone lost the name and its text item).
// A note whose edit carrying the rename waits or is on its way may hold
// either name there: it loses the tag, and its edit takes the new name out.
TEST_F(TagPushTest, APushedDeletionOfATagRenamedHereLeavesTheNotesTheServiceHoldsWithTheNewName) {
    struct Case {
        const char* name;
        QString upload;
        int noteStatus;
        bool carried;  // the note's links carry the rename (new added, old removed)
        bool onlyTag;
        const char* links;  // afterwards, name:action
        bool kept;          // the note keeps the tag
    };
    const Case cases[] = {{"the note's edit with the new name was taken", "5", 0, false, true, "new:0", true},
                          {"the same, the tag deleted with its notes", "5", 0, false, false, "new:0", true},
                          {"the note's edit carrying the rename waits", "3", 2, true, true, "new:2 old:2", false},
                          {"the note's edit carrying the rename is on its way", "1", 2, true, true, "new:2 old:2",
                           false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("new", {{"original_name", "old"}, {"action", 4}, {"sendState", 3}});
        insertNote("a", {{"content", text(tagContent("a ", "new"))}, {"isUploadSuccess", c.upload},
                         {"noteStatus", c.noteStatus}});
        insertRow(DbTables::blockTag, {{"unique_id", "a"}, {"name", "new"}, {"userId", "u1"},
                                       {"action", c.carried ? 1 : 0}, {"status", "0"}});
        if (c.carried)
            insertRow(DbTables::blockTag,
                      {{"unique_id", "a"}, {"name", "old"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
        push("sync_delete_tag", QJsonObject{{"name", "old"}, {"is_only_delete", c.onlyTag ? 1 : 0}});
        EXPECT_EQ(linksOf("a").toStdString(), c.links);
        const db::Row note = noteRow("a");
        EXPECT_EQ(note.value("content").toString().contains("#new"), c.kept);
        EXPECT_EQ(note.value("status").toInt(), c.onlyTag || c.kept ? 1 : 2);
        const ContentBean bean = ContentBean::fromJson(note);
        if (c.kept) { EXPECT_TRUE(NoteSyncState::isInStep(bean)); }
        else EXPECT_TRUE(NoteSyncState::awaitsEdit(bean)) << "goes out as an edit";
        // Kept, the tag is no longer a rename to send, but a tag to create.
        EXPECT_EQ(count(DbTables::tagList, "name = 'new' AND action = 2 AND IFNULL(original_name, '') = ''"),
                  c.kept ? 1 : 0);
        EXPECT_EQ(count(DbTables::tagList), c.kept ? 1 : 0);
    }
}

// The same deletion, when some notes of the renamed tag are in step with it:
// their edit carrying the new name was accepted (or their form came from the
// service with it), so the service holds the new name on them and its
// deletion of the old one never reached them. They keep the tag, which stays
// as a tag of its own, no longer a rename, to be created on the service;
// taken off here, the service kept it on those notes and both devices did
// not (seed 1017: "r800" left on the service, "r952" after a later rename).
// A note still carrying the rename to the service loses it, as above.
TEST_F(TagPushTest, APushedDeletionOfATagRenamedHereKeepsItOnNotesTheServiceHoldsWithIt) {
    insertTag("new", {{"original_name", "old"}, {"action", 4}, {"sendState", 3}});
    insertNote("held", {{"content", text(tagContent("a ", "new"))}, {"isUploadSuccess", "5"}, {"noteStatus", 0}});
    link("held", "new");
    insertNote("carrying", {{"content", text(tagContent("b ", "new"))}, {"isUploadSuccess", "3"}, {"noteStatus", 2}});
    insertRow(DbTables::blockTag,
              {{"unique_id", "carrying"}, {"name", "new"}, {"userId", "u1"}, {"action", 1}, {"status", "0"}});
    insertRow(DbTables::blockTag,
              {{"unique_id", "carrying"}, {"name", "old"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
    push("sync_delete_tag", QJsonObject{{"name", "old"}, {"is_only_delete", 1}});

    EXPECT_EQ(count(DbTables::blockTag, "unique_id = 'held' AND name = 'new' AND action = 0"), 1);
    EXPECT_TRUE(noteRow("held").value("content").toString().contains("#new"));
    EXPECT_EQ(noteRow("held").value("isUploadSuccess").toInt(), 5) << "still in step";
    // Only a link that takes the name off the service's copy is left.
    EXPECT_EQ(count(DbTables::blockTag, "unique_id = 'carrying' AND name = 'new' AND IFNULL(action, 0) <> 2"), 0);
    EXPECT_FALSE(noteRow("carrying").value("content").toString().contains("#new"));
    EXPECT_EQ(count(DbTables::tagList, "name = 'new' AND IFNULL(original_name, '') = '' AND action = 2 AND "
                                       "sendState IN (0, 3)"),
              1)
        << "a tag of its own, to be sent";
}

// The other device's newer form of a note, made before it knew of our rename
// of "old" to "new" (still to send), comes over the note whose links carry
// the rename. The form was written whole over the row: a send on its way had
// its links turned round, and the next send put "old" back and took "new" off
// that note while the rename held everywhere else; a waiting edit had its
// links dropped, so the note kept "old" on all three copies. The rename is a
// change of the tag and reaches the other device's form too: the form's
// "#old" becomes "#new", the links keep carrying the rename, and the note
// goes out as an edit.
TEST_F(TagPushTest, ANewerFormOverANoteCarryingARenameOfOursKeepsTheRename) {
    struct Case {
        const char* name;
        bool pulled;     // else pushed ("sync_update_block")
        QString upload;  // "1": the edit carrying the rename is on its way; "3": it waits
        bool untagged;   // the form took the tag off the note
        const char* links;
    };
    const Case cases[] = {{"pushed over the edit on its way", false, "1", false, "new:1 old:2"},
                          {"pushed over the waiting edit", false, "3", false, "new:1 old:2"},
                          {"pulled over the edit on its way", true, "1", false, "new:1 old:2"},
                          {"pulled over the waiting edit", true, "3", false, "new:1 old:2"},
                          // The edit on its way puts the new name on the service's note after the
                          // form: the next send takes it off again. A pushed removal of the old
                          // name leaves the waiting edit so too: our rename may have reached the
                          // service (see APushedRemovalOfATagRenamedHereTakesItsNewNameOffTheServiceToo);
                          // a pulled form is the service's whole set of tags.
                          {"pushed untagged over the edit on its way", false, "1", true, "new:2"},
                          {"pushed untagged over the waiting edit", false, "3", true, "new:2"},
                          {"pulled untagged over the edit on its way", true, "1", true, "new:2"},
                          {"pulled untagged over the waiting edit", true, "3", true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("new", {{"original_name", "old"}, {"action", 4}, {"sendState", 3}});
        insertNote("a", {{"content", text(tagContent("a ", "new"))}, {"isUploadSuccess", c.upload}, {"noteStatus", 2}});
        insertRow(DbTables::blockTag, {{"unique_id", "a"}, {"name", "new"}, {"userId", "u1"}, {"action", 1}, {"status", "0"}});
        insertRow(DbTables::blockTag, {{"unique_id", "a"}, {"name", "old"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
        const QJsonArray theirs = c.untagged ? textContent("b ") : tagContent("b ", "old");
        ASSERT_NO_FATAL_FAILURE(newerFormOfA(
            c.pulled, theirs, c.untagged ? QJsonArray{} : QJsonArray{"old"},
            c.untagged ? QJsonArray{QJsonObject{{"name", "old"}, {"action", 2}}} : QJsonArray{}));
        const db::Row note = noteRow("a");
        EXPECT_TRUE(note.value("content").toString().contains("b ")) << "the newer form's text";
        EXPECT_EQ(note.value("content").toString().contains("#new"), !c.untagged);
        EXPECT_FALSE(note.value("content").toString().contains("#old"));
        EXPECT_EQ(linksOf("a").toStdString(), c.links);
        if (!c.untagged) {
            EXPECT_TRUE(NoteSyncState::awaitsEdit(ContentBean::fromJson(note))) << "goes out as an edit";
        }
    }
}

// A removal is a change of the tag too. The other device's form of a note
// whose links carry a removal of ours still to send (its tag row waits to go
// as "delete_tag") was made before it knew of the removal: it still holds the
// "#name" item, and maybe the tag. Written as it came, the removal was dropped
// from the note (a waiting edit's links replaced, those of a send on its way
// turned round into adding the tag again). Seed 1015, traced twice: the
// other device's rename of the tag, sent as its notes' edits, pushed over a
// note whose removal was on its way here, and the next send put the old name
// back beside the new one ("t4" beside "r725"); and a pulled form whose
// "#r908" item stayed, so that the replayed "delete_tag" found no note of the
// name to carry and the service kept the item in the text. The form is moved
// on by the removal, the link keeps it, and the note goes out as an edit.
TEST_F(TagPushTest, ANewerFormOverANoteCarryingARemovalOfOursKeepsTheRemoval) {
    struct Case {
        const char* name;
        bool pulled;     // else pushed ("sync_update_block")
        QString upload;  // "1": a send carrying the removal is on its way; "3": it waits
        bool tagged;     // the form holds the tag too, not only its item
    };
    const Case cases[] = {{"pushed over the send on its way", false, "1", true},
                          {"pushed over the waiting edit", false, "3", true},
                          {"pulled over the send on its way", true, "1", true},
                          {"pulled over the waiting edit", true, "3", true},
                          {"pushed, the item only, over the send on its way", false, "1", false},
                          {"pulled, the item only, over the waiting edit", true, "3", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("gone", {{"is_deleted", 1}, {"action", 1}, {"sendState", 3}});
        insertNote("a", {{"content", text(textContent("a "))}, {"isUploadSuccess", c.upload}, {"noteStatus", 2}});
        insertRow(DbTables::blockTag,
                  {{"unique_id", "a"}, {"name", "gone"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
        const QJsonArray theirs = tagContent("b ", "gone");
        // Pushed, it is the other device's edit that gave the note the tag.
        ASSERT_NO_FATAL_FAILURE(newerFormOfA(
            c.pulled, theirs, c.tagged ? QJsonArray{"gone"} : QJsonArray{},
            c.tagged ? QJsonArray{QJsonObject{{"name", "gone"}, {"action", 1}}} : QJsonArray{}));
        const db::Row note = noteRow("a");
        EXPECT_TRUE(note.value("content").toString().contains("b ")) << "the newer form's text";
        EXPECT_FALSE(note.value("content").toString().contains("#gone"));
        EXPECT_EQ(linksOf("a").toStdString(), "gone:2");
        EXPECT_TRUE(NoteSyncState::awaitsEdit(ContentBean::fromJson(note))) << "goes out as an edit";
    }
}

// A pushed rename of a tag whose row holds a rename of ours still to send
// (here left by a crossing rename: the service may still call the tag
// "r618") keeps that rename, under the new name; cleared, the service's
// notes kept "r618" while this device had "r997" (seed 1009). A rename back
// to the name the service holds settles it.
TEST_F(TagPushTest, APushedRenameOfATagWithARenameOfOursToSendKeepsIt) {
    struct Case {
        const char* to;
        const char* tag;  // name, original name, action and send state afterwards
    };
    for (const Case& c : {Case{"r997", "r997 <r618 4 3"}, Case{"r618", "r618 < 0 5"}}) {
        SCOPED_TRACE(c.to);
        TearDown();
        SetUp();
        insertTag("r682", {{"original_name", "r618"}, {"action", 4}, {"sendState", 3}});
        insertNote("a", {{"content", text(tagContent("a ", "r682"))}});
        link("a", "r682");
        ASSERT_TRUE(operate.tagRenameSync(rename("r682", c.to)));
        QStringList tags;
        for (const db::Row& r : rows("SELECT name, original_name, action, sendState FROM TABLE_TAG_LIST"))
            tags << r.value("name").toString() + " <" + r.value("original_name").toString() + " " +
                        r.value("action").toString() + " " + r.value("sendState").toString();
        EXPECT_EQ(tags.join(" | "), QString::fromLatin1(c.tag));
        EXPECT_EQ(count(DbTables::blockTag, "unique_id = 'a' AND name = ?", {QString::fromLatin1(c.to)}), 1);
    }
}

// The other device sends the edits of the notes its rename rewrote before the
// rename itself, and their pushes bring the new name here as a tag of its
// own. The rename then met the name's uniqueness and was rolled back whole:
// this device kept the old name on its notes, and a later removal or rename
// of either name missed them (seed 1016: notes deleted with "r212" on the
// service and on the other device, kept here under "t5").
TEST_F(TagPushTest, APushedRenameOntoANameAlreadyHereMergesTheTwoTags) {
    struct Case {
        const char* name;
        int takenSendState;  // of the row the pushed edits made; 0 a change of ours to send
        const char* tag;     // the rows afterwards: name, action, send state
    };
    const Case cases[] = {{"made by the pushed edits", 5, "new 0 2"}, {"a new tag of ours to send", 0, "new 2 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertTag("old");
        insertTag("new", {{"action", c.takenSendState == 0 ? 2 : 0}, {"sendState", c.takenSendState}});
        insertNote("a", {{"content", text(tagContent("a ", "old"))}});
        link("a", "old");
        insertNote("b", {{"content", text(tagContent("b ", "new"))}});
        link("b", "old");
        link("b", "new");
        ASSERT_EQ(operate.tagRenameSync(rename("old", "new")), SocketDataType::noteAndTag);
        QStringList tags;
        for (const db::Row& r : rows("SELECT name, action, sendState FROM TABLE_TAG_LIST"))
            tags << r.value("name").toString() + " " + r.value("action").toString() + " " +
                        r.value("sendState").toString();
        EXPECT_EQ(tags.join(" | "), QString::fromLatin1(c.tag));
        QStringList links;
        for (const db::Row& r : rows("SELECT unique_id, name FROM TABLE_BLOCK_TAG ORDER BY unique_id"))
            links << r.value("unique_id").toString() + ":" + r.value("name").toString();
        EXPECT_EQ(links.join(' '), "a:new b:new");
        EXPECT_TRUE(noteRow("a").value("content").toString().contains("#new"));
    }
}

// Two renames of one tag crossed: the other device renamed "old" while this
// device's rename of it to "mine" was not yet taken (waiting, or on its way
// and so taken after the other, by a name the service no longer held). The
// service renames by name, so each device kept its own name beside the
// other's (a new tag of the pushed name here, the notes with both). Both
// settle it alike: the greater name stays, and the rename that is left to
// send renames the service's name into it. An answer to the rename on its
// way leaves the row as the push settled it.
TEST_F(TagPushTest, APushedRenameCrossingARenameHereKeepsTheGreaterNameOnBothDevices) {
    struct Case {
        const char* theirs;
        const char* tag;  // name, original name, action and send state of the tag afterwards
        const char* item;  // the note's tag item
        const char* links;
    };
    const Case cases[] = {{"aaa", "mine <aaa 4 3", "#mine", "mine:1 old:2"},
                          {"zzz", "zzz <mine 4 3", "#zzz", "zzz:1 old:2"},
                          {"mine", "mine < 0 5", "#mine", "mine:1 old:2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theirs);
        TearDown();
        SetUp();
        insertTag("mine", {{"original_name", "old"}, {"action", 4}, {"sendState", 0}});
        // The note's links carry the rename until the service takes it.
        insertNote("a", {{"content", text(tagContent("a ", "mine"))}, {"isUploadSuccess", "3"}, {"noteStatus", 2}});
        insertRow(DbTables::blockTag, {{"unique_id", "a"}, {"name", "mine"}, {"userId", "u1"}, {"action", 1}, {"status", "0"}});
        insertRow(DbTables::blockTag, {{"unique_id", "a"}, {"name", "old"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
        ASSERT_TRUE(operate.tagRenameSync(rename("old", c.theirs)));
        QStringList tags;
        for (const db::Row& r : rows("SELECT name, original_name, action, sendState FROM TABLE_TAG_LIST"))
            tags << r.value("name").toString() + " <" + r.value("original_name").toString() + " " +
                        r.value("action").toString() + " " + r.value("sendState").toString();
        EXPECT_EQ(tags.join(" | "), QString::fromLatin1(c.tag)) << "one tag, no second name";
        const QString content = noteRow("a").value("content").toString();
        EXPECT_EQ(content.count("\"#"), 1) << qPrintable(content);
        EXPECT_TRUE(content.contains(QLatin1String(c.item))) << qPrintable(content);
        QStringList links;
        for (const db::Row& r : rows("SELECT name, action FROM TABLE_BLOCK_TAG WHERE unique_id = 'a'"))
            links << r.value("name").toString() + ":" + r.value("action").toString();
        EXPECT_EQ(links.join(' '), QString::fromLatin1(c.links));

        // Our request named "old" and went before the push came.
        TagList sent;
        sent.name = "mine";
        sent.originalName = "old";
        sent.action = 4;
        sent.userId = "u1";
        sent.sendState = UploadStatusType::notUpload;
        EXPECT_EQ(Utils::storeRenameAnswer(sent, "old", true, "u1"), Utils::RenameAnswer::superseded);
        EXPECT_EQ(count(DbTables::tagList, "sendState = 2"), 0) << "the answer kept the row as the push left it";
    }
}

// The name this device renamed away was taken up again here (a note of ours
// carries "#old" anew, with no tag row of that name) while the rename waited
// to go, and the other device renamed that new tag: its push lists the notes
// of the new tag and none of the notes our rename moved. The service renamed
// the new tag's notes only, so ours keep our name and our rename stays to
// send. Settled as a crossing, our notes took the pushed name (or the pushed
// tag's notes ours), a name no user gave them (seed 1013: four notes under
// "r499" on all three copies where both devices last saw "r411"). A push
// that lists a note our rename moved is the crossing still.
TEST_F(TagPushTest, APushedRenameOfANameTakenUpAgainHereLeavesOurRenameAlone) {
    struct Case {
        const char* theirs;
        QStringList listed;  // the notes the push lists
        bool bRenamedHere;   // "b" holds the pushed name already (that rename was pushed here before)
        const char* tag;     // the rows afterwards: name, original name, action, send state
        const char* a;       // the tag item of the note our rename moved
        const char* b;       // the tag item of the note that took the name up again
    };
    const Case cases[] = {{"zzz", {"b"}, false, "mine <old 4 3 | zzz < 4 5", "#mine", "#zzz"},
                          {"aaa", {"b"}, false, "aaa < 4 5 | mine <old 4 3", "#mine", "#aaa"},
                          {"zzz", {"b"}, true, "mine <old 4 3 | zzz < 4 5", "#mine", "#zzz"},
                          {"zzz", {"a", "b"}, false, "zzz <mine 4 3", "#zzz", "#zzz"},
                          {"aaa", {"a", "b"}, false, "mine <aaa 4 3", "#mine", "#mine"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theirs) + " listing " + c.listed.join(',').toStdString() +
                     (c.bRenamedHere ? " renamed here" : ""));
        TearDown();
        SetUp();
        insertTag("mine", {{"original_name", "old"}, {"action", 4}, {"sendState", 3}});
        insertNote("a", {{"content", text(tagContent("a ", "mine"))}, {"isUploadSuccess", "3"}, {"noteStatus", 2}});
        link("a", "mine");
        insertRow(DbTables::blockTag, {{"unique_id", "a"}, {"name", "old"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
        const QString bName = c.bRenamedHere ? QString::fromLatin1(c.theirs) : QStringLiteral("old");
        if (c.bRenamedHere) insertTag(bName);
        insertNote("b", {{"content", text(tagContent("b ", bName))}});
        link("b", bName);
        QList<SyncTagAndContent> blocks;
        for (const QString& id : c.listed) {
            SyncTagAndContent block;
            block.uniqueId = id;
            block.content = {ContentItem{id + " "}, ContentItem{QStringLiteral("#") + c.theirs,
                                                                 Attributes::ofType(ElementType::tag)}};
            blocks << block;
        }
        ASSERT_TRUE(operate.tagRenameSync(rename("old", c.theirs, blocks)));
        QStringList tags;
        for (const db::Row& r : rows("SELECT name, original_name, action, sendState FROM TABLE_TAG_LIST ORDER BY name"))
            tags << r.value("name").toString() + " <" + r.value("original_name").toString() + " " +
                        r.value("action").toString() + " " + r.value("sendState").toString();
        EXPECT_EQ(tags.join(" | ").toStdString(), c.tag);
        for (const auto& [id, item] : {std::pair{"a", c.a}, std::pair{"b", c.b}}) {
            const QString content = noteRow(id).value("content").toString();
            EXPECT_EQ(content.count("\"#"), 1) << id << ": " << qPrintable(content);
            EXPECT_TRUE(content.contains(QLatin1String(item))) << id << ": " << qPrintable(content);
            const QString name = QString::fromLatin1(item).mid(1);
            EXPECT_EQ(count(DbTables::blockTag, "unique_id = ? AND name = ? AND action <> 2", {id, name}), 1) << id;
            EXPECT_EQ(count(DbTables::blockTag, "unique_id = ? AND name <> ? AND action <> 2", {id, name}), 0) << id;
        }
    }
}

// Our rename's notes went out as edits carrying our name before the rename
// itself (which was then refused), and the service took them: it held our
// name on them when the other device renamed the old name, by name, so that
// rename missed them. Settled as a crossing, they took the pushed name here
// alone, and a later deletion of that name with its notes binned them here
// and nowhere else (seed 1008: notes under "r633" on the service and the
// other device, deleted here with "r647"). While one of them still waits to
// take the old name out, the service may have renamed it: a crossing.
TEST_F(TagPushTest, APushedRenameMissesNotesTheServiceHoldsByOurName) {
    struct Case {
        const char* theirs;
        bool secondCarriesRename;  // the second note's edit still to go, carrying our rename
        const char* tag;           // the rows afterwards: name, original name, action, send state
        const char* item;          // the notes' tag item
    };
    const Case cases[] = {{"zzz", false, "mine <old 4 3 | zzz < 4 5", "#mine"},
                          {"aaa", false, "aaa < 4 5 | mine <old 4 3", "#mine"},
                          {"zzz", true, "zzz <mine 4 3", "#zzz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theirs) + (c.secondCarriesRename ? " crossing" : ""));
        TearDown();
        SetUp();
        insertTag("mine", {{"original_name", "old"}, {"action", 4}, {"sendState", 3}});
        for (const QString id : {"a", "b"}) {
            const bool carries = c.secondCarriesRename && id == "b";
            insertNote(id, {{"content", text(tagContent(id + " ", "mine"))},
                            {"isUploadSuccess", carries ? "3" : "2"},
                            {"noteStatus", carries ? 2 : 0}});
            insertRow(DbTables::blockTag,
                      {{"unique_id", id}, {"name", "mine"}, {"userId", "u1"}, {"action", carries ? 1 : 0}, {"status", "0"}});
            if (carries)
                insertRow(DbTables::blockTag,
                          {{"unique_id", id}, {"name", "old"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
        }
        ASSERT_TRUE(operate.tagRenameSync(rename("old", c.theirs)));
        QStringList tags;
        for (const db::Row& r : rows("SELECT name, original_name, action, sendState FROM TABLE_TAG_LIST ORDER BY name"))
            tags << r.value("name").toString() + " <" + r.value("original_name").toString() + " " +
                        r.value("action").toString() + " " + r.value("sendState").toString();
        EXPECT_EQ(tags.join(" | ").toStdString(), c.tag);
        for (const QString id : {"a", "b"}) {
            const QString content = noteRow(id).value("content").toString();
            EXPECT_EQ(content.count("\"#"), 1) << qPrintable(id) << ": " << qPrintable(content);
            EXPECT_TRUE(content.contains(QLatin1String(c.item))) << qPrintable(id) << ": " << qPrintable(content);
            EXPECT_EQ(count(DbTables::blockTag, "unique_id = ? AND name = ? AND action <> 2",
                            {id, QString::fromLatin1(c.item).mid(1)}),
                      1)
                << qPrintable(id);
        }
    }
}

// A note the service held as it is here is held so after the push too,
// whatever form its stored columns take (an accepted upload keeps its "add").
TEST_F(TagPushTest, DeleteLeavesANoteTheServerHeldInStep) {
    const UploadCase cases[] = {{"uploaded", "2", 0}, {"synced", "5", 0}, {"accepted upload", "2", 1}};
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        restartWithTaggedNote(c.upload, c.noteStatus);
        ASSERT_TRUE(operate.tagLinkBlockDelete(remove("t", 1)).has_value());
        EXPECT_EQ(noteRow("a").value("isUploadSuccess").toInt(), int(UploadStatusType::syncSuccess));
        EXPECT_EQ(noteRow("a").value("noteStatus").toLongLong(), int(BlockActiveType::unthing));
    }
}

// A note whose link only waits to take the name off the service (the user
// removed the tag here, and the edit or removal carrying it is not answered
// yet) no longer carries the tag: the other device's deletion of a tag of
// that name, with its notes, put it in the recycle bin here, and its next
// send binned it on the service too, although no user deleted it.
TEST_F(TagPushTest, DeleteLeavesANoteWhoseLinkOnlyWaitsToRemoveTheName) {
    for (qint64 onlyDelete : {1, 0}) {
        SCOPED_TRACE(onlyDelete);
        TearDown();
        SetUp();
        insertTag("t");
        insertNote("kept", {{"content", text(textContent("kept"))}, {"isUploadSuccess", "3"}, {"noteStatus", 2}});
        insertRow(DbTables::blockTag, {{"unique_id", "kept"}, {"name", "t"}, {"userId", "u1"}, {"action", 2}, {"status", "0"}});
        insertNote("a", {{"content", text(tagContent("a ", "t"))}});
        link("a", "t");
        EXPECT_EQ(operate.tagLinkBlockDelete(remove("t", onlyDelete)), SocketDataType::noteAndTag);
        EXPECT_EQ(noteRow("kept").value("status").toLongLong(), 1);
        EXPECT_EQ(noteRow("kept").value("update_time").toLongLong(), 1690000000);
        EXPECT_EQ(noteRow("kept").value("noteStatus").toLongLong(), 2);
        EXPECT_EQ(noteRow("a").value("status").toLongLong(), onlyDelete == 1 ? 1 : 2);
        EXPECT_EQ(count("TABLE_TAG_LIST"), 0);
    }
}

TEST_F(TagPushTest, DeleteOfAnUnknownTagChangesAndAnnouncesNothing) {
    insertNote("a", {{"content", text(tagContent("a ", "t"))}});
    link("a", "t");
    EXPECT_FALSE(operate.tagLinkBlockDelete(remove("t", 0)).has_value());
    push("sync_delete_tag", QJsonObject{{"name", "t"}, {"is_only_delete", 0}});
    EXPECT_EQ(noteRow("a").value("status").toLongLong(), 1);
    EXPECT_EQ(count("TABLE_BLOCK_TAG"), 1);
    EXPECT_TRUE(announced.isEmpty());
}

TEST_F(TagPushTest, PushedLinkChangesAddEachNameOnceAndItsTag) {
    insertNote("a");
    link("a", "have");
    push("sync_update_content",
         QJsonObject{{"unique_id", "a"},
                     {"content", textContent("x")},
                     {"block_tags", QJsonArray{QJsonObject{{"name", "have"}, {"action", 1}},
                                               QJsonObject{{"name", "brand"}, {"action", 1}},
                                               QJsonObject{{"name", "brand"}, {"action", 1}},
                                               QJsonObject{{"name", ""}, {"action", 1}}}}});
    EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'a' AND name = 'have'"), 1);
    EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'a' AND name = 'brand'"), 1);
    EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'a'"), 2);
    EXPECT_EQ(count("TABLE_TAG_LIST", "name = 'brand' AND userId = 'u1'"), 1);
}

}  // namespace
