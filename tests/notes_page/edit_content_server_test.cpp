// Saving a note edited in place, against the development server: what each
// save sends, the rows after the reply, failures, follow-up records, and
// saves that overlap or outlive their editor.
#include "db/db_manager.h"
#include "pages/content/widget/edit_content/edit_content_save.h"
#include "outbound_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/edit_content/edit_content.h"
#include "pages/content/widget/edit_content/edit_content_controller.h"
#include "pages/content/widget/edit_content/edit_save_queue.h"
#include "offline/note_sync_state.h"
#include "utils/clock.h"
#include "connectivity/connectivity_manager.h"
#include "sync_manager/content_data_utils.h"
#include "utils/toast_util.h"
#include "db/utils_db.h"
#include "widget/quill_screen/custom_quill_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

namespace {

using test::waitUntil;

ContentItem item(const QString& text, std::optional<ElementType> type = std::nullopt) {
    ContentItem i;
    i.insert = text;
    if (type) i.attributes.type = type;
    return i;
}

QJsonObject op(const QString& text) { return QJsonObject{{"insert", text}}; }

class EditContentSaveTest : public test::OutboundTest {
protected:
    void SetUp() override {
        OutboundTest::SetUp();
        ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
        ContentController::isInPlaceEditing = false;
        ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString> done) {
            toasts << text;
            if (done) done(QString());
        });
        connectChannel();
        page = std::make_unique<ContentController>(nullptr, nullptr, channel.get());
        list = std::make_unique<ContentListController>(page.get(), nullptr, channel.get());
    }
    void TearDown() override {
        list.reset();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ToastExt::setPresenter({});
        ConnectivityManager::getInstance().update({QStringLiteral("none")});
        ContentController::isInPlaceEditing = false;
        OutboundTest::TearDown();
    }

    // A note in step with the server, stored here (row, file rows, tag
    // links) and there, and listed.
    ContentBean storeNote(const QString& id, const QList<ContentItem>& content, const QString& type = "text",
                          const QList<Media>& files = {}, const QStringList& tags = {}) {
        ContentBean n;
        n.id = n.uniqueId = id;
        n.userId = kUserId;
        n.content = content;
        n.type = type;
        n.createTime = n.updateTime = 1700000000;
        n.isUploadSuccess = UploadStatusType::uploadSuccess;
        n.attachment = files;
        n.tags = tags;
        EXPECT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
        if (!files.isEmpty()) { EXPECT_TRUE(Utils::updataFileNoteList(id, files)); }
        QList<QVariantMap> links;
        for (const QString& t : tags) links.append({{"name", t}, {"action", 0}});
        if (!links.isEmpty()) { EXPECT_TRUE(Utils::setTagTableList(id, kUserId, links)); }
        QJsonArray media;
        for (const Media& m : files) media.append(QJsonObject{{"file_id", m.id}, {"url", m.url}, {"name", m.name}});
        server->store().putNote(kUserId, {{"unique_id", id},
                                          {"content", QString::fromUtf8(QJsonDocument(contentToJson(content)).toJson(QJsonDocument::Compact))},
                                          {"type", 1}, {"status", 1}, {"attachment", media},
                                          {"tags", QJsonArray::fromStringList(tags)},
                                          {"create_time", 1700000000}, {"update_time", 1700000000}});
        page->refreshPage();
        return n;
    }
    static Media uploaded(const QString& id) {
        Media m;
        m.id = id;
        m.name = id + ".png";
        m.url = "http://127.0.0.1:9/files/" + m.name;
        m.path = "image/" + m.name;
        m.size = 10;
        m.action = 0;
        m.type = "image";
        return m;
    }
    std::unique_ptr<EditContentController> open(const ContentBean& note, bool isAppend = false) {
        auto vm = std::make_unique<EditContentController>(isAppend, page.get(), list.get(), channel.get());
        vm->pageData = note;
        vm->initialType = note.type;
        vm->isVideoSelected = note.type == "video" || note.type == "textAndVideo";
        vm->initData();
        return vm;
    }
    void save(EditContentController& vm) {
        bool done = false;
        vm.updateContent([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // The requests of the event the server received, in order.
    QList<QJsonObject> sent(const QString& event) const {
        QList<QJsonObject> out;
        for (const auto& r : server->store().received("ws")) {
            if (r.method != "FRAME" || r.path != event) continue;
            const QJsonObject frame = QJsonDocument::fromJson(r.body).object();
            EXPECT_TRUE(frame.value("request_id").toString().startsWith("edit_"));
            out.append(QJsonDocument::fromJson(frame.value("request").toString().toUtf8()).object());
        }
        return out;
    }
    ContentBean stored(const QString& id) const { return ContentBean::fromJson(noteRow(id)); }
    const ContentBean* listed(const QString& id) const {
        for (const ContentBean& n : page->noteList.value())
            if (n.uniqueId == id) return &n;
        return nullptr;
    }
    db::Rows rows(const QString& table, const QString& id) const {
        return DBActionHelper::findOrcondition(table, {{"unique_id", id}});
    }
    QJsonObject onServer(const QString& id) const {
        for (const QJsonValue& v : server->store().notes(kUserId, 0, 0, std::numeric_limits<int>::max()))
            if (v.toObject().value("unique_id").toString() == id) return v.toObject();
        return {};
    }
    void delayReplies(const QString& event, int count, int ms) {
        DevWsFault f;
        f.event = event;
        f.remaining = count;
        f.delayMs = ms;
        server->ws().addFault(f);
    }

    QStringList toasts;
    std::unique_ptr<ContentController> page;
    std::unique_ptr<ContentListController> list;
};

// Only the text changed: "update_content" with the note's keys and neither
// "block_tags" nor "quotes"; the reply's content is no number, so the
// update time is now; the edit has ended and the note is in step.
TEST_F(EditContentSaveTest, ATextChangeSendsUpdateContentWithoutTagsOrQuotes) {
    const ContentBean note = storeNote("t1", {item("old text\n")});
    ContentController::isInPlaceEditing = true;
    auto vm = open(note);
    vm->controller()->setDelta({op("new "), op("text\n")});
    // Later than the note's own times, so that "now" is told apart.
    const qint64 later = clock->clock.nowSeconds() + 6;
    ASSERT_TRUE(advanceUntil([&] { return clock->clock.nowSeconds() >= later; }));
    save(*vm);

    EXPECT_TRUE(sent("update_block").isEmpty());
    const QList<QJsonObject> bodies = sent("update_content");
    ASSERT_EQ(bodies.size(), 1);
    const QJsonObject& body = bodies.first();
    EXPECT_EQ(body.keys(), (QStringList{"attr", "content", "create_time", "parent_id", "type", "unique_id"}));
    EXPECT_TRUE(body.value("parent_id").isNull()) << "present, and null for a top-level note";
    EXPECT_EQ(body.value("unique_id").toString(), QString("t1"));
    EXPECT_EQ(body.value("type").toInt(), 1);
    EXPECT_EQ(body.value("create_time").toInteger(), 1700000000);
    ASSERT_EQ(body.value("content").toArray().size(), 1) << "equal neighbours are joined";
    EXPECT_EQ(body.value("content").toArray().first().toObject().value("insert").toString(), QString("new text\n"));

    const ContentBean after = stored("t1");
    EXPECT_EQ(getCopyValue(after.content), QString("new text"));
    EXPECT_EQ(after.isUploadSuccess, UploadStatusType::syncSuccess);
    EXPECT_EQ(after.updateTime, clock->clock.nowSeconds());
    ASSERT_NE(listed("t1"), nullptr);
    EXPECT_EQ(listed("t1")->isUploadSuccess, UploadStatusType::syncSuccess);
    EXPECT_EQ(getCopyValue(listed("t1")->content), QString("new text"));
    EXPECT_FALSE(ContentController::isInPlaceEditing);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(EditSaveQueue::unfinished("t1"), 0);
}

// A save the database refuses keeps nothing and sends nothing: the editor
// stays open with the user's text, and the user is told.
TEST_F(EditContentSaveTest, ASaveTheDatabaseRefusesKeepsTheEditorOpenAndSendsNothing) {
    const ContentBean note = storeNote("t9", {item("old text\n")});
    page->refreshPage();
    ContentController::isInPlaceEditing = true;
    auto vm = open(note);
    vm->controller()->setDelta({op("new text\n")});
    ASSERT_TRUE(DBManager::instance().executeSql(
        "CREATE TRIGGER refuse_edit BEFORE UPDATE ON TABLE_NOTE_LIST BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    save(*vm);
    EXPECT_EQ(toasts, QStringList{EditContentSave::kStoreFailed});
    EXPECT_TRUE(sent("update_content").isEmpty());
    EXPECT_TRUE(ContentController::isInPlaceEditing) << "the editor did not close as if saved";
    EXPECT_EQ(getCopyValue(stored("t9").content), QString("old text"));
}

// An uploaded picture removed: "update_block" lists it with action 2; after
// the 200 its file row is gone and the note holds no attachment any more.
TEST_F(EditContentSaveTest, RemovingAnUploadedPictureSendsItWithActionTwoAndItsRowGoes) {
    const Media up = uploaded("f-up");
    const ContentBean note = storeNote("p1", {item("with picture\n")}, "textAndImage", {up});
    ASSERT_EQ(rows(DbTables::noteFile, "p1").size(), 1);
    auto vm = open(note);
    ASSERT_EQ(vm->imageList.value().size(), 1);
    vm->removeEntry(0);
    EXPECT_EQ(vm->imageList.value().size(), 1) << "kept, marked removed, until the save";
    EXPECT_TRUE(vm->shownImages().isEmpty());
    save(*vm);

    EXPECT_TRUE(sent("update_content").isEmpty());
    const QList<QJsonObject> bodies = sent("update_block");
    ASSERT_EQ(bodies.size(), 1);
    const QJsonObject body = bodies.first();
    for (const char* key : {"is_collect", "is_todo", "status", "attachment", "parent_id"})
        EXPECT_TRUE(body.contains(QLatin1String(key))) << key;
    const QJsonArray files = body.value("attachment").toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().toObject().value("file_id").toString(), QString("f-up"));
    EXPECT_EQ(files.first().toObject().value("action").toInt(), 2);
    EXPECT_EQ(body.value("type").toInt(), 1) << "no picture stays: a text note";

    EXPECT_TRUE(rows(DbTables::noteFile, "p1").isEmpty());
    EXPECT_TRUE(stored("p1").attachment.isEmpty());
    EXPECT_EQ(stored("p1").isUploadSuccess, UploadStatusType::syncSuccess);
    EXPECT_TRUE(onServer("p1").value("attachment").toArray().isEmpty());
}

// A picture added: uploaded first, then sent with action 1 and its place on
// the object store; after the 200 its row and the note's copy have action 0.
TEST_F(EditContentSaveTest, AnAddedPictureIsUploadedThenSentAndIsInStepAfterTheReply) {
    const ContentBean note = storeNote("a1", {item("text\n")});
    auto vm = open(note);
    const QString path = writeAppFile("new.png", QByteArray(64, 'p'));
    bool added = false;
    vm->addPicked({path}, [&] { added = true; });
    ASSERT_TRUE(added);
    ASSERT_EQ(vm->imageList.value().size(), 1);
    EXPECT_TRUE(vm->isChanged);
    save(*vm);

    const QList<QJsonObject> bodies = sent("update_block");
    ASSERT_EQ(bodies.size(), 1);
    const QJsonArray files = bodies.first().value("attachment").toArray();
    ASSERT_EQ(files.size(), 1);
    const QJsonObject file = files.first().toObject();
    EXPECT_EQ(file.value("action").toInt(), 1);
    EXPECT_TRUE(file.value("url").toString().startsWith("http")) << "the object store's address, not the local path";
    EXPECT_EQ(file.value("size").toInt(), 64);
    EXPECT_EQ(bodies.first().value("type").toInt(), 30);

    const db::Rows fileRows = rows(DbTables::noteFile, "a1");
    ASSERT_EQ(fileRows.size(), 1);
    EXPECT_EQ(fileRows.first().value("action").toInt(), 0);
    EXPECT_EQ(fileRows.first().value("url").toString(), file.value("url").toString());
    const ContentBean after = stored("a1");
    ASSERT_EQ(after.attachment.size(), 1);
    EXPECT_EQ(after.attachment.first().action, 0);
    EXPECT_EQ(after.attachment.first().url, file.value("url").toString());
    EXPECT_EQ(after.type, QString("textAndImage"));
    EXPECT_EQ(after.isUploadSuccess, UploadStatusType::syncSuccess);
}

// The upload fails: nothing is sent, the note is failed and pending, and
// keeps every strip entry, the removed one included, for the next save.
TEST_F(EditContentSaveTest, AFailedUploadSendsNothingAndKeepsEveryEntry) {
    const ContentBean note = storeNote("u1", {item("text\n")}, "textAndImage", {uploaded("f-old")});
    auto vm = open(note);
    vm->removeEntry(0);
    bool added = false;
    vm->addPicked({writeAppFile("fresh.png", QByteArray(32, 'q'))}, [&] { added = true; });
    ASSERT_TRUE(added);
    objectStore->failNextUploads(1);
    save(*vm);

    EXPECT_TRUE(sent("update_block").isEmpty());
    EXPECT_TRUE(sent("update_content").isEmpty());
    const ContentBean after = stored("u1");
    EXPECT_EQ(after.isUploadSuccess, UploadStatusType::uploadFail);
    EXPECT_EQ(after.noteStatus, BlockActiveType::edit);
    ASSERT_EQ(after.attachment.size(), 2);
    EXPECT_EQ(after.attachment.at(0).id, QString("f-old"));
    EXPECT_EQ(after.attachment.at(0).action, 2);
    EXPECT_EQ(after.attachment.at(1).action, 1);
    EXPECT_EQ(rows(DbTables::noteFile, "u1").size(), 2) << "the new file's row waits with the removed one's";
    EXPECT_EQ(toasts, QStringList{"更新失败"});
    ASSERT_NE(listed("u1"), nullptr);
    EXPECT_EQ(listed("u1")->isUploadSuccess, UploadStatusType::uploadFail);
}

// A pulled note whose file was never uploaded names the user's SSH key: an
// edit of its text does not read that file; nothing reaches the store or the
// server, and the note waits, failed, as for any upload that cannot be made.
TEST_F(EditContentSaveTest, AnEditNeverUploadsAFileAPulledNoteNamesOutsideTheUsersFolder) {
    const QString key = root() + "/.ssh/id_rsa";
    QDir().mkpath(QFileInfo(key).absolutePath());
    QFile f(key);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-----BEGIN OPENSSH PRIVATE KEY-----");
    f.close();
    Media hostile;
    hostile.id = "f-key";
    hostile.name = "id_rsa";
    hostile.path = hostile.url = key;
    hostile.action = 1;
    hostile.type = "image";
    const ContentBean note = storeNote("k1", {item("text\n")}, "textAndImage", {hostile});
    auto vm = open(note);
    ASSERT_EQ(vm->imageList.value().size(), 1) << "the file is listed, as it exists";
    vm->controller()->setDelta(QJsonArray{op("changed text\n")});
    save(*vm);

    EXPECT_EQ(objectStore->uploadTokensIssued(), 0);
    EXPECT_EQ(objectStore->requests(), 0);
    EXPECT_TRUE(sent("update_block").isEmpty());
    EXPECT_TRUE(sent("update_content").isEmpty());
    EXPECT_EQ(stored("k1").isUploadSuccess, UploadStatusType::uploadFail);
}

// "#a" renamed "#b" in the text: a removed, b added; after the 200 the note's
// tag links hold b alone, in step, and b is one of the user's tags.
TEST_F(EditContentSaveTest, RenamingATagInTheTextSendsBothTagChanges) {
    const ContentBean note = storeNote("g1", {item("#a", ElementType::tag), item(" rest\n")}, "text", {}, {"a"});
    auto vm = open(note);
    vm->controller()->setDelta({QJsonObject{{"insert", "#b"}, {"attributes", QJsonObject{{"type", "tag"}}}},
                                op(" rest\n")});
    save(*vm);

    const QList<QJsonObject> bodies = sent("update_content");
    ASSERT_EQ(bodies.size(), 1);
    const QJsonArray tags = bodies.first().value("block_tags").toArray();
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags.at(0).toObject().value("name").toString(), QString("a"));
    EXPECT_EQ(tags.at(0).toObject().value("action").toInt(), 2);
    EXPECT_EQ(tags.at(1).toObject().value("name").toString(), QString("b"));
    EXPECT_EQ(tags.at(1).toObject().value("action").toInt(), 1);
    for (const QJsonValue& t : tags) {
        EXPECT_EQ(t.toObject().value("unique_id").toString(), QString("g1"));
        EXPECT_EQ(t.toObject().value("create_time").toInteger(), clock->clock.nowSeconds());
    }
    const db::Rows links = rows(DbTables::blockTag, "g1");
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().value("name").toString(), QString("b"));
    EXPECT_EQ(links.first().value("action").toInt(), 0);
    EXPECT_EQ(DBActionHelper::findOrcondition(DbTables::tagList, {{"name", "b"}}).size(), 1);
    EXPECT_EQ(onServer("g1").value("tags").toArray(), QJsonArray{"b"});
}

// A reply other than 200 (a server refusal, or the channel down: -1) marks
// the note failed, pending unless it never reached the server, with the
// new text kept and "更新失败" shown.
TEST_F(EditContentSaveTest, ARefusedOrUnsentSaveMarksTheNoteFailedWithItsNewText) {
    struct Case {
        const char* name;
        BlockActiveType before;
        bool refuse;  // else the channel is down
        BlockActiveType after;
    };
    int i = 0;
    for (const Case& c : {Case{"refused", BlockActiveType::unthing, true, BlockActiveType::edit},
                          Case{"refused, never uploaded", BlockActiveType::add, true, BlockActiveType::add},
                          Case{"not connected", BlockActiveType::unthing, false, BlockActiveType::edit}}) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        const QString id = QString("r%1").arg(++i);
        ContentBean note = storeNote(id, {item("before\n")});
        note.noteStatus = c.before;
        // The stored state is the one the save moves on.
        if (c.before == BlockActiveType::add) note.isUploadSuccess = UploadStatusType::notUpload;
        ASSERT_TRUE(DBActionHelper::updateById(ContentBean(note).toDBJson()));
        if (c.refuse) {
            DevWsFault f;
            f.event = "update_content";
            f.remaining = 1;
            f.code = 500;
            server->ws().addFault(f);
        } else {
            channel->closeSocket();
        }
        auto vm = open(note);
        vm->controller()->setDelta({op("after\n")});
        save(*vm);
        const ContentBean after = stored(id);
        EXPECT_EQ(after.isUploadSuccess, UploadStatusType::uploadFail);
        EXPECT_EQ(after.noteStatus, c.after);
        EXPECT_EQ(getCopyValue(after.content), QString("after"));
        EXPECT_EQ(toasts, QStringList{"更新失败"});
    }
}

