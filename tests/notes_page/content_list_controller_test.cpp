/*
 * Checks how the list controller and the content controller keep the listed notes, the stored rows
 * and the visible rows in step while notes are edited, downloaded, recorded or removed. Each test
 * stores notes, has the page list them, then calls a controller operation and compares the list,
 * the table, or both. The fixture records two side channels, the announcements to the
 * related-notes page and the ids of rows asked to be rebuilt, because a missing or doubled notice
 * is as much an error as wrong text. A static flag says that an in-place edit is open; it is
 * shared by the whole process, and not every way of ending an edit clears it.
 */
#include "notes_list_fixture.h"

#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_utils.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/page_controllers.h"
#include "utils/event_bus.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "pages/content/widget/voice/voice_container_widegt_editor.h"
#include "pages/content/widget/edit_content/edit_content.h"

#include <QPushButton>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// Adds two recorders to the notes list fixture. Notes are addressed by number through key(n) and
// are listed newest first, so storing 1 to 3 gives 3, 2, 1.
class ContentListControllerTest : public test::NotesListTest {
protected:
    // The base class comes first, as it provides the listVm connected to here.
    void SetUp() override {
        NotesListTest::SetUp();
        eventBus().on(ContentListController::kRelatePageUpdate, &owner, [this](const QVariant& v) {
            related << v.toJsonObject().value(QStringLiteral("unique_id")).toString();
        });
        QObject::connect(listVm, &ContentListController::rebuildRequested, &owner,
                         [this](const QStringList& ids) { rowUpdates << ids; });
    }
    // Returns the listed note itself, so the result may change or go stale when an operation
    // replaces list entries; copy it where the earlier state is needed. A note that is not listed
    // yields one shared empty bean, so checks fail on its values instead of on a null pointer.
    const ContentBean& listed(int n) const {
        for (const ContentBean& b : page->noteList.value())
            if (b.uniqueId == key(n)) return b;
        static const ContentBean none;
        return none;
    }
    // Collects every note marked as edited, so comparing with a single key also proves that no
    // second editor is open.
    QStringList editing() const {
        QStringList out;
        for (const ContentBean& b : page->noteList.value())
            if (b.isEditing) out << b.uniqueId;
        return out;
    }
    // Context for the bus listeners and the signal connection.
    QObject owner;
    QStringList related;  // unique ids of the notes announced to the related-notes page
    // One entry per signal, so two signals for the same note are not mistaken for one.
    QList<QStringList> rowUpdates;
};

// One editor at a time: opening B closes A unsaved, and the list shows A as
// a card again and B as the editor row.
TEST_F(ContentListControllerTest, EditingBWhileAIsOpenShowsAAsACardAndBAsTheEditor) {
    storeNotes(1, 5);
    page->refreshPage();
    ContentList list(page, listVm);
    list.resize(600, 800);
    list.show();
    // The editor opens over rows that are already painted, not during the first layout.
    ASSERT_TRUE(waitUntil([&] { return list.paintedFrames() > 0; }));

    listVm->editContent(listed(2));
    ASSERT_TRUE(waitUntil([&] { return list.editorRow() != nullptr; }));
    EXPECT_EQ(editing(), QStringList{key(2)});
    EXPECT_TRUE(ContentController::isInPlaceEditing);

    listVm->editContent(listed(4));
    EXPECT_EQ(editing(), QStringList{key(4)});
    EXPECT_EQ(getCopyValue(listed(2).content), QStringLiteral("note 2")) << "A closes without saving";
    EXPECT_TRUE(ContentController::isInPlaceEditing);
    // Only the openings are announced; closing the first note on the way adds no entry.
    EXPECT_EQ(related, (QStringList{key(2), key(4)}));

    NoteListModel* model = list.noteModel();
    // The old editor row is removed by a deferred delete, which is sent on each attempt; otherwise
    // it could still be found as a child and the count of one below would fail.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return list.indexWidget(model->index(model->rowOf(key(4)))) != nullptr;
    }));
    EXPECT_EQ(list.indexWidget(model->index(model->rowOf(key(4)))), list.editorRow());
    EXPECT_EQ(list.findChildren<QWidget*>(QStringLiteral("editContentRow")).size(), 1);
    EXPECT_EQ(list.indexWidget(model->index(model->rowOf(key(2)))), nullptr);
    EXPECT_FALSE(model->index(model->rowOf(key(2))).data(NoteListModel::EditingRole).toBool());
}

