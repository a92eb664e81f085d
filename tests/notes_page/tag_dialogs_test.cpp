/*
 * Drives the tag add popup and the tag rename dialog through their widgets, then checks the local
 * tables, the server's store and the frames the server received. The channel stays unconnected
 * until a test calls goOnline(), so one fixture covers online and offline work. A test usually
 * seeds rows, opens an editor and calls save(), which runs the local step before it returns. It
 * then waits for the server's answer, or replays the pending change, and reads the rows again.
 * Both widgets report through callbacks that the fixture collects in `added` and `renames`.
 */
#include "offline/note_sync_state.h"

#include "support/stored_notes.h"
#include "offline/offline_edit.h"
#include "offline/offline_data.h"
#include "offline/sending_notes.h"
#include "sync_manager/content_data_utils.h"
#include "notes_server_fixture.h"

#include "beans/block_tag_model.h"
#include "pages/content/widget/content_left/tag_pane_actions.h"
#include "pages/content/widget/tag_dialogs/tag_add_widget.h"
#include "pages/content/widget/tag_dialogs/tag_name_editor.h"
#include "pages/content/widget/tag_dialogs/tag_rename_widget.h"
#include "socket/socket_manager_util.h"
#include "support/manual_clock.h"
#include "sync_manager/tag_offline_sync.h"
#include "sync_manager/tag_send_sync.h"
#include "widget/common/text_button.h"
#include "widget/menu/expand_popup_menu.h"
#include "widget/overlay_host.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>
#include <optional>

namespace {

using test::waitUntil;
namespace T = TagDialogTexts;

// Without a running event loop, processEvents() does not deliver DeferredDelete events, so objects
// released with deleteLater() would linger. Sending those first destroys them, and the second call
// handles whatever their destruction posted.
void flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// One content item, plain text unless a type is given. taggedNote() passes ElementType::tag for
// the item that a rename has to rewrite.
ContentItem op(const QString& text, ElementType type = ElementType::text) {
    ContentItem item;
    item.insert = text;
    item.attributes = Attributes::ofType(type);
    return item;
}

// One call of the rename callback.
struct RenameCall {
    TagList tag;
    QList<ContentBean> notes;
    QList<BlockTagModel> links;
    // Empty in the call that reports the local rename, then true or false in the call that reports
    // the server's answer. An accepted rename therefore appends two entries, and a refused one
    // appends none.
    std::optional<bool> ok;
};

// The tag editors in a window of their own, against the development server
// over the process's channel (the one the editors send through).
class TagDialogsTest : public test::NotesServerTest {
protected:
    // The overlay host has to exist before an editor opens, because renameDialog() finds the open
    // dialog among its entries.
    void SetUp() override {
        NotesServerTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        host = OverlayHost::attach(window.get());
        window->show();
    }
    // The window goes first, taking its child widgets with it, and flush() runs their deferred
    // deletions while the channel and the base fixture are still up. The channel belongs to the
    // process and outlives the test, so it is closed here to let the next test start unconnected.
    void TearDown() override {
        window.reset();
        flush();
        SocketManagerUtil::instance().closeSocket();
        NotesServerTest::TearDown();
    }
    // Kept out of SetUp() so that a test can seed its rows first, arm a fault afterwards, or stay
    // offline.
    void goOnline() { connectClient(SocketManagerUtil::instance(), kDeviceId); }
    // One replay of the offline edits; true once every note it sent is answered.
    bool replayEdits() {
        OfflineData replay(SocketManagerUtil::instance());
        // The callback says that the sending is over, and a zero count says that the answers are
        // in; neither implies the other. The lambda holds `sent` by reference, so the wait also
        // keeps it and `replay` alive while the work runs.
        bool sent = false;
        replay.uploadNewData(nullptr, [&] { sent = true; });
        return waitUntil([&] { return sent && SendingNotes::count() == 0; });
    }