// A second save of the note while the first one's reply is still out: the
// second is sent only after that reply, which is then not applied (the
// newer text stays, still saving); the second's reply puts the note in step
// with the newer text, here and on the server. The second goes as the whole
// note: when it was saved, the first's answer (and so what the service
// holds) was not known.
TEST_F(EditContentSaveTest, AStaleReplyDoesNotOverwriteANewerSave) {
    const ContentBean note = storeNote("s1", {item("zero\n")});
    delayReplies("update_content", 1, 3000);
    delayReplies("update_block", 1, 3000);
    auto first = open(note);
    first->controller()->setDelta({op("first\n")});
    bool firstDone = false;
    first->updateContent([&] { firstDone = true; });
    ASSERT_TRUE(waitUntil([&] { return sent("update_content").size() == 1; }));

    ASSERT_NE(listed("s1"), nullptr);
    auto second = open(*listed("s1"));
    second->controller()->setDelta({op("second\n")});
    bool secondDone = false;
    second->updateContent([&] { secondDone = true; });
    EXPECT_EQ(getCopyValue(stored("s1").content), QString("second"));
    EXPECT_EQ(EditSaveQueue::unfinished("s1"), 2);

    ASSERT_TRUE(advanceUntil([&] { return firstDone; }));
    EXPECT_FALSE(secondDone);
    EXPECT_EQ(getCopyValue(stored("s1").content), QString("second")) << "the older reply wrote nothing";
    EXPECT_EQ(stored("s1").isUploadSuccess, UploadStatusType::uploading);
    EXPECT_EQ(getCopyValue(listed("s1")->content), QString("second"));

    ASSERT_TRUE(advanceUntil([&] { return secondDone; }));
    const QList<QJsonObject> bodies = sent("update_content") + sent("update_block");
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(sent("update_block").size(), 1);
    EXPECT_EQ(bodies.at(0).value("content").toArray().first().toObject().value("insert").toString(), QString("first\n"));
    EXPECT_EQ(bodies.at(1).value("content").toArray().first().toObject().value("insert").toString(), QString("second\n"));
    EXPECT_EQ(getCopyValue(stored("s1").content), QString("second"));
    EXPECT_EQ(stored("s1").isUploadSuccess, UploadStatusType::syncSuccess);
    EXPECT_EQ(listed("s1")->isUploadSuccess, UploadStatusType::syncSuccess);
    EXPECT_TRUE(onServer("s1").value("content").toString().contains("second"));
    EXPECT_EQ(EditSaveQueue::unfinished("s1"), 0);
}