// A card hands in its listed note itself, which the operation replaces in
// the list: every operation works on its own copy.
TEST_F(ContentListControllerTest, ACardMayHandInItsListedNote) {
    storeNotes(1, 3);
    page->refreshPage();
    // The explicit return type keeps this a reference into the list. With a plain auto the lambda
    // would return a copy, and the test would no longer pass the very object the operation
    // replaces.
    const auto first = [&]() -> const ContentBean& { return page->noteList.value().first(); };
    listVm->editContent(first());
    EXPECT_EQ(related.last(), key(3));
    listVm->closeEditor(first());
    listVm->cancelEdit(first());
    listVm->editContentSave(first(), first());
    page->updateContentListItem(first());
    page->fileDownloadProgress(first(), 1);
    page->updateContentList(first());
    page->createVoiceNode(first());
    // Each operation replaced the note in place: the order is unchanged, and createVoiceNode()
    // added no second entry for a note already listed.
    EXPECT_EQ(listedKeys(), (QStringList{key(3), key(2), key(1)}));
    const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, {{QStringLiteral("unique_id"), key(3)}});
    ASSERT_EQ(rows.size(), 1);
    // The content column holds compact JSON, so the expected text is built the same way before
    // comparing.
    EXPECT_EQ(rows.first().value(QStringLiteral("content")).toString(), QJsonDocument(contentToJson(note(3).content)).toJson(QJsonDocument::Compact));
    EXPECT_EQ(rows.first().value(QStringLiteral("isDownloadSuccess")).toInt(), 1)
        << "the row takes the download state, not the caller's older copy";
}

// A download's end writes its own column only: the card's copy was taken
// when it was painted, and what the row took since (a star, the other
// device's edit, a change still to send with its time) stays.
TEST_F(ContentListControllerTest, ADownloadEndKeepsWhatTheRowTookAfterTheCardWasPainted) {
    storeNotes(1, 1);
    page->refreshPage();
    // Has to be a copy: it stands for what the card kept from its painting while the row moves on.
    const ContentBean painted = listed(1);
    const QVariantMap conditions{{QStringLiteral("unique_id"), key(1)}};
    // Written directly to the table, so the painted copy knows none of these values. If the
    // download's end stored the whole note, each of them would be put back.
    const QVariantMap later{{QStringLiteral("is_collect"), 1},
                            {QStringLiteral("status"), 2},
                            {QStringLiteral("content"), QStringLiteral("[{\"insert\":\"pushed\\n\"}]")},
                            {QStringLiteral("isUploadSuccess"), int(UploadStatusType::uploadFail)},
                            {QStringLiteral("noteStatus"), int(BlockActiveType::edit)},
                            {QStringLiteral("update_time"), 5555}};
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, conditions, later));

    page->fileDownloadProgress(painted, 1);

    const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, conditions);
    ASSERT_EQ(rows.size(), 1);
    // Compared as strings, so a number matches whatever type the database hands back for its
    // column.
    for (auto it = later.begin(); it != later.end(); ++it)
        EXPECT_EQ(rows.first().value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_EQ(rows.first().value(QStringLiteral("isDownloadSuccess")).toInt(), 1);
    // The list learns of the finished download too, not just the table.
    EXPECT_EQ(listed(1).isDownloadSuccess, 1);
}

// The recorder's news of its note reaches the listed copy with the uploaded
// recording: the card's retry and speech to text read the listed copy, and
// with the local recording they could only fail (and name this machine's path).
TEST_F(ContentListControllerTest, TheListedVoiceNoteTakesTheUploadedRecording) {
    // The stored note still has its local recording, as it does before the upload is done.
    ContentBean voice = note(1, QStringLiteral("语音"), QStringLiteral("voice"));
    Media recording;
    recording.id = QStringLiteral("file-1");
    recording.path = recording.url = QStringLiteral("/home/u/.parvok/u1/voice/file-1.wav");
    voice.attachment = {recording};
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, voice.toDBJson()));
    page->refreshPage();
    ASSERT_EQ(listed(1).attachment.size(), 1);

    ContentBean changed = voice;
    changed.attachment.first().path = QStringLiteral("voice/u1/file-1.wav");
    changed.attachment.first().url = QStringLiteral("https://oss.example.com/voice/u1/file-1.wav");
    changed.isTranslationText = TransTexting::transTextFail;
    page->updateVoiceNode(changed);

    // The attachment is replaced, not appended; the size check also guards first() below.
    ASSERT_EQ(listed(1).attachment.size(), 1);
    EXPECT_EQ(listed(1).attachment.first().path, QStringLiteral("voice/u1/file-1.wav"));
    EXPECT_EQ(listed(1).isTranslationText, TransTexting::transTextFail);
}