    // In the tag rows of these tests, action 0 is a settled tag, 1 a deletion, 2 an addition and 4
    // a rename. A rename that still waits for the server also keeps the former name in
    // originalName.
    void putTag(const QString& name, qint64 action, UploadStatusType state, const QString& originalName = {}) {
        test::storeTag(name, kUserId, action, state, 1711400000, originalName);
    }
    // Reads the table anew on each call, so a copy taken before a save does not change afterwards.
    // It searches by name alone, whereas tagCount() searches by user.
    static std::optional<TagList> tagRow(const QString& name) {
        const db::Rows rows = DBActionHelper::findOrcondition(DbTables::tagList, {{"name", name}});
        if (rows.isEmpty()) return std::nullopt;
        return TagList::fromJson(rows.first());
    }
    static int tagCount() { return int(DBActionHelper::findOrcondition(DbTables::tagList, {{"userId", kUserId}}).size()); }
    // value(0) gives an empty row when the id is unknown, so a missing note shows up as a failed
    // comparison instead of an access past the end.
    static ContentBean noteRow(const QString& id) {
        return ContentBean::fromJson(DBActionHelper::findOrcondition(DbTables::noteList, {{"unique_id", id}}).value(0));
    }
    // Leaves the link's action out of account: a link marked as removed is still listed until its
    // row is gone. The names keep the order of the query, and the tests compare that order too.
    static QStringList linkNames(const QString& id) {
        QStringList out;
        for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", id}}))
            out << r.value("name").toString();
        return out;
    }
    // A note carrying the tag: its text item "#<tag>" and its link row.
    void taggedNote(const QString& id, const QString& tag, BlockActiveType status, UploadStatusType state) {
        // For the tag "old" the items are "about ", the tag item "#old" and the plain text " and
        // #olds\n". The last contains the tag's name on purpose: a rename done by plain text
        // replacement would change it as well. ASSERT_TRUE needs a void function and leaves only
        // this helper, so the calling test goes on after a failure.
        ContentBean n;
        n.id = n.uniqueId = id;
        n.userId = kUserId;
        n.content = {op("about "), op("#" + tag, ElementType::tag), op(" and #" + tag + "s\n")};
        n.tags = {tag};
        n.type = "text";
        n.createTime = n.updateTime = 1711400000;
        n.noteStatus = status;
        n.isUploadSuccess = state;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
        BlockTagModel link;
        link.uniqueId = id;
        link.name = tag;
        link.userId = kUserId;
        link.status = "1";
        // Zero is a link without a pending change. A rename that travels with a note's edit marks
        // the old link with 2.
        link.action = 0;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag, link.toJson().toVariantMap()));
    }
    // A note carrying the tag, with the tag, in step: held alike here and on the service.
    void heldTaggedNote(const QString& id, const QString& tag) {
        // The tag and the note get the same times on both sides, so neither looks newer than the
        // other.
        putTag(tag, 0, UploadStatusType::uploadSuccess);
        server->store().putTag(kUserId, QJsonObject{{"name", tag}, {"create_time", 1711400000}, {"update_time", 1711400000}});
        taggedNote(id, tag, BlockActiveType::unthing, UploadStatusType::uploadSuccess);
        // The content is read back from the local row, so taggedNote() has to run before this. The
        // server then holds the same items without a second copy of them written out here.
        server->store().putNote(kUserId, {{"unique_id", id},
                                          {"content", QString::fromUtf8(QJsonDocument(contentToJson(noteRow(id).content))
                                                                            .toJson(QJsonDocument::Compact))},
                                          {"tags", QJsonArray{tag}}, {"type", 1}, {"status", 1},
                                          {"create_time", 1711400000}, {"update_time", 1711400000}});
    }
    // Gives an empty object when the server does not hold the note.
    QJsonObject serverNote(const QString& id) const {
        for (const QJsonValue& v : server->store().notes(kUserId, 0, 0, 100))
            if (v.toObject().value("unique_id").toString() == id) return v.toObject();
        return {};
    }
    QStringList serverTags() const {
        QStringList out;
        for (const QJsonValue& v : server->store().tags(kUserId, 0, 0, 1000)) out << v.toObject().value("name").toString();
        return out;
    }

    // ---- the add popup ----
    TagAddWidget* addButton() {
        // Created once and then reused, so a popup opened again after closeAdd() belongs to the
        // same widget. The test on unsaved text depends on that. The window is its parent and
        // deletes it.
        if (!adder) {
            adder = new TagAddWidget([this](const TagList& t) { added << t; }, window.get());
            adder->move(150, 200);
            adder->show();
        }
        return adder;
    }
    TagNameEditor* openAdd() {
        // The editor is asked for after the popup opens, and a test that reopens the popup has to
        // take the pointer from here again.
        addButton()->openPopup();
        return adder->editor();
    }
    void closeAdd() {
        PopupMenuRoute* route = adder->popup();
        ASSERT_NE(route, nullptr);
        route->closeWith(QVariant());
        // Moving the animation to its full duration ends it at once, so the test need not wait in
        // real time. There may be no animation, hence the check. The flush() after it then clears
        // what the closed popup left for deferred deletion.
        if (route->closeAnimation()) route->closeAnimation()->setCurrentTime(route->closeAnimation()->duration());
        flush();
    }

    // ---- the rename dialog ----
    TagRenameWidget* openRename(const TagList& tag) {
        // The last argument is the object name of the row that the dialog is placed by. Most tests
        // create no such widget; the placement test makes one named "row-edge".
        showTagRenameDialog(tag, window.get(), [this](const TagList& t, const QList<ContentBean>& n,
                                                      const QList<BlockTagModel>& l, std::optional<bool> ok) {
            renames.append({t, n, l, ok});
        }, "row-" + tag.name);
        return renameDialog();
    }
    TagRenameWidget* renameDialog() const {
        // A dialog that has been popped but is still among the host's entries counts as closed.
        // The tests can thus check for null right after a save, without waiting for the widget's
        // deletion.
        for (QWidget* e : host->entries())
            if (auto* d = qobject_cast<TagRenameWidget*>(e); d && !d->isPopped()) return d;
        return nullptr;
    }
    // click() runs the connected handlers before it returns. A refusal's toast, or the first
    // callback of an accepted change, can therefore be checked on the next line without a wait.
    static void save(TagNameEditor* editor, const QString& text) {
        editor->setText(text);
        editor->saveButton()->click();
    }

    std::unique_ptr<QWidget> window;
    OverlayHost* host = nullptr;
    TagAddWidget* adder = nullptr;
    QList<TagList> added;
    QList<RenameCall> renames;
};