// Another device's newer form is pulled while the save is out (the service
// took it first, and this save after it): the save's reply leaves the row
// as that form, pending, and the next replay gives it to the service, so
// the newer form wins everywhere.
TEST_F(EditContentSaveTest, ASaveOvertakenWhileOutLeavesTheNewerFormToGoOut) {
    const ContentBean note = storeNote("o1", {item("zero\n")});
    delayReplies("update_content", 1, 3000);
    auto vm = open(note);
    vm->controller()->setDelta({op("mine\n")});
    bool done = false;
    vm->updateContent([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return sent("update_content").size() == 1; }));
    const QJsonObject theirs{
        {"unique_id", "o1"},
        {"content", QString::fromUtf8(QJsonDocument(contentToJson({item("theirs\n")})).toJson(QJsonDocument::Compact))},
        {"type", "1"},
        {"status", 1},
        {"create_time", "1700000000"},
        {"update_time", QString::number(Clock::instance().nowSeconds() + 1)}};
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList(QList<QJsonObject>{theirs}).committed);

    ASSERT_TRUE(advanceUntil([&] { return done; }));
    EXPECT_EQ(getCopyValue(stored("o1").content), QString("theirs"));
    EXPECT_TRUE(NoteSyncState::awaitsEdit(stored("o1")));
    ASSERT_NE(listed("o1"), nullptr);
    EXPECT_EQ(getCopyValue(listed("o1")->content), QString("theirs"));

    replay();
    EXPECT_TRUE(onServer("o1").value("content").toString().contains("theirs"));
    EXPECT_EQ(stored("o1").isUploadSuccess, UploadStatusType::syncSuccess);
}