// A voice note's transcript is edited under its player bar: its editor row
// is the voice card's own (the bar over the in-place editor).
TEST_F(ContentListControllerTest, AVoiceOrAudioNoteBeingEditedShowsItsBarOverTheEditor) {
    for (const char* type : {"voice", "audio"}) {
        SCOPED_TRACE(type);
        // Both passes use the same key, so the voice note has to go before the audio note is
        // stored.
        DBActionHelper::deleteRows(DbTables::noteList, {{QStringLiteral("userId"), QStringLiteral("u1")}});
        ContentBean voice = note(1, QStringLiteral("spoken"), QString::fromLatin1(type));
        voice.isTranslationText = TransTexting::transTextSuccess;  // only a transcript can be edited
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, voice.toDBJson()));
        page->refreshPage();
        ContentList list(page, listVm);
        list.resize(600, 400);
        list.show();
        listVm->editContent(page->noteList.value().first());
        EXPECT_TRUE(page->noteList.value().first().isEditing);
        // Hands the model's pending row changes on now, so the editor row can be checked without
        // waiting for them.
        list.noteModel()->flushChanges();
        QCoreApplication::processEvents();
        // The cast gives null both when there is no editor row and when it is the plain one
        // without a player bar, so the next check covers both.
        auto* row = qobject_cast<VoiceEditorRow*>(list.editorRow());
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(list.noteModel()->index(0).data(NoteListModel::EditingRole).toBool());
        EXPECT_EQ(row->editor()->registryTag(), key(1) + QStringLiteral("_edit"));
        // Clicking the button also clears isInPlaceEditing, which cancelEdit() called on its own
        // leaves set, as the cases of the test on the ends of an edit show.
        row->editor()->cancelButton()->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(page->noteList.value().first().isEditing);
        EXPECT_FALSE(ContentController::isInPlaceEditing);
        list.noteModel()->flushChanges();
        QCoreApplication::processEvents();
        EXPECT_EQ(list.editorRow(), nullptr);
    }
}

// A push removed the edited note while it was open: the save changes no
// listed note, and still ends the edit.
TEST_F(ContentListControllerTest, SavingAnEditOfANoteAPushRemovedLeavesTheListAndEndsTheEdit) {
    storeNotes(1, 3);
    page->refreshPage();
    listVm->editContent(listed(2));
    // Copied while the note is still open, so the removal below arrives for a note marked as being
    // edited.
    ContentBean removed = listed(2);
    removed.status = 2;  // moved to the recycle bin elsewhere
    page->updateContentList(removed);
    ASSERT_EQ(listedKeys(), (QStringList{key(3), key(1)}));
    // Taken after the removal, so it holds notes 3 and 1 as they must look once the save is over.
    const QList<ContentBean> before = page->noteList.value();

    ContentBean saved = note(2, QStringLiteral("saved text"));
    // The editor saves the copy it opened with, which still carries the editing mark.
    saved.isEditing = true;
    listVm->updateConetent(saved);
    EXPECT_EQ(listedKeys(), (QStringList{key(3), key(1)}));
    // Comparing by position is sound because the keys were just checked to be in the same order.
    for (int i = 0; i < before.size(); ++i) EXPECT_EQ(getCopyValue(page->noteList.value().at(i).content), getCopyValue(before.at(i).content));
    EXPECT_FALSE(ContentController::isInPlaceEditing);
    // The row is still announced although it is no longer listed, so a receiver has to accept an
    // id without a row.
    EXPECT_EQ(rowUpdates.last(), QStringList{key(2)});
}