// The cases run one after another in the same open popup, which shows that a refusal leaves the
// editor usable. Spaces are removed before the checks, so " ta ken " becomes "taken" and is in
// use. A tag awaiting deletion still holds its name, and the former name of an unconfirmed rename
// is refused with a toast of its own.
TEST_F(TagDialogsTest, AddRefusesNamesThatAreEmptyOrInUseAndKeepsThePopupOpen) {
    putTag("taken", 0, UploadStatusType::uploadSuccess);
    putTag("renamed", 4, UploadStatusType::notUpload, "former");
    putTag("deleted", 1, UploadStatusType::notUpload);  // deletion not yet on the server
    const int rows = tagCount();
    struct Case {
        const char* typed;
        const char* shown;  // the field afterwards
        const QString& toast;
    } cases[] = {
        {"", "", T::kEmptyName},
        {"   ", "", T::kEmptyName},
        {"taken", "taken", T::kNameTaken},
        {" ta ken ", "taken", T::kNameTaken},
        {"former", "former", T::kNameAwaitingSync},
        {"deleted", "deleted", T::kNameTaken},
    };
    TagNameEditor* editor = openAdd();
    ASSERT_NE(editor, nullptr);
    for (const Case& c : cases) {
        toasts.clear();
        save(editor, QString::fromUtf8(c.typed));
        // Each entry is the toast's kind, a colon and its text. Comparing the whole list, cleared
        // before the save, also shows that a single toast came up.
        EXPECT_EQ(toasts, QStringList{"other:" + c.toast}) << c.typed;
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.shown)) << c.typed;
        ASSERT_NE(adder->popup(), nullptr);
        EXPECT_FALSE(adder->popup()->isPopped()) << c.typed;
    }
    EXPECT_EQ(tagCount(), rows);
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(bodies("manager_tag").isEmpty());
}

// The callback hands over the tag as first stored, with action 2 and not uploaded. The answer
// arrives later and turns the row into a settled one with action 0.
TEST_F(TagDialogsTest, AddStoresTheTagWithoutSpacesThenTheServersAnswer) {
    goOnline();
    save(openAdd(), " a b ");
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(", ").toStdString();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].name, "ab");
    EXPECT_EQ(added[0].action, 2);
    EXPECT_EQ(added[0].sendState, UploadStatusType::notUpload);
    // Depending on how far the closing has got, the popup is either gone or only marked as popped;
    // both count as closed.
    EXPECT_TRUE(adder->popup() == nullptr || adder->popup()->isPopped());
    EXPECT_EQ(adder->text(), "");

    // The row is read again on each poll, and its presence is tested first because dereferencing
    // an empty optional is undefined.
    ASSERT_TRUE(waitUntil([&] { return tagRow("ab") && tagRow("ab")->sendState == UploadStatusType::uploadSuccess; }));
    EXPECT_EQ(tagRow("ab")->action, 0);
    EXPECT_EQ(tagRow("ab")->userId, kUserId);
    EXPECT_EQ(tagRow("ab")->originalName, "");
    EXPECT_EQ(serverTags(), QStringList{"ab"});
    const auto sent = bodies("manager_tag");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("name").toString(), "ab");
    EXPECT_EQ(sent[0].value("is_pinned").toInt(), 0);
}