// A save that waits its turn behind an earlier one of the note is overtaken
// like one that is out: the other device's newer form pulled meanwhile is
// the note, so the waiting save's older text does not go out over it (it
// did, and the other device's later edit was lost everywhere).
TEST_F(EditContentSaveTest, ASaveOvertakenWhileItWaitsItsTurnSendsNothingOverTheNewerForm) {
    const ContentBean note = storeNote("w1", {item("zero\n")});
    delayReplies("update_content", 1, 3000);
    auto first = open(note);
    first->controller()->setDelta({op("first\n")});
    bool firstDone = false;
    first->updateContent([&] { firstDone = true; });
    ASSERT_TRUE(waitUntil([&] { return sent("update_content").size() == 1; }));
    ASSERT_NE(listed("w1"), nullptr);
    auto second = open(*listed("w1"));
    second->controller()->setDelta({op("second\n")});
    bool secondDone = false;
    second->updateContent([&] { secondDone = true; });
    const QJsonObject theirs{
        {"unique_id", "w1"},
        {"content", QString::fromUtf8(QJsonDocument(contentToJson({item("theirs\n")})).toJson(QJsonDocument::Compact))},
        {"type", "1"},
        {"status", 1},
        {"create_time", "1700000000"},
        {"update_time", QString::number(Clock::instance().nowSeconds() + 1)}};
    ASSERT_TRUE(server->store().putNote(kUserId, theirs));
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList(QList<QJsonObject>{theirs}).committed);

    ASSERT_TRUE(advanceUntil([&] { return firstDone && secondDone; }));
    EXPECT_TRUE(sent("update_block").isEmpty());
    EXPECT_EQ(sent("update_content").size(), 1);
    EXPECT_EQ(getCopyValue(stored("w1").content), QString("theirs"));
    ASSERT_NE(listed("w1"), nullptr);
    EXPECT_EQ(getCopyValue(listed("w1")->content), QString("theirs"));
    replay();
    EXPECT_TRUE(onServer("w1").value("content").toString().contains("theirs"));
    EXPECT_FALSE(NoteSyncState::isSending(stored("w1")));
    EXPECT_EQ(EditSaveQueue::unfinished("w1"), 0);
}