// Runs five ways of ending an edit through the same checks. Saving with updateConetent() and
// closeEditor() clear the in-place flag and announce nothing; editContentSave() and cancelEdit()
// leave the flag set and announce the note once more. Each of them rebuilds that one row exactly
// once.
TEST_F(ContentListControllerTest, TheEndsOfAnEditPutTheNoteBackAsACard) {
    storeNotes(1, 3);
    page->refreshPage();
    struct Case {
        const char* what;
        std::function<void(ContentListController&, const ContentBean&)> end;
        QString text;           // the listed note's text afterwards
        bool stillInPlace;      // isInPlaceEditing afterwards
        QStringList announced;  // relatePageUpdate after the start's own announcement
    };
    const QList<Case> cases{
        {"saved with a change", [](ContentListController& c, const ContentBean& n) {
             ContentBean saved = n;
             saved.content.first().insert = QStringLiteral("changed\n");
             c.updateConetent(saved);
         }, "changed", false, {}},
        {"closed without a change", [](ContentListController& c, const ContentBean& n) { c.closeEditor(n); },
         "note 2", false, {}},
        {"voice editor saved", [](ContentListController& c, const ContentBean& n) {
             // Two items, the second with its own formatting, whose texts join to "ab": the list
             // must keep both and not just the first.
             ContentBean edited = n;
             edited.content = {ContentItem::fromJson(QJsonObject{{"insert", "a"}}),
                               ContentItem::fromJson(QJsonObject{{"insert", "b\n"}, {"attributes", QJsonObject{{"bold", true}}}})};
             c.editContentSave(n, edited);
         }, "ab", true, {key(2)}},
        {"voice editor saved with nothing", [](ContentListController& c, const ContentBean& n) {
             // An emptied transcript is a valid save: the note stays listed, with no text, and
             // does not fall back to its old one.
             ContentBean edited = n;
             edited.content.clear();
             c.editContentSave(n, edited);
         }, "", true, {key(2)}},
        {"voice editor cancelled", [](ContentListController& c, const ContentBean& n) { c.cancelEdit(n); }, "note 2",
         true, {key(2)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Reads the stored notes again, so one case's result does not leak into the next: after
        // the first case set "changed", the second expects "note 2".
        page->refreshPage();
        listVm->editContent(listed(2));
        // Drops what opening the editor recorded, leaving only the effects of its end.
        related.clear();
        rowUpdates.clear();
        k.end(*listVm, listed(2));
        EXPECT_TRUE(editing().isEmpty());
        EXPECT_EQ(getCopyValue(listed(2).content), k.text);
        EXPECT_EQ(ContentController::isInPlaceEditing, k.stillInPlace);
        EXPECT_EQ(related, k.announced);
        EXPECT_EQ(rowUpdates, QList<QStringList>{QStringList{key(2)}});
        // The voice editor's ends leave the static flag set, and the next case must not start with
        // it.
        ContentController::isInPlaceEditing = false;
    }
}

TEST_F(ContentListControllerTest, TheVoiceEditorsSaveKeepsTheFormattingOfEachItem) {
    storeNotes(1, 1);
    page->refreshPage();
    ContentBean edited = listed(1);
    // One item with two attributes replaces the plain text; comparing its JSON would show a lost
    // or altered attribute that a comparison of the text alone would miss.
    edited.content = {ContentItem::fromJson(QJsonObject{{"insert", "bold\n"}, {"attributes", QJsonObject{{"bold", true}, {"header", 2}}}})};
    listVm->editContentSave(listed(1), edited);
    ASSERT_EQ(listed(1).content.size(), 1);
    EXPECT_EQ(listed(1).content.first().toJson(), edited.content.first().toJson());
}

// The two listeners belong to different objects, so closing has to drop the event's whole listener
// list and not only those of one owner.
TEST_F(ContentListControllerTest, ClosingDropsEveryAdUpdataCallbackAndRemovalIsHarmlessTwice) {
    QObject other;
    eventBus().on(ContentListController::kAdUpdata, &other, [](const QVariant&) {});
    eventBus().on(ContentListController::kAdUpdata, &owner, [](const QVariant&) {});
    ASSERT_EQ(eventBus().listenerCount(ContentListController::kAdUpdata), 2);
    storeNotes(1, 2);
    page->refreshPage();
    // Built without arguments it takes the registered controllers, and the test owns it, so it can
    // outlive them.
    auto list = std::make_unique<ContentList>();  // the registered controllers
    PageControllers::removeAll();
    // The second call finds nothing left to remove and must change nothing.
    PageControllers::removeAll();
    EXPECT_EQ(ServiceRegistry::find<ContentListController>(), nullptr);
    EXPECT_EQ(ServiceRegistry::find<ContentController>(), nullptr);
    EXPECT_EQ(eventBus().listenerCount(ContentListController::kAdUpdata), 0);
    // The list outlives its controllers: it empties and still draws.
    EXPECT_EQ(list->noteModel()->rowCount(), 0);
    list->resize(400, 400);
    list->show();
    ASSERT_TRUE(waitUntil([&] { return list->paintedFrames() > 0; }));
    // The id no longer has a row in the emptied list; the request must pass without effect.
    list->rebuildRows({key(1)});
    QCoreApplication::processEvents();
    // Both controllers are gone, so the pointers are cleared before the fixture's teardown can use
    // them.
    page = nullptr;
    listVm = nullptr;
}

// The save-as copies run under one set, the controller's: a save of a note
// whose copy is running is refused.
TEST_F(ContentListControllerTest, SaveAsCopiesShareTheControllersSet) {
    QStringList warnings;
    // The presenter captures a local list, so it is replaced at the end of the test, before that
    // list goes out of scope.
    ToastUtil::setPresenter([&](ToastUtil::Kind, const QString& text) { warnings << text; });
    // Marks the note by hand as if its copy were running, so no real copy is needed to provoke the
    // refusal.
    listVm->savingIds->append(key(1));
    bool done = false;
    // The completion callback runs even when the save is refused, so a caller waiting for it is
    // not left hanging.
    ContentUtils::downloadFile(note(1), nullptr, listVm->savingIds, listVm->fileId, listVm->imageBytes, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(warnings, QStringList{QString::fromUtf8(ContentUtils::kSavingText)});
    EXPECT_EQ(*listVm->savingIds, QStringList{key(1)}) << "the running copy keeps its mark";
    ToastUtil::setPresenter({});
}

}  // namespace