// With no connection the send fails inside save(), so the row already says uploadFail on the next
// line. Its action stays 2, which is how the replay can still tell that the tag has to be added.
TEST_F(TagDialogsTest, AddWhileOfflineIsLeftForTheReplayAndSentAfterReconnecting) {
    save(openAdd(), "离线");
    ASSERT_EQ(added.size(), 1);
    ASSERT_TRUE(tagRow("离线"));
    EXPECT_EQ(tagRow("离线")->sendState, UploadStatusType::uploadFail);
    EXPECT_EQ(tagRow("离线")->action, 2);
    EXPECT_TRUE(serverTags().isEmpty());

    goOnline();
    TagOfflineSync::instance().syncTagOfflineData();
    ASSERT_TRUE(waitUntil([&] { return tagRow("离线")->sendState == UploadStatusType::uploadSuccess; }));
    EXPECT_EQ(tagRow("离线")->action, 0);
    EXPECT_EQ(serverTags(), QStringList{"离线"});
}

TEST_F(TagDialogsTest, ThePopupKeepsUnsavedTextAndTakesTwentyCharactersAtMost) {
    TagNameEditor* editor = openAdd();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->field()->maxLength(), 20);
    // Twenty-five letters are typed key by key, as a user would. The field stops after the
    // twentieth, "t", so "u" to "y" are dropped.
    QTest::keyClicks(editor->field(), QStringLiteral("abcdefghijklmnopqrstuvwxy"));
    EXPECT_EQ(editor->text().size(), 20);
    closeAdd();
    EXPECT_TRUE(added.isEmpty());

    editor = openAdd();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(tagCount(), 0);
}

// The name is compared after its spaces are removed, so " wo rk " counts as the unchanged "work".
// The tag "moved" has an unconfirmed rename and is refused even with a free name. "former" is
// refused for "work" too, because that pending rename still occupies it.
TEST_F(TagDialogsTest, RenameRefusalsLeaveEverythingAsItWas) {
    putTag("work", 0, UploadStatusType::uploadSuccess);
    putTag("taken", 0, UploadStatusType::uploadSuccess);
    putTag("moved", 4, UploadStatusType::uploadFail, "former");
    taggedNote("n1", "work", BlockActiveType::unthing, UploadStatusType::uploadSuccess);
    struct Case {
        const char* tag;
        const char* typed;
        const QString& toast;
    } cases[] = {
        {"work", "", T::kEmptyName},
        {"work", "  ", T::kEmptyName},
        {"work", " wo rk ", T::kNameUnchanged},
        {"moved", "other", T::kRenamePending},
        {"work", "taken", T::kNameTaken},
        {"work", "former", T::kNameAwaitingSync},
    };
    for (const Case& c : cases) {
        toasts.clear();
        TagRenameWidget* dialog = openRename(*tagRow(c.tag));
        ASSERT_NE(dialog, nullptr);
        save(dialog->editor(), QString::fromUtf8(c.typed));
        EXPECT_EQ(toasts, QStringList{"other:" + c.toast}) << c.typed;
        EXPECT_EQ(renameDialog(), dialog) << "stays open: " << c.typed;
        // A refusal leaves the dialog open. Unless it is popped here, renameDialog() could return
        // it in the next round instead of the new one.
        dialog->pop();
        flush();
    }
    EXPECT_TRUE(renames.isEmpty());
    EXPECT_EQ(tagRow("work")->action, 0);
    EXPECT_EQ(linkNames("n1"), QStringList{"work"});
    EXPECT_TRUE(bodies("update_tag").isEmpty());
}