// The star, to-do and status go (and stay) as the row holds them when the
// save goes out, never as the editor had them when it opened. A star whose
// own request failed is pending: the save sends the whole note, else the
// service would answer 200 without the star and the note would count as in
// step. A to-do the other device set while the editor was open is kept, and
// the in-step note's save sends only its text.
TEST_F(EditContentSaveTest, ASaveCarriesAndKeepsTheRowsFlagsNotTheEditorsCopy) {
    const QString user = QString(kUserId);
    const ContentBean starred = storeNote("f1", {item("star pending\n")});
    const ContentBean todo = storeNote("f2", {item("todo pushed\n")});
    auto vmStarred = open(starred);
    auto vmTodo = open(todo);
    // While the editors are open: a star whose request was refused, and the
    // other device's to-do.
    ASSERT_TRUE(NoteSyncState::record("f1", user, NoteSyncState::Event::flagChanged, {{"is_collect", 1}}));
    ASSERT_TRUE(NoteSyncState::record("f1", user, NoteSyncState::Event::refused));
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "f2"}}, {{"is_todo", 1}}));
    QJsonObject pushed = onServer("f2");
    pushed.insert("is_todo", 1);
    ASSERT_TRUE(server->store().putNote(kUserId, pushed));

    vmStarred->controller()->setDelta({op("star pending, edited\n")});
    save(*vmStarred);
    vmTodo->controller()->setDelta({op("todo pushed, edited\n")});
    save(*vmTodo);

    const QList<QJsonObject> blocks = sent("update_block");
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks.first().value("unique_id").toString(), QString("f1"));
    EXPECT_EQ(blocks.first().value("is_collect").toInt(), 1) << "the row's star, not the editor's";
    EXPECT_EQ(blocks.first().value("status").toInt(), 1);
    ASSERT_EQ(sent("update_content").size(), 1);
    EXPECT_EQ(sent("update_content").first().value("unique_id").toString(), QString("f2"));

    struct Expected {
        const char* id;
        const char* flag;
        const char* text;
    };
    for (const Expected& e : {Expected{"f1", "is_collect", "star pending, edited"},
                              Expected{"f2", "is_todo", "todo pushed, edited"}}) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(noteRow(e.id).value(e.flag).toInt(), 1) << "the row keeps its flag";
        EXPECT_EQ(onServer(e.id).value(e.flag).toInt(), 1) << "the service holds it";
        EXPECT_TRUE(onServer(e.id).value("content").toString().contains(e.text));
        EXPECT_EQ(stored(e.id).isUploadSuccess, UploadStatusType::syncSuccess);
        ASSERT_NE(listed(e.id), nullptr);
        EXPECT_EQ(listed(e.id)->isCollect.value_or(0) + listed(e.id)->isTodo.value_or(0), 1) << "the card shows the flag";
    }
}

// The other device's star reached the service just before this save's
// "update_block", which carries the flags as the row held them (no star yet)
// and so set the star back there. Its push comes while the save is out,
// stamped before the save (older than the row) or after it. The row takes
// the star, and once the edit is in, the star goes again by its own request:
// the service and this device end with it (and the peers, which take no
// flag from an edit's push, keep it).
TEST_F(EditContentSaveTest, TheOtherDevicesStarPushedWhileASaveIsOutOutlivesTheFlagsTheSaveCarried) {
    page->listenerSocket();
    for (const qint64 pushedAfter : {qint64(-1), qint64(1)}) {  // seconds from the save's time
        const QString id = pushedAfter < 0 ? "star-before" : "star-after";
        SCOPED_TRACE(id.toStdString());
        const ContentBean note = storeNote(id, {item("with picture\n")}, "textAndImage", {uploaded("f-" + id)});
        QJsonObject theirs = onServer(id);
        theirs.insert("is_collect", 1);
        ASSERT_TRUE(server->store().putNote(kUserId, theirs));
        delayReplies("update_block", 1, 3000);
        auto vm = open(note);
        vm->removeEntry(0);
        bool done = false;
        vm->updateContent([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return frames({"update_block"}, id) == 1; }));
        EXPECT_EQ(onServer(id).value("is_collect").toInt(), 0) << "the save set the star back on the service";
        const QJsonObject content{{"unique_id", id}, {"is_collect", 1}};
        const QJsonObject push{
            {"request_id", ""}, {"event", "sync_update_collect"}, {"code", 100},
            {"message", QString::number(stored(id).updateTime.value_or(0) + pushedAfter)},
            {"content", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
        server->ws().sendRaw(QJsonDocument(push).toJson(QJsonDocument::Compact));
        ASSERT_TRUE(waitUntil([&] { return stored(id).isCollect == 1; })) << "the row takes the star";

        ASSERT_TRUE(advanceUntil([&] { return done; }));
        replay();
        ASSERT_TRUE(advanceUntil([&] {
            return NoteSyncState::pendingFlags(id, kUserId) == 0 && !NoteSyncState::isSending(stored(id));
        }));
        EXPECT_EQ(onServer(id).value("is_collect").toInt(), 1);
        EXPECT_EQ(stored(id).isCollect, 1);
        EXPECT_TRUE(NoteSyncState::isInStep(stored(id)));
        EXPECT_TRUE(onServer(id).value("attachment").toArray().isEmpty()) << "the edit is in too";
    }
}

// The editor and its controller are gone before the reply: the save still
// applies it to the row and the list.
TEST_F(EditContentSaveTest, ASaveOutlivesItsViewAndRegistryEntry) {
    const ContentBean note = storeNote("v1", {item("old\n")});
    delayReplies("update_content", 1, 3000);
    EditContent::Settings settings = EditContent::listRow(note);
    settings.page = page.get();
    settings.listVm = list.get();
    settings.channel = channel.get();
    auto* view = new EditContent(note, [] {}, settings);
    const QString tag = view->registryTag();
    ASSERT_NE(EditContentControllers::find(tag), nullptr);
    view->controller()->controller()->replaceText(0, 0, QString("new "));
    view->save();
    ASSERT_TRUE(waitUntil([&] { return sent("update_content").size() == 1; }));
    EXPECT_EQ(stored("v1").isUploadSuccess, UploadStatusType::uploading);

    delete view;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(EditContentControllers::find(tag), nullptr);

    ASSERT_TRUE(advanceUntil([&] { return stored("v1").isUploadSuccess == UploadStatusType::syncSuccess; }));
    EXPECT_EQ(getCopyValue(stored("v1").content), QString("new old"));
    EXPECT_EQ(listed("v1")->isUploadSuccess, UploadStatusType::syncSuccess);
}

// A follow-up record edited in its dialog: the dialog is told to close at
// once, the request names the parent, and the parent's row is refreshed
// (with the record's new text), not a row of the record.
TEST_F(EditContentSaveTest, AFollowUpRecordSavedInItsDialogRefreshesItsParent) {
    storeNote("parent", {item("parent\n")});
    ContentBean record;
    record.id = record.uniqueId = "record";
    record.userId = kUserId;
    record.parentId = "parent";
    record.content = {item("old record\n")};
    record.type = "text";
    record.createTime = record.updateTime = 1700000001;
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, record.toDBJson()));
    server->store().putNote(kUserId, {{"unique_id", "record"}, {"parent_id", "parent"}, {"content", "[]"},
                                      {"type", 1}, {"status", 1}});
    page->refreshPage();
    ASSERT_NE(listed("parent"), nullptr);
    ASSERT_EQ(listed("parent")->appendRecords.size(), 1);
    EXPECT_EQ(listed("record"), nullptr);

    auto vm = open(record, true);
    QSignalSpy closing(vm.get(), &EditContentController::closeDialogRequested);
    QStringList saved;
    vm->onSaved = [&](const ContentBean& n) { saved << n.uniqueId; };
    vm->controller()->setDelta({op("new record\n")});
    bool done = false;
    vm->updateContent([&] { done = true; });
    EXPECT_EQ(closing.count(), 1) << "before the upload and the request";
    ASSERT_TRUE(waitUntil([&] { return done; }));

    ASSERT_EQ(sent("update_content").size(), 1);
    EXPECT_EQ(sent("update_content").first().value("parent_id").toString(), QString("parent"));
    ASSERT_EQ(listed("parent")->appendRecords.size(), 1);
    EXPECT_EQ(getCopyValue(listed("parent")->appendRecords.first().content), QString("new record"));
    EXPECT_EQ(listed("record"), nullptr);
    EXPECT_EQ(stored("record").isUploadSuccess, UploadStatusType::syncSuccess);
    EXPECT_EQ(saved, (QStringList{"parent", "parent"})) << "told at the edit's end and after the reply";
}

}  // namespace