// Four notes cover the states a rename can meet: in step, never sent, with a refused edit, and
// tagged with another name. The last has the tag "olds", which begins with "old", so matching by
// prefix would wrongly take it in.
TEST_F(TagDialogsTest, RenameCarriesTheNameIntoNotesAndLinksThenStoresTheServersAnswer) {
    putTag("old", 0, UploadStatusType::uploadSuccess);
    server->store().putTag(kUserId, QJsonObject{{"name", "old"}, {"create_time", 1711400000}, {"update_time", 1711400000}});
    taggedNote("synced", "old", BlockActiveType::unthing, UploadStatusType::uploadSuccess);
    taggedNote("unsent", "old", BlockActiveType::add, UploadStatusType::notUpload);
    // An edit the server refused earlier: the rename must leave it to the edit replay.
    taggedNote("pending", "old", BlockActiveType::edit, UploadStatusType::uploadFail);
    taggedNote("other", "olds", BlockActiveType::unthing, UploadStatusType::uploadSuccess);
    goOnline();

    TagRenameWidget* dialog = openRename(*tagRow("old"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->editor()->text(), "old");
    save(dialog->editor(), "new");
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(", ").toStdString();
    EXPECT_EQ(renameDialog(), nullptr);

    // First call: the local rename, before any answer.
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0].ok, std::nullopt);
    EXPECT_EQ(renames[0].tag.name, "new");
    EXPECT_EQ(renames[0].tag.originalName, "old");
    // "synced", "unsent" and "pending" carry the tag; "other" does not. The same three notes make
    // up block_content in the frame checked at the end.
    EXPECT_EQ(renames[0].notes.size(), 3);
    EXPECT_EQ(renames[0].links.size(), 3);
    ASSERT_TRUE(tagRow("new"));
    EXPECT_FALSE(tagRow("old"));
    EXPECT_EQ(tagRow("new")->action, 4);
    for (const char* id : {"synced", "unsent"}) {
        const ContentBean n = noteRow(id);
        EXPECT_EQ(n.content.value(1).insert, "#new") << id;
        EXPECT_EQ(n.content.value(2).insert, " and #olds\n") << "only tag items change: " << id;
    }
    // While the request is out, the links of a note the service holds carry
    // the rename (a quit now leaves it to the recovered edit); a new note
    // goes out whole with its links.
    EXPECT_EQ(linkNames("synced"), (QStringList{"new", "old"}));
    EXPECT_EQ(linkNames("unsent"), QStringList{"new"});
    EXPECT_EQ(noteRow("synced").noteStatus, BlockActiveType::edit);
    EXPECT_EQ(linkNames("other"), QStringList{"olds"});

    // Second call: the server's answer.
    ASSERT_TRUE(waitUntil([&] { return renames.size() == 2; }));
    EXPECT_EQ(renames[1].ok, true);
    EXPECT_EQ(tagRow("new")->originalName, "");
    EXPECT_EQ(tagRow("new")->sendState, UploadStatusType::uploadSuccess);
    // The action stays 4 after the server's confirmation, so it does not tell whether a rename is
    // pending. The emptied originalName and the send state do.
    EXPECT_EQ(tagRow("new")->action, 4);
    EXPECT_EQ(noteRow("synced").noteStatus, BlockActiveType::unthing);
    EXPECT_TRUE(NoteSyncState::isInStep(noteRow("synced")));
    EXPECT_EQ(linkNames("synced"), QStringList{"new"}) << "the answer settles the carried rename";
    EXPECT_TRUE(NoteSyncState::awaitsEdit(noteRow("pending")));
    QStringList replayed;
    // The answer settled "synced", and "unsent" is an addition, not an edit. Only the note with
    // the earlier refused edit is left for this replay.
    for (const ContentBean& n : OfflineEdit::findEditData()) replayed << n.uniqueId;
    EXPECT_EQ(replayed, QStringList{"pending"});
    // The server never had this note: it stays for its own upload replay.
    EXPECT_EQ(noteRow("unsent").noteStatus, BlockActiveType::add);
    EXPECT_EQ(noteRow("unsent").isUploadSuccess, UploadStatusType::notUpload);

    const auto sent = bodies("update_tag");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("old_name").toString(), "old");
    EXPECT_EQ(sent[0].value("new_name").toString(), "new");
    EXPECT_EQ(sent[0].value("block_content").toArray().size(), 3);
    EXPECT_EQ(serverTags(), QStringList{"new"});
}

// With no notes or links to rewrite, both callbacks still come, and the frame goes out with an
// empty block_content.
TEST_F(TagDialogsTest, RenameOfATagWithoutNotesWritesTheTagAloneAndSendsNoNotes) {
    putTag("lonely", 0, UploadStatusType::uploadSuccess);
    goOnline();
    save(openRename(*tagRow("lonely"))->editor(), "alone");
    ASSERT_TRUE(waitUntil([&] { return renames.size() == 2; }));
    EXPECT_TRUE(renames[0].notes.isEmpty());
    EXPECT_TRUE(renames[0].links.isEmpty());
    EXPECT_EQ(renames[1].ok, true);
    EXPECT_EQ(tagRow("alone")->sendState, UploadStatusType::uploadSuccess);
    const auto sent = bodies("update_tag");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("block_content").toArray(), QJsonArray());
}

// The local rename stands although the send failed: the row is called "new" and keeps "old" in
// originalName. While that name is kept, another rename is refused, since the server still knows
// the tag as "old".
TEST_F(TagDialogsTest, RenameWhileOfflineIsRefusedAgainUntilTheReplayConfirmsIt) {
    putTag("old", 0, UploadStatusType::uploadSuccess);
    server->store().putTag(kUserId, QJsonObject{{"name", "old"}, {"create_time", 1711400000}, {"update_time", 1711400000}});
    taggedNote("synced", "old", BlockActiveType::unthing, UploadStatusType::uploadSuccess);

    save(openRename(*tagRow("old"))->editor(), "new");
    // Not connected: the answer (-1) comes at once.
    ASSERT_EQ(renames.size(), 2);
    EXPECT_EQ(renames[0].ok, std::nullopt);
    EXPECT_EQ(renames[1].ok, false);
    EXPECT_EQ(tagRow("new")->originalName, "old");
    EXPECT_EQ(tagRow("new")->sendState, UploadStatusType::uploadFail);
    EXPECT_EQ(noteRow("synced").isUploadSuccess, UploadStatusType::uploadFail);
    EXPECT_EQ(noteRow("synced").content.value(1).insert, "#new");
    // The rename rides with the note's edit: the new name added, the old one removed.
    EXPECT_EQ(linkNames("synced"), (QStringList{"new", "old"}));
    // In link rows, action 2 marks a removal, unlike in tag rows, where 2 is an addition.
    EXPECT_EQ(DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", "synced"}, {"name", "old"}})
                  .value(0)
                  .value("action")
                  .toInt(),
              2);

    toasts.clear();
    TagRenameWidget* again = openRename(*tagRow("new"));
    save(again->editor(), "newer");
    EXPECT_EQ(toasts, QStringList{"other:" + T::kRenamePending});
    again->pop();
    flush();

    goOnline();
    TagOfflineSync::instance().syncTagOfflineData();
    ASSERT_TRUE(waitUntil([&] { return tagRow("new")->sendState == UploadStatusType::uploadSuccess; }));
    EXPECT_EQ(tagRow("new")->originalName, "");
    EXPECT_EQ(serverTags(), QStringList{"new"});
    const auto sent = bodies("update_tag");
    // The offline attempt put no frame on the wire, so the one counted here is the replay's. It
    // still names "old" as the tag to change.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("old_name").toString(), "old");
}

// A rename the service refused leaves the notes' rewritten text to the edit
// replay, and an edit carries only the tag links it changes: the notes'
// links carry the rename (the new name added, the old one removed), so the
// service takes the new tag with the text, and a pull keeps the new name.
TEST_F(TagDialogsTest, ARenameTheServiceDidNotTakeGoesWithTheNotesEditsSoAPullKeepsTheNewName) {
    heldTaggedNote("synced", "old");
    goOnline();
    // The fault applies to the next frame of this event, so it has to be armed before the save
    // that sends it.
    faultNextFrame("update_tag", NextFrame::refused);
    save(openRename(*tagRow("old"))->editor(), "new");
    ASSERT_TRUE(waitUntil([&] { return renames.size() == 2; }));
    ASSERT_EQ(renames[1].ok, false);
    ASSERT_TRUE(NoteSyncState::awaitsEdit(noteRow("synced")));

    ASSERT_TRUE(replayEdits());
    const QJsonObject held = serverNote("synced");
    EXPECT_TRUE(held.value("content").toString().contains("#new"));
    EXPECT_EQ(held.value("tags").toArray(), QJsonArray{"new"}) << "the rename went with the edit";
    EXPECT_TRUE(NoteSyncState::isInStep(noteRow("synced")));

    // Storing the server's own copy of the note stands for a pull. Had its tags still been "old",
    // this would bring the old link back.
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList({held}).committed);
    EXPECT_EQ(linkNames("synced"), QStringList{"new"}) << "the pull keeps the new name";
}

// A rename cut off right after its send (the process quits; no answer
// comes): its notes are recovered as pending edits at the next start, and
// those carry the rename only if the links recorded it when it was written.
// Without it the service kept the old name on the note.
TEST_F(TagDialogsTest, ARenameCutOffBeforeItsAnswerGoesWithTheRecoveredNotesEdits) {
    heldTaggedNote("synced", "old");
    goOnline();
    faultNextFrame("update_tag", NextFrame::unanswered);
    save(openRename(*tagRow("old"))->editor(), "new");
    // The callback with the answer does not come here, so the test waits for the frame to reach
    // the server instead. At that point the note is still marked as sending, the state a quit
    // would leave behind.
    ASSERT_TRUE(waitUntil([&] { return bodies("update_tag").size() == 1; }));
    ASSERT_TRUE(NoteSyncState::isSending(noteRow("synced")));

    NoteSyncState::forgetRecovered();  // the next start
    ASSERT_TRUE(replayEdits());
    const QJsonObject held = serverNote("synced");
    EXPECT_TRUE(held.value("content").toString().contains("#new"));
    EXPECT_EQ(held.value("tags").toArray(), QJsonArray{"new"}) << "the rename went with the edit";
}

// A rename or removal the service refuses, or leaves unanswered, while the
// channel stays up goes again a while later on that same connection, after
// a tag pull, as a connection sends it. Left for the next connection, the
// service kept the old tag (the notes' edits carried their own tags only),
// and the tag pane differed from it and the other device for as long as the
// channel held.
TEST_F(TagDialogsTest, ATagChangeRefusedOnAnOpenChannelGoesAgainAWhileLaterOnIt) {
    enum class Op { rename, removal };
    struct Case {
        const char* name;
        Op op;
        NextFrame fault;
    };
    const Case cases[] = {
        {"rename refused", Op::rename, NextFrame::refused},
        {"rename unanswered", Op::rename, NextFrame::unanswered},
        {"removal refused", Op::removal, NextFrame::refused},
        {"removal unanswered", Op::removal, NextFrame::unanswered},
    };
    bool first = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!first) {
            // The framework has already run SetUp() for the first case and will run TearDown()
            // after the last. The pairs in between are made by hand, so each case starts from a
            // new fixture.
            TearDown();
            SetUp();
        }
        first = false;
        // Starts one minute after the time stored in the seeded rows, in milliseconds. Declared
        // before the controller and the pane, it is destroyed after them.
        test::ScopedManualClock clock{(1711400000 + 60) * 1000LL};
        heldTaggedNote("synced", "old");
        ContentController c;  // on the process's channel, as the editors
        TagPaneActions pane(&c, TagSendSync::instance());
        // The controller has to listen before the connection comes up in order to notice it.
        // Waiting until its first pull is over keeps that traffic apart from the tag change under
        // test.
        c.onInit();
        c.listenerSocket();
        goOnline();
        ASSERT_TRUE(waitUntil([&] { return c.isSubscribed && !c.isPulling; }));
        // Counted once the connection stands. An equal count at the end shows that the change went
        // out again without a reconnect.
        const int handshakes = server->ws().handshakes();

        const QString event = k.op == Op::rename ? "update_tag" : "delete_tag";
        faultNextFrame(event, k.fault);
        if (k.op == Op::rename)
            save(openRename(*tagRow("old"))->editor(), "new");
        else
            ASSERT_TRUE(pane.delTag(*tagRow("old"), true));
        // The first frame is the faulted one, so at least two are needed. The second condition
        // rules out a resend that has been sent but not yet confirmed.
        auto settled = [&] { return bodies(event).size() >= 2 && TagOfflineSync::pendingTags().isEmpty(); };
        // The clock moves in steps; each step's heartbeat ends an overdue request.
        for (int i = 0; i < 120 && !settled(); ++i) {
            // Up to 120 steps of 1000 ms give the retry two minutes of clock time, with only a
            // short real wait in each. The result of that wait can be dropped because the loop
            // condition calls settled() again.
            clock.clock.advance(1000);
            SocketManagerUtil::instance().heartbeat(false);
            waitUntil(settled, 50);
        }
        ASSERT_TRUE(settled()) << bodies(event).size() << " frames; sent again on the open channel?";
        // A settled tag does not mean a settled note: a pull may still be running, or the note's
        // own edit may be on its way. The checks below need both to be over.
        ASSERT_TRUE(waitUntil([&] { return !c.isPulling && NoteSyncState::isInStep(noteRow("synced")); }));

        // A rename leaves the one tag "new", a removal leaves none. The same list serves for the
        // server's tags, the note's tags on the server and the local links.
        const QStringList now = k.op == Op::rename ? QStringList{"new"} : QStringList{};
        EXPECT_EQ(serverTags(), now);
        EXPECT_FALSE(tagRow("old").has_value());
        if (k.op == Op::rename) {
            ASSERT_TRUE(tagRow("new").has_value());
            EXPECT_EQ(tagRow("new")->sendState, UploadStatusType::uploadSuccess);
        }
        const QJsonObject held = serverNote("synced");
        EXPECT_EQ(held.value("tags").toArray(), QJsonArray::fromStringList(now));
        // The tag items; the plain words "#olds" stay.
        EXPECT_FALSE(held.value("content").toString().contains(R"("insert":"#old")"));
        EXPECT_EQ(held.value("content").toString().contains(R"("insert":"#new")"), k.op == Op::rename);
        EXPECT_EQ(linkNames("synced"), now);
        EXPECT_EQ(server->ws().handshakes(), handshakes) << "the same connection";
        c.onClose();
    }
}

TEST_F(TagDialogsTest, AFailedRenameTransactionLeavesTagNotesAndLinksUntouched) {
    putTag("old", 0, UploadStatusType::uploadSuccess);
    taggedNote("n1", "old", BlockActiveType::unthing, UploadStatusType::uploadSuccess);
    // The last write of the block, the link rows, is refused.
    ASSERT_TRUE(DBManager::instance().outsideSql([](db::Connection& c) {
        // RAISE(ABORT) undoes only the statement that failed and leaves the transaction open. The
        // tag and note writes before it disappear only if the rename rolls the whole transaction
        // back, which the checks below establish. The trigger is created after the seeding and
        // fires on updates only.
        c.execute("CREATE TRIGGER refuse_links BEFORE UPDATE ON TABLE_BLOCK_TAG BEGIN SELECT RAISE(ABORT, 'no'); END");
    }));
    TagRenameWidget* dialog = openRename(*tagRow("old"));
    save(dialog->editor(), "new");
    EXPECT_EQ(toasts, QStringList{"error:" + T::kRenameFailed});
    EXPECT_EQ(renameDialog(), dialog);
    EXPECT_TRUE(renames.isEmpty());
    EXPECT_TRUE(tagRow("old"));
    EXPECT_FALSE(tagRow("new"));
    EXPECT_EQ(noteRow("n1").content.value(1).insert, "#old");
    EXPECT_EQ(noteRow("n1").noteStatus, BlockActiveType::unthing);
    EXPECT_EQ(linkNames("n1"), QStringList{"old"});
    EXPECT_TRUE(bodies("update_tag").isEmpty());
}

TEST_F(TagDialogsTest, TheRenameBoxSitsAboveItsRowAndStaysInsideTheWindow) {
    const QSize box = TagRenameWidget::kBoxSize;
    const QSize win(800, 600);
    // The expected points follow from a box 227 wide and 50 high. A row at y 300 puts it at 300 -
    // 50 = 250, and one at y 30 would give -20, which becomes 0. At x 700 the box would end at
    // 927, so it moves to 800 - 227 = 573. At y 700 it would start at 650, so it stops at 600 - 50
    // = 550.
    struct Case {
        QRect row;
        QPoint expected;
    } cases[] = {
        {QRect(20, 300, 180, 30), QPoint(20, 250)},
        {QRect(), QPoint(0, 0)},                          // no laid-out row
        {QRect(20, 30, 180, 30), QPoint(20, 0)},          // near the top
        {QRect(700, 300, 180, 30), QPoint(573, 250)},     // passes the right edge
        {QRect(-40, 700, 180, 30), QPoint(0, 550)},       // left of and below the window
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagRenameWidget::placement(c.row, box, win), c.expected) << c.row.x() << "," << c.row.y();

    // A live row near the bottom right corner.
    auto* row = new QWidget(window.get());
    row->setObjectName("row-edge");
    // The row starts at x 690, so the box is pushed left to 573. Vertically 590 - 50 = 540 still
    // fits, so only one axis is corrected.
    row->setGeometry(690, 590, 180, 30);
    row->show();
    putTag("edge", 0, UploadStatusType::uploadSuccess);
    TagList tag = *tagRow("edge");
    showTagRenameDialog(tag, window.get(), {}, "row-edge");
    TagRenameWidget* dialog = renameDialog();
    ASSERT_NE(dialog, nullptr);
    // The box lies inside the dialog, so its corner is mapped into window coordinates before it is
    // compared with the window.
    const QRect shown(dialog->box()->mapTo(window.get(), QPoint(0, 0)), dialog->box()->size());
    EXPECT_TRUE(window->rect().contains(shown)) << shown.x() << "," << shown.y();
    EXPECT_EQ(shown.topLeft(), QPoint(800 - 227, 540));

    // A click on the barrier closes it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    // The point (5, 5) lies far from the box at (573, 540), so the click landed on the barrier.
    EXPECT_EQ(renameDialog(), nullptr);
}

}  // namespace
