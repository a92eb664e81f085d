/*
 * Runs the operations of a note card against a stored and listed note, and checks their effect in
 * the database row, the listed copy, the toasts, the usage events, the clipboard and the log of
 * the faked services. The fixture puts recorders in place of toasts, event sending, pickers and
 * services during set-up; a test then stores a note, fetches the listed copy, calls the view model
 * and compares what was recorded. Connectivity, the clipboard and the list of ids barred from
 * upload are shared by the whole process, so tests that depend on them set or clear them first.
 * Operations that stay local can be checked at once, while those that try to send need a wait for
 * the failure to be reported.
 */
#include "support/test_env.h"
#include "notes_list_fixture.h"

#include "note_test_data.h"

#include "config/global.h"
#include "connectivity/connectivity_manager.h"
#include "constants/nte_operate_event.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "offline/note_sync_state.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "pages/content/widget/content_services.h"
#include "pages/content/widget/content_utils.h"
#include "sync_manager/content_data_utils.h"
#include "utils/clock.h"
#include "point/send_point_manager.h"
#include "utils/event_bus.h"
#include "utils/path_helper.h"
#include "utils/service_registry.h"
#include "utils/toast_util.h"
#include "widget/dialog/file_select_helper.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// Reduces a menu to its keys so that one comparison covers which entries are there and in what
// order. Labels and colours are not covered by it.
QStringList valuesOf(const QList<OperateItem>& items) {
    QStringList out;
    for (const OperateItem& i : items) out << i.value;
    return out;
}

using test::textOp;

// The size the clipboard must hand back.
const QSize kPictureSize(4, 3);

// Same colour, same bytes: the cache test compares the loaded bytes with a second call of this
// function instead of decoding them.
QByteArray pngBytes(QColor color) { return test::pngBytes(color, kPictureSize); }

// Stand-ins for the services other subsystems register; each counts its calls.
struct Calls {
    // Entries read "service:argument", such as "share:" followed by the note's id, so one list
    // shows who was called, with what and in which order.
    QStringList log;
};
// The registry takes ownership of the fake, so what it records goes into the fixture's Calls
// through a reference, where the tests can still read it.
class FakeRelate : public RelateHelper {
public:
    explicit FakeRelate(Calls& c) : calls(c) {}
    void showRelateNote(const ContentBean& n, QWidget*) override { calls.log << "related:" + n.uniqueId; }
    Calls& calls;
};
class FakeShare : public ShareHelper {
public:
    explicit FakeShare(Calls& c) : calls(c) {}
    void showSharePage(const ContentBean& n, QWidget*) override { calls.log << "share:" + n.uniqueId; }
    Calls& calls;
};
class FakeAppend : public AppendRecordDialog {
public:
    explicit FakeAppend(Calls& c) : calls(c) {}
    void showAppendRecordDialog(QWidget*, const ContentBean& n) override { calls.log << "append:" + n.uniqueId; }
    Calls& calls;
};
// Speech recognition that does not answer by itself: start() logs the request and parks the
// callback. A test can then look at the state in between, or change the row, before it delivers
// the answer by calling pending.
class FakeAsr : public AsrUtil {
public:
    explicit FakeAsr(Calls& c) : calls(c) {}
    void start(const QString& fileId, const QString&, AsrType type, std::optional<qint64>, QObject*,
               std::function<void(std::optional<QString>)> done) override {
        // For file "f1" and a type whose value is 1 the entry is "asr:f1:1".
        calls.log << "asr:" + fileId + ":" + QString::number(int(type));
        // A second start replaces a callback that has not been run yet, so a test delivers the
        // first answer before asking again.
        pending = std::move(done);
    }
    Calls& calls;
    // Tests take this out with std::exchange, which leaves it empty. If the next request never
    // reaches start(), calling it throws instead of quietly repeating the earlier answer.
    std::function<void(std::optional<QString>)> pending;
};

class CardOperationsTest : public test::NotesListTest {
protected:
    // The base set-up runs first because the connection to page further down needs it to exist.
    void SetUp() override {
        NotesListTest::SetUp();
        // The kind of toast is dropped; the tests compare texts alone.
        ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& text) { toasts << text; });
        // The "ext:" prefix keeps these toasts apart from the plain ones in the same list. The
        // completion is run at once with an empty string, so code that waits for the toast to end
        // goes on without a user.
        ToastExt::setPresenter([this](const QString& text, QObject*, Completion<QString> done) {
            toasts << "ext:" + text;
            if (done) done(QString());
        });
        // Keeps the last path segment without its query: "a/b/12?x=1" is recorded as "12", the
        // form that code() produces for comparison.
        SendPointManager::setHttpGet([this](const QString& path) { points << path.section('/', -1).section('?', 0, 0); });
        ServiceRegistry::put<RelateHelper>(std::make_unique<FakeRelate>(calls));
        ServiceRegistry::put<ShareHelper>(std::make_unique<FakeShare>(calls));
        ServiceRegistry::put<AppendRecordDialog>(std::make_unique<FakeAppend>(calls));
        auto fake = std::make_unique<FakeAsr>(calls);
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty. The registry owns the fake from then on.
        asr = fake.get();
        ServiceRegistry::put<AsrUtil>(std::move(fake));
        // The folder picker logs that it was opened and hands back no path, so a test can see that
        // saving was started without a place being chosen. The other picker stays unset.
        FileSelectHelper::setPickers({{}, [this] {
                                          calls.log << "pickFolder";
                                          return QString();
                                      }});
        // Each request is kept as its own list of ids, and an empty list is an entry too: the
        // tests look for exactly that one as the sign that the whole page is rebuilt.
        QObject::connect(page, &ContentController::rebuildRequested, &owner,
                         [this](const QStringList& ids) { rebuilds << ids; });
        // The tests reuse the same few note ids, so an id left here by an earlier deletion would
        // still be on the list when the next test checks it.
        Global::UnUpdateList.clear();
    }
    // The hooks capture this fixture, so they are taken out before it goes away. The base is torn
    // down last, the reverse of the set-up. One test also calls this in its middle to start
    // afresh, so it must leave a state that SetUp() can build on.
    void TearDown() override {
        ToastUtil::setPresenter({});
        ToastExt::setPresenter({});
        SendPointManager::setHttpGet(nullptr);
        FileSelectHelper::setPickers({});
        Global::UnUpdateList.clear();
        NotesListTest::TearDown();
    }
    // Gives the code as decimal text, since points holds the codes as they were cut out of the
    // request path.
    static QString code(PointActionType t) { return QString::number(PointActionTypes::code(t)); }
    static void setOnline(bool online) {
        ConnectivityManager::getInstance().update({online ? QStringLiteral("wifi") : QStringLiteral("none")});
    }
    // Stores the note and lists the first page.
    void list(ContentBean n) {
        // A fatal assertion leaves this helper but not the test that called it; that test goes on
        // with a note that is not listed.
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
        page->refreshPage();
    }
    // Null means the note is not in the current view. The result points into the page's own list,
    // so the tests ask again after each operation rather than keep it; where an old state is
    // wanted, they copy the note.
    const ContentBean* listed(const QString& id) const {
        test::waitUntil([&] { return !page->isQueryPending(); });  // a view change reads off the UI thread
        for (const ContentBean& b : page->noteList.value())
            if (b.uniqueId == id) return &b;
        return nullptr;
    }
    // Reads the table directly, past the page, so a change that reached the card but not the
    // database shows up. No value means the row is gone; tests that dereference the result count
    // on the row being there.
    std::optional<db::Row> row(const QString& id) const {
        const db::Rows rows = DBActionHelper::findOrcondition(DbTables::noteList, {{"unique_id", id}});
        if (rows.isEmpty()) return std::nullopt;
        return rows.first();
    }
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    QObject owner;
    QStringList toasts;
    QStringList points;  // event codes sent
    Calls calls;
    // Not owned: it points at the fake held by the registry.
    FakeAsr* asr = nullptr;
    QList<QStringList> rebuilds;
};

// ---- what a card offers ---------------------------------------------------------

TEST_F(CardOperationsTest, TheMenuOfACardFollowsItsNoteAndItsPlace) {
    // The defaults apply where a row leaves a field out. Writing {} for an enum field is not
    // leaving it out: it sets the enum to its zero value.
    struct Case {
        const char* name;
        QString type;
        QString text;  // "" for no content
        TransTexting trans = TransTexting::unTransText;
        IsParse parse = IsParse::unParse;
        bool starred = false, todo = false, share = false;
        QStringList expected;
    };
    const QStringList tail{"todo", "favor", "delete"};
    const QList<Case> cases{
        {"extraction running: copy alone", "text", "x", {}, IsParse::parse, true, true, true, {"copy"}},
        {"text, drop menu", "text", "x", {}, {}, false, false, false,
         {"related", "edit", "copy", "append", "todo", "favor", "delete"}},
        {"text, right click (share)", "text", "x", {}, {}, false, false, true,
         {"related", "edit", "copy", "append", "share", "todo", "favor", "delete"}},
        {"text starred and to-do", "text", "x", {}, {}, true, true, false,
         {"related", "edit", "copy", "append", "cancelTodo", "cancelCollect", "delete"}},
        {"text with only a line break: nothing to relate", "text", "\n", {}, {}, false, false, false,
         {"edit", "copy", "append", "todo", "favor", "delete"}},
        {"voice without transcript", "voice", "", {}, {}, false, false, false,
         {"append", "tranText", "todo", "favor", "downOther", "delete"}},
        {"voice whose transcript failed", "voice", "", TransTexting::transTextFail, {}, false, false, false,
         {"append", "tranText", "todo", "favor", "downOther", "delete"}},
        {"voice transcribed", "voice", "said", TransTexting::transTextSuccess, {}, false, false, false,
         {"related", "edit", "copy", "append", "todo", "favor", "downOther", "delete"}},
        {"audio without transcript, starred", "audio", "", {}, {}, true, false, false,
         {"append", "tranText", "todo", "cancelCollect", "downOther", "delete"}},
        {"image", "image", "", {}, {}, false, false, false, {"edit", "copy", "append", "todo", "favor", "delete"}},
        {"video", "video", "", {}, {}, false, false, false, {"edit", "append", "todo", "favor", "downOther", "delete"}},
        {"text and video", "textAndVideo", "x", {}, {}, false, false, false,
         {"related", "edit", "copy", "append", "todo", "favor", "downOther", "delete"}},
        {"text and audio", "textAndAudio", "x", {}, {}, false, false, false,
         {"related", "append", "todo", "favor", "downOther", "delete"}},
        {"file", "file", "report.pdf", {}, {}, false, false, false, {"append", "todo", "favor", "downOther", "delete"}},
        {"location", "location", "here", {}, {}, false, false, false, {"related", "append", "todo", "favor", "delete"}},
        {"text whose extraction failed is a text again", "text", "x", {}, IsParse::parseFail, false, false, false,
         {"related", "edit", "copy", "append", "todo", "favor", "delete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentBean n;
        n.type = c.type;
        // An empty text leaves the note without a single op, which is not the same as one op
        // holding an empty string; the predicates' test has a row for the latter.
        if (!c.text.isEmpty()) n.content = {textOp(c.text)};
        n.isTranslationText = c.trans;
        n.isParse = c.parse;
        n.isCollect = c.starred;
        n.isTodo = c.todo;
        // As the card calls it.
        const QList<OperateItem> menu =
            ContentUtils::setOperateList(n, ContentUtils::getIsEdit(n), ContentUtils::getIsCopy(n), n.isCollect == 1,
                                         ContentUtils::getIsRelated(n), n.isTodo == 1, c.share);
        // The whole list is compared, so an extra entry or a swapped pair fails as well as a
        // missing one.
        EXPECT_EQ(valuesOf(menu), c.expected);
    }
    // Labels are checked by position. The flags say starred and to-do, with no edit, copy or
    // related, so the menu is append, tranText, cancelTodo, cancelCollect, downOther, delete, and
    // positions 1 to 3 are the three labels below.
    ContentBean voice;
    voice.type = "voice";
    const QList<OperateItem> menu = ContentUtils::setOperateList(voice, false, false, true, false, true);
    EXPECT_EQ(menu.at(1).label, QStringLiteral("语音转文字"));
    EXPECT_EQ(menu.at(2).label, QStringLiteral("取消待办"));
    EXPECT_EQ(menu.at(3).label, QStringLiteral("取消收藏"));
    // "delete" closes the menu and is coloured apart from the rest.
    EXPECT_EQ(menu.last().textColor, QStringLiteral("#FA5555"));
}

TEST_F(CardOperationsTest, ThePredicatesReadTheTypeTheTranscriptAndTheExtraction) {
    // transFail is wider than its name: it is also expected while a transcript is under way and
    // after a success that brought no text. It stands for "no usable transcript", which is when
    // the menu offers to make one.
    struct Case {
        const char* name;
        QString type;
        QList<ContentItem> content;
        TransTexting trans;
        IsParse parse;
        bool edit, copy, related, transFail, text;
    };
    // The predicates disagree on purpose in the edge rows. A missing type counts as text for
    // relating but allows neither edit nor copy; a running extraction takes away edit alone; a
    // lone line break can be edited and copied but has nothing to relate; an empty first op does
    // not hide the text in the second.
    const QList<Case> cases{
        {"text", "text", {textOp("a")}, {}, {}, true, true, true, false, true},
        {"no type reads as text", "", {textOp("a")}, {}, {}, false, false, true, false, true},
        {"text being extracted", "text", {textOp("a")}, {}, IsParse::parse, false, true, true, false, true},
        {"empty first op (a link alone)", "text", {textOp(""), textOp("b")}, {}, {}, true, true, true, false, true},
        {"a bare line break", "text", {textOp("\n")}, {}, {}, true, true, false, false, true},
        {"voice, transcript under way", "voice", {}, TransTexting::transTexting, {}, false, false, false, true, false},
        {"voice, success but no text", "voice", {textOp("\n")}, TransTexting::transTextSuccess, {}, false, false,
         false, true, false},
        {"audio transcribed", "audio", {textOp("hi")}, TransTexting::transTextSuccess, {}, true, true, true, false,
         true},
        {"file", "file", {textOp("f")}, {}, {}, false, false, false, false, false},
        {"textAndImage", "textAndImage", {textOp("a")}, {}, {}, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentBean n;
        n.type = c.type;
        n.content = c.content;
        n.isTranslationText = c.trans;
        n.isParse = c.parse;
        EXPECT_EQ(ContentUtils::getIsEdit(n), c.edit);
        EXPECT_EQ(ContentUtils::getIsCopy(n), c.copy);
        EXPECT_EQ(ContentUtils::getIsRelated(n), c.related);
        EXPECT_EQ(ContentUtils::isTransTextFail(n), c.transFail);
        EXPECT_EQ(ContentUtils::isText(n), c.text);
    }
    // With no ops at all there is no first op to look at, and the answer must still be a plain no.
    EXPECT_FALSE(ContentUtils::_isContentNotEmpty({}));
}

// ---- the dispatcher -------------------------------------------------------------

// Every key: whether it works offline, what it does and which usage event it
// reports. The note never reached the server, so the favourite, to-do and
// delete entries stay local and show their effect in its row.
TEST_F(CardOperationsTest, EachKeyHasItsOfflineRuleItsActionAndItsUsageEvent) {
    struct Case {
        QString key;
        bool needsNetwork;
        // No value means more than "not checked": the run then has to send no usage event
        // whatsoever.
        std::optional<PointActionType> event;
        // Asked after blocked runs too, where it must answer false, so each condition has to be
        // untrue before the operation.
        std::function<bool()> ran;
    };
    const QString id = key(1);
    // A missing row gives -1, which matches neither 1 nor 0, so a vanished note cannot pass for a
    // changed flag.
    const auto field = [this, id](const char* name) { return row(id) ? row(id)->value(name).toInt() : -1; };
    // "asr:f1:1" refers to the attachment "f1" given to the note in the loop. The last entry
    // deletes the note, which is why the code after the loops cannot use the listed copy.
    const QList<Case> cases{
        {"favor", true, PointActionType::clickCollect, [&] { return field("is_collect") == 1; }},
        {"cancelCollect", true, PointActionType::clickCancelCollect, [&] { return field("is_collect") == 0; }},
        {"todo", true, PointActionType::clickTodo, [&] { return field("is_todo") == 1; }},
        {"cancelTodo", true, PointActionType::clickCancelTodo, [&] { return field("is_todo") == 0; }},
        {"edit", true, std::nullopt, [&] { return listed(id) && listed(id)->isEditing; }},
        {"tranText", true, std::nullopt, [&] { return calls.log.contains("asr:f1:1"); }},
        {"downOther", true, std::nullopt, [&] { return calls.log.contains("pickFolder"); }},
        {"copy", false, PointActionType::clickCopy, [&] { return clipboardText() == QStringLiteral("note 1"); }},
        {"related", false, PointActionType::clickRelatedNote, [&] { return calls.log.contains("related:" + id); }},
        {"share", false, PointActionType::clickShare, [&] { return calls.log.contains("share:" + id); }},
        {"append", false, PointActionType::appendRecord, [&] { return calls.log.contains("append:" + id); }},
        {"delete", true, PointActionType::clickDelete, [&] { return !row(id); }},
    };
    for (bool online : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((c.key + (online ? " online" : " offline")).toStdString());
            // Every round reuses the same id, so the row of the round before, with its flags
            // already changed, has to go first.
            DBActionHelper::deleteRows(DbTables::noteList, {{"userId", "u1"}});
            ContentBean n = note(1);
            n.type = "textAndVideo";  // editable, copyable and savable
            n.isUploadSuccess = UploadStatusType::notUpload;
            n.noteStatus = BlockActiveType::add;
            // Starts from the opposite of what the key should bring about. An offline "cancelTodo"
            // begins at 1 and must stay there, so ran() is false as a blocked run demands;
            // beginning at 0 it would look as if it had run.
            n.isCollect = n.isTodo = c.key.startsWith("cancel") ? 1 : 0;
            Media m;
            m.id = "f1";
            m.path = "v/f1.mp4";
            m.url = "https://store.invalid/v/f1.mp4";
            n.attachment = {m};
            list(n);
            setOnline(online);
            // Cleared only after listing the note and switching the network, so anything those
            // steps report is not charged to the operation.
            toasts.clear();
            points.clear();
            calls.log.clear();
            // Without this, the text copied in an earlier round would still be there and satisfy
            // the "copy" check.
            QGuiApplication::clipboard()->clear();
            listVm->contentOperation(*listed(id), c.key, nullptr, CopyType::text);
            const bool blocked = !online && c.needsNetwork;
            // Checks both directions: an allowed key must have had its effect, and a blocked one
            // must not.
            EXPECT_EQ(c.ran(), !blocked);
            if (blocked) {
                EXPECT_EQ(toasts, QStringList{"网络异常，请检查网络"});
                EXPECT_TRUE(points.isEmpty());
            } else if (c.event) {
                // Asks for the event among those sent rather than for it alone, because an action
                // may report a further event of its own next to the one of its key.
                EXPECT_TRUE(points.contains(code(*c.event))) << points.join(',').toStdString();
            } else {
                EXPECT_TRUE(points.isEmpty()) << points.join(',').toStdString();
            }
            // An open editor would carry over into the next round. The null check comes first
            // because a deleted note is no longer listed.
            if (listed(id) && listed(id)->isEditing) listVm->closeEditor(*listed(id));
        }
    }
    // An unknown key does nothing at all.
    points.clear();
    // Uses a freshly made note, as the last round of the loop deleted the listed one.
    listVm->contentOperation(note(1), "toBottom", nullptr);
    EXPECT_TRUE(points.isEmpty());
}

TEST_F(CardOperationsTest, AnImageCopyOfflineAndAnEditWhileUploadingAreRefused) {
    ContentBean n = note(1);
    n.isUploadSuccess = UploadStatusType::uploading;
    list(n);
    setOnline(false);
    // Copying text works offline, but asking for the picture does not, and it has a message of its
    // own instead of the general network one.
    listVm->contentOperation(*listed(key(1)), "copy", nullptr, CopyType::image);
    EXPECT_EQ(toasts, QStringList{"网络异常，获取图片失败"});
    EXPECT_TRUE(points.isEmpty());

    setOnline(true);
    toasts.clear();
    // The network is back, so what stops these four is the upload alone.
    for (const char* k : {"edit", "favor", "todo", "delete"}) listVm->contentOperation(*listed(key(1)), k, nullptr);
    // Four equal entries: one refusal for each key, so a key that slipped through or complained
    // twice would change the count.
    EXPECT_EQ(toasts, QStringList(4, "正在上传中，请稍后"));
    EXPECT_FALSE(listed(key(1))->isEditing);
    EXPECT_EQ(row(key(1))->value("is_collect").toInt(), 0);
    // The row still being there shows that "delete" was refused as well.
    EXPECT_TRUE(row(key(1)));
}

TEST_F(CardOperationsTest, AnEditStartsOnlyOnlineAndForAnEditableNote) {
    ContentBean file = note(2, "report", "file");
    list(file);
    // Listing the second note reads the page again, so both notes are on it from here on.
    list(note(1));
    setOnline(false);
    listVm->editContent(*listed(key(1)));
    EXPECT_EQ(toasts, QStringList{"网络异常，请检查网络"});
    setOnline(true);
    listVm->editContent(*listed(key(2)));
    // The static flag says whether an editor is open anywhere, so it also shows that the refusal
    // left no half-started edit behind.
    EXPECT_FALSE(ContentController::isInPlaceEditing) << "a file note has nothing to edit";
    listVm->editContent(*listed(key(1)));
    EXPECT_TRUE(listed(key(1))->isEditing);
    EXPECT_TRUE(ContentController::isInPlaceEditing);
}

// ---- a note the server never accepted --------------------------------------------

TEST_F(CardOperationsTest, AStarOrToDoOnANeverUploadedNoteIsWrittenForTheReplay) {
    ContentBean n = note(1);
    // A failed upload together with the status "add" means the server has no copy of the note. The
    // operation therefore has nothing to send, and done is expected to be true right after the
    // call, without a wait.
    n.isUploadSuccess = UploadStatusType::uploadFail;
    n.noteStatus = BlockActiveType::add;
    list(n);
    // The clock counts milliseconds and the row seconds: 1'700'000'123'000 here is stored as
    // 1'700'000'123.
    clock.clock.setNow(1'700'000'123'000);
    bool done = false;
    // The first number is the new star and the second the new to-do state; -1 leaves a value
    // alone.
    listVm->noteOperation(*listed(key(1)), nullptr, "favor", 1, -1, -1, [&] { done = true; });
    EXPECT_TRUE(done);
    // Passes -1 for the star, and the checks below still expect it to be 1: the second operation
    // must not undo the first.
    listVm->noteOperation(*listed(key(1)), nullptr, "todo", -1, 1);
    const db::Row r = *row(key(1));
    EXPECT_EQ(r.value("is_collect").toInt(), 1);
    EXPECT_EQ(r.value("is_todo").toInt(), 1);
    EXPECT_EQ(r.value("update_time").toLongLong(), 1'700'000'123);
    EXPECT_EQ(r.value("noteStatus").toInt(), int(BlockActiveType::add)) << "still new: the replay sends it";
    EXPECT_EQ(r.value("isUploadSuccess").toInt(), int(UploadStatusType::uploadFail));
    EXPECT_FALSE(Global::UnUpdateList.contains(key(1))) << "the replay must not skip it";
    EXPECT_EQ(listed(key(1))->isCollect, 1);
    EXPECT_EQ(listed(key(1))->isTodo, 1);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CardOperationsTest, ANeverUploadedNoteLeavesTheViewsAsTheyShowIt) {
    ContentBean n = note(1);
    n.isUploadSuccess = UploadStatusType::notUpload;
    n.noteStatus = BlockActiveType::add;
    n.isCollect = n.isTodo = 1;
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
    // Switches to the favourites view, which is read again in the background; listed() waits for
    // that query to end.
    page->itemCallBack(ElementEvent::needBtn);
    ASSERT_TRUE(listed(key(1)));
    listVm->contentOperation(*listed(key(1)), "cancelCollect", nullptr);
    EXPECT_FALSE(listed(key(1))) << "taken back in the favourites view: gone at once";

    // The star is gone by now, but the to-do flag was never touched, so the note appears here.
    page->itemCallBack(ElementEvent::todoBtn);
    ASSERT_TRUE(listed(key(1)));
    listVm->contentOperation(*listed(key(1)), "cancelTodo", nullptr);
    EXPECT_TRUE(listed(key(1))) << "a note the server never had stays in the to-do view";
    // The row is changed even though the card stays, so the card's presence is no sign of a lost
    // change.
    EXPECT_EQ(row(key(1))->value("is_todo").toInt(), 0);
}

TEST_F(CardOperationsTest, DeletingANeverUploadedNoteTakesItsSideRowsAndKeepsItFromAnyUpload) {
    ContentBean n = note(1);
    n.isUploadSuccess = UploadStatusType::notUpload;
    n.noteStatus = BlockActiveType::add;
    // Stored without refreshing the page; listing the second note on the next line brings in both.
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, n.toDBJson()));
    list(note(2));
    // The second note gets the same side rows as the first and serves as the control: a deletion
    // that forgot to filter by note id would empty its rows too.
    for (const QString& id : {key(1), key(2)}) {
        // Builds a row from the shared columns plus the one column that differs between the three
        // tables.
        const auto with = [&](const char* k, const QVariant& v) {
            return QVariantMap{{"unique_id", id}, {"userId", "u1"}, {k, v}, {"action", 1}};
        };
        ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag, with("name", "t")));
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteFile, with("file_id", "f-" + id)));
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteQuote, with("quote_unique_id", "q")));
    }
    bool paste = false;
    // Listens on the event named after the note's id, in the place of an editor open on that note.
    eventBus().on(key(1), &owner, [&](const QVariant&) { paste = true; });
    listVm->contentOperation(*listed(key(1)), "delete", nullptr);

    EXPECT_FALSE(row(key(1)));
    EXPECT_FALSE(listed(key(1)));
    EXPECT_TRUE(Global::UnUpdateList.contains(key(1))) << "an upload on its way must not send it";
    for (const QString& table : {DbTables::blockTag, DbTables::noteFile, DbTables::noteQuote}) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_TRUE(DBActionHelper::findOrcondition(table, {{"unique_id", key(1)}}).isEmpty());
        EXPECT_EQ(DBActionHelper::findOrcondition(table, {{"unique_id", key(2)}}).size(), 1) << "others' rows stay";
    }
    // Sent after the deletion. If the listener were still registered, it would set paste.
    eventBus().emit(key(1));
    EXPECT_FALSE(paste) << "the note's editor listener is gone";
    EXPECT_TRUE(row(key(2)));
    // The empty id list asks for the whole page to be rebuilt, not single cards.
    EXPECT_TRUE(rebuilds.contains(QStringList{}));
    EXPECT_TRUE(toasts.isEmpty());
}

// An uploaded note with no channel: the change is kept here, and the failed
// send is reported and marked for a later attempt.
TEST_F(CardOperationsTest, AnOperationThatCannotBeSentKeepsTheChangeAndMarksTheNoteEdited) {
    list(note(1));
    bool done = false;
    listVm->noteOperation(*listed(key(1)), nullptr, "favor", 1, -1, -1, [&] { done = true; });
    // done is called although the send fails, and only later, so the checks wait for it. They
    // would otherwise look before the failure had been dealt with.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(toasts, QStringList{"操作失败"});
    EXPECT_EQ(row(key(1))->value("is_collect").toInt(), 1);
    EXPECT_EQ(row(key(1))->value("noteStatus").toInt(), int(BlockActiveType::edit));
    // The next operation starts from the listed copy, so that copy has to carry the same mark as
    // the row.
    EXPECT_EQ(listed(key(1))->noteStatus, BlockActiveType::edit);
}

// A star that could not be sent, on a device whose clock runs minutes
// apart from the service's (which a push told it): the change is stamped in
// the service's time, so the other device's form pulled next replaces the
// note's text only when it was made after the star (the star, still to
// send, stays either way), and an older form never takes the star back.
TEST_F(CardOperationsTest, AChangeHereIsStampedInTheServicesTimeWhateverThisClockSays) {
    // In seconds, like the times in the rows and in the pulled form.
    constexpr qint64 kService = 1'700'000'000;
    struct Case {
        const char* name;
        qint64 skew;       // this clock ahead (+) or behind (-) the service's
        qint64 theirTime;  // the other device's form, after (+) or before (-) the star
        bool theirText;
    };
    const Case cases[] = {
        {"ahead, a later form", 180, 40, true},
        {"ahead, an earlier form", 180, -40, false},
        {"behind, a later form", -180, 40, true},
        {"behind, an earlier form", -180, -40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the whole fixture for each case, so neither the stored note nor the clock
        // difference learned in the case before is carried along.
        TearDown();
        Clock::setInstance(&clock.clock);  // TearDown uninstalls it
        SetUp();
        clock.clock.setNow((kService + c.skew) * 1000);
        // Comes after the clock is set, because what is learned is the difference between the two.
        // With the clock at kService + 180, a stamp made now has to come out as kService.
        Clock::instance().learnServiceTime(kService);  // a push told it
        list(note(1));
        bool done = false;
        listVm->noteOperation(*listed(key(1)), nullptr, "favor", 1, -1, -1, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // The numbers show why. Stamped by a clock 180 ahead, the star would read 1'700'000'180
        // and a form made 40 later, at 1'700'000'040, would seem older and lose its text. By a
        // clock 180 behind, a form made 40 earlier would seem newer and win.
        ASSERT_EQ(row(key(1))->value("update_time").toLongLong(), kService);
        // The other device's form says "not starred", so taking it over whole would remove the
        // star that has not been sent yet.
        QJsonObject theirs{{"unique_id", key(1)},
                           {"content", R"([{"insert":"their text\n"}])"},
                           {"type", "text"},
                           {"status", 1},
                           {"is_collect", 0},
                           {"create_time", "1001"},
                           {"update_time", QString::number(kService + c.theirTime)}};
        ASSERT_TRUE(ContentDataUtils::saveBDNoteList(QList<QJsonObject>{theirs}).committed);
        EXPECT_EQ(row(key(1))->value("content").toString().contains("their text"), c.theirText);
        // Holds in all four cases, also where the newer form replaces the text: the text and the
        // pending star are decided separately.
        EXPECT_EQ(row(key(1))->value("is_collect").toInt(), 1);
        EXPECT_NE(row(key(1))->value("noteStatus").toInt(), int(BlockActiveType::unthing)) << "the star still goes";
    }
}

// ---- check boxes --------------------------------------------------------------

TEST_F(CardOperationsTest, TickingALineChangesThatLineOnlyAndIsStoredBeforeItIsSent) {
    struct Case {
        const char* name;
        QList<ContentItem> content;
        // Position of an op in the content, not the number of a line.
        int index;
        QString value;
        QList<std::pair<QString, QString>> expected;  // insert, list; empty: unchanged
    };
    // A line's check state sits on the op of its newline, not on its text. Pointing at "buy" (op
    // 0) therefore moves on to the "\n" in op 1. One op may hold several newlines under one state:
    // ticking the first of "\n\n\n" splits it into a checked "\n" and an unchecked "\n\n", so the
    // lines after it keep theirs.
    const QList<Case> cases{
        {"the line's own newline", {textOp("buy"), textOp("\n", "unchecked")}, 1, "checked",
         {{"buy", ""}, {"\n", "checked"}}},
        {"the text before its newline", {textOp("buy"), textOp("\n", "unchecked")}, 0, "checked",
         {{"buy", ""}, {"\n", "checked"}}},
        {"unticking", {textOp("a"), textOp("\n", "checked")}, 0, "unchecked", {{"a", ""}, {"\n", "unchecked"}}},
        {"the first of three lines in one op",
         {textOp("a"), textOp("\n\n\n", "unchecked")}, 0, "checked",
         {{"a", ""}, {"\n", "checked"}, {"\n\n", "unchecked"}}},
        {"three lines, pointed at directly", {textOp("\n\n\n", "checked")}, 0, "unchecked",
         {{"\n", "unchecked"}, {"\n\n", "checked"}}},
        {"a later line is found from the given op on",
         {textOp("a"), textOp("\n", "checked"), textOp("b"), textOp("\n", "unchecked")}, 2, "checked",
         {{"a", ""}, {"\n", "checked"}, {"b", ""}, {"\n", "checked"}}},
        {"no checklist after the op", {textOp("\n", "checked"), textOp("plain\n")}, 1, "unchecked", {}},
        {"an index past the end", {textOp("\n", "checked")}, 5, "unchecked", {}},
        {"a value that is no state", {textOp("\n", "checked")}, 0, "maybe", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DBActionHelper::deleteRows(DbTables::noteList, {{"userId", "u1"}});
        ContentBean n = note(1);
        n.content = c.content;
        // An old stamp that shows whether the note was written: it stays 5 when nothing changes
        // and takes the clock's time when a tick is stored.
        n.updateTime = 5;
        list(n);
        toasts.clear();
        clock.clock.setNow(1'700'000'500'000);
        listVm->checkedChange(c.index, c.value, *listed(key(1)), nullptr);
        // Read straight after the call, with no wait, so the tick has to be in the row before the
        // outcome of the send is known.
        const ContentBean stored = ContentBean::fromJson(*row(key(1)));
        if (c.expected.isEmpty()) {
            // Compared as JSON, so a change to the text or another attribute would be noticed, not
            // just one to the check state.
            EXPECT_EQ(contentToJson(listed(key(1))->content), contentToJson(c.content));
            EXPECT_EQ(stored.updateTime, 5);
            EXPECT_TRUE(toasts.isEmpty());
            // Nothing was changed, so no send follows and waiting for its failure would time out.
            continue;
        }
        QList<std::pair<QString, QString>> shown, inRow;
        for (const ContentItem& i : listed(key(1))->content) shown.append({i.insert, i.attributes.list});
        for (const ContentItem& i : stored.content) inRow.append({i.insert, i.attributes.list});
        EXPECT_EQ(shown, c.expected);
        EXPECT_EQ(inRow, c.expected) << "the row holds the tick";
        EXPECT_EQ(stored.updateTime, 1'700'000'500);
        // No channel here: the send fails, and the stored tick stays with the note marked failed.
        ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
        EXPECT_EQ(toasts, QStringList{"ext:更新失败"});
        const ContentBean failed = ContentBean::fromJson(*row(key(1)));
        EXPECT_EQ(failed.isUploadSuccess, UploadStatusType::uploadFail);
        // The failure marks the note but must not roll the content back to how it was before the
        // tick.
        EXPECT_EQ(contentToJson(failed.content), contentToJson(stored.content));
    }
}

TEST_F(CardOperationsTest, TickingOfflineChangesNothingAndARecordRebuildsItsParent) {
    ContentBean n = note(1);
    n.content = {textOp("a"), textOp("\n", "unchecked")};
    // A record is a note with a row of its own that also appears inside its parent's
    // appendRecords, so a tick has two places to reach: its row and the copy in the listed parent.
    ContentBean record = note(2);
    record.parentId = key(1);
    record.content = n.content;
    n.appendRecords = {record};
    list(n);
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteList, record.toDBJson()));
    // The page was read before the record had a row, so the record is put into the listed parent
    // by hand.
    page->changeListedNotes([&](ContentBean& b) {
        b.appendRecords = {record};
        return true;
    });
    setOnline(false);
    listVm->checkedChange(1, "checked", record, nullptr);
    EXPECT_EQ(toasts, QStringList{"网络异常，请检查网络"});
    EXPECT_EQ(listed(key(1))->appendRecords.first().content.at(1).attributes.list, QStringLiteral("unchecked"));

    setOnline(true);
    // Cleared so that a rebuild found below comes from the tick and not from setting up the list.
    rebuilds.clear();
    listVm->checkedChange(1, "checked", record, nullptr);
    EXPECT_EQ(listed(key(1))->appendRecords.first().content.at(1).attributes.list, QStringLiteral("checked"));
    EXPECT_EQ(listed(key(1))->content.at(1).attributes.list, QStringLiteral("unchecked")) << "the parent's own text stays";
    EXPECT_TRUE(rebuilds.contains(QStringList{})) << "a record is drawn inside its parent: the page rebuilds";
    // Stored under the record's own id, not in the parent's row.
    EXPECT_EQ(ContentBean::fromJson(*row(key(2))).content.at(1).attributes.list, QStringLiteral("checked"));
}

// ---- copy ---------------------------------------------------------------------

TEST_F(CardOperationsTest, CopyTakesTheWholeTextTheSelectionOrNothingElse) {
    ContentBean n = note(1, "Hello world");
    list(n);
    // Called directly instead of through the dispatcher, so the event of the "copy" key is absent
    // and the list holds the one event of the copy itself.
    listVm->copyOperation(n, CopyType::text, nullptr);
    EXPECT_EQ(clipboardText(), QStringLiteral("Hello world"));
    EXPECT_EQ(toasts, QStringList{"复制成功"});
    EXPECT_EQ(points, QStringList{code(PointActionType::copyText)});

    toasts.clear();
    points.clear();
    // Set as if the user had marked a word in the card. A text copy prefers it to the whole note.
    listVm->selectedText = "world";
    listVm->copyOperation(n, CopyType::text, nullptr);
    EXPECT_EQ(clipboardText(), QStringLiteral("world"));
    EXPECT_TRUE(toasts.isEmpty()) << "a selection is copied without a toast";
    EXPECT_EQ(points, QStringList{code(PointActionType::copyText)});

    listVm->selectedText.clear();
    listVm->copyOperation(n, CopyType::text, nullptr);
    EXPECT_EQ(clipboardText(), QStringLiteral("Hello world")) << "the selection dropped, the whole note again";
    listVm->selectedText = "world";
    // The selection is still set here; with no copy type it is passed over.
    listVm->copyOperation(n, std::nullopt, nullptr);
    EXPECT_EQ(clipboardText(), QStringLiteral("Hello world")) << "the header's menu copies the whole note";
}

TEST_F(CardOperationsTest, AnImageIsCopiedOnlyWhenItIsTheOnePreparedForThisNote) {
    ContentBean n = note(1, "", "image");
    Media a, b;
    a.id = "fa";
    b.id = "fb";
    // Either of the two attachments may be the prepared picture; what counts is that its id
    // belongs to this note.
    n.attachment = {a, b};
    const QString dir = root() + "/pics";
    QDir().mkpath(dir);
    // The file is closed, and its bytes written out, when f goes out of scope, so the returned
    // path can be read at once.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString red = write("red.png", pngBytes(Qt::red));
    // Named like a picture but holding plain text, so the refusal has to come from the content and
    // not from the extension.
    const QString broken = write("broken.png", "not a picture");

    // A known text that shows a failed copy leaves the clipboard as it was.
    QGuiApplication::clipboard()->setText("before");
    listVm->imageCopy(red, "other");  // a picture of another note
    listVm->copyOperation(n, CopyType::image, nullptr);
    EXPECT_EQ(toasts, QStringList{"复制失败"});
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));

    toasts.clear();
    // The id does belong to the note this time, so the unreadable bytes are the one reason left to
    // fail.
    listVm->imageCopy(broken, "fb");
    listVm->copyOperation(n, CopyType::image, nullptr);
    EXPECT_EQ(toasts, QStringList{"复制失败"}) << "bytes that are no picture";

    toasts.clear();
    points.clear();
    listVm->imageCopy(red, "fa");
    listVm->copyOperation(n, CopyType::image, nullptr);
    EXPECT_EQ(toasts, QStringList{"复制成功"});
    EXPECT_EQ(points, QStringList{code(PointActionType::imageCopy)});
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_TRUE(mime->hasImage());
    // The clipboard carries the picture twice, as a decoded image and as PNG bytes for programs
    // that ask for that format. This checks the first by a pixel, the next line the second by its
    // size.
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(QImage::fromData(mime->data("image/png"), "PNG").size(), QSize(4, 3));

    // A new preparation drops the old bytes at once: a copy now fails rather
    // than putting the earlier picture on the clipboard.
    toasts.clear();
    // "fb" is one of the note's own ids, so the copy fails because no bytes are loaded and not
    // because the picture belongs elsewhere.
    listVm->imageCopy(root() + "/nowhere/x.png", "fb");
    EXPECT_TRUE(listVm->imageBytes.isEmpty());
    listVm->copyOperation(n, CopyType::image, nullptr);
    EXPECT_EQ(toasts, QStringList{"复制失败"});
}

// "复制" from the menu of a note of pictures alone: there is no text, so its
// picture is copied when one is ready for it; with none ready the user is
// told it failed, and the clipboard keeps what it held.
TEST_F(CardOperationsTest, CopyingANoteOfPicturesAloneTakesItsReadyPictureOrSaysItFailed) {
    ContentBean n = note(1, "", "image");
    Media a;
    a.id = "fa";
    n.attachment = {a};
    // Leaves not even an empty op, so no text is there to fall back on.
    n.content = {};
    const QString dir = root() + "/pics";
    QDir().mkpath(dir);
    QFile f(dir + "/red.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(Qt::red));
    // Closed by hand, since f lives until the end of the test and its bytes must be on disk before
    // the picture is loaded.
    f.close();

    QGuiApplication::clipboard()->setText("before");
    // Leaving the type out and asking for text must end the same way when the note has no text.
    for (const std::optional<CopyType> type : {std::optional<CopyType>(), std::optional<CopyType>(CopyType::text)}) {
        toasts.clear();
        listVm->copyOperation(n, type, nullptr);
        EXPECT_EQ(toasts, QStringList{"复制失败"}) << "no picture ready, no text";
        EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    }
    toasts.clear();
    listVm->imageCopy(f.fileName(), "fa");
    // No type is given, and the ready picture is taken all the same.
    listVm->copyOperation(n, std::nullopt, nullptr);
    EXPECT_EQ(toasts, QStringList{"复制成功"});
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_TRUE(mime->hasImage());
}

TEST_F(CardOperationsTest, APictureNotOnDiskComesFromTheCacheOfItsFileId) {
    const QString dir = root() + "/cache";
    QDir().mkpath(dir);
    QFile f(dir + "/1.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(Qt::blue));
    f.close();
    // The cache table leads from a user and a file id to a path on this disk.
    ASSERT_TRUE(DBActionHelper::insert(DbTables::fileCache, {{"userId", "u1"}, {"fileId", "fc"}, {"path", f.fileName()}}));
    // The given path does not exist here, so the picture has to be found through the row for "fc".
    listVm->imageCopy("img/remote.png", "fc");
    EXPECT_EQ(listVm->fileId, QStringLiteral("fc"));
    // The bytes equal those of the cached file: they are taken as they are, not decoded and
    // encoded again. They are there as soon as the call returns.
    EXPECT_EQ(listVm->imageBytes, pngBytes(Qt::blue));
}

TEST_F(CardOperationsTest, ACachedPictureIsNamedByTheClockAndAPlainExtension) {
    struct Case {
        QString path;
        QString expected;
    };
    // The extension is what follows the last point of the last path segment, with both kinds of
    // slash as separators, so "photo.tar.gz" gives "gz". Its case is kept. One that is empty,
    // overlong or holds anything but plain letters, as in "p%2Fng" or "pn g", is dropped, and the
    // name is the clock value alone.
    const QList<Case> cases{
        {"img/photo.png", "1700.png"},
        {"img/photo.JPEG", "1700.JPEG"},
        {"a.b/photo", "1700"},               // the folder's point is no extension
        {"C:\\dir.x\\pic.webp", "1700.webp"},
        {"img/photo.tar.gz", "1700.gz"},
        {"img/photo.", "1700"},
        {"img/photo.toolongext", "1700"},
        {"img/photo.p%2Fng", "1700"},
        {"img/photo.pn g", "1700"},
        {"img/photo.图片", "1700"},
        {"", "1700"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentListController::cachedImageName(c.path, 1700), c.expected) << c.path.toStdString();
}

// ---- a text saved as a new note ------------------------------------------------

TEST_F(CardOperationsTest, SavingATextOfflineStoresANewNoteWithTheSourcesTagsAndQuotesForTheReplay) {
    setOnline(false);
    // The source itself is never stored; its tags and quotes, added below under its id, are all
    // the database knows of it.
    ContentBean source = note(9, "answer #工作");
    source.searchStr = "answer #工作";
    // One link for each action value. The one with 2 is on its way out and must not reach the new
    // note.
    for (const auto& [name, action] : {std::pair{"工作", 0}, std::pair{"新", 1}, std::pair{"旧", 2}})
        ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag, {{"unique_id", key(9)}, {"userId", "u1"},
                                                                {"name", name}, {"action", action}}));
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteQuote, {{"unique_id", key(9)}, {"userId", "u1"},
                                                             {"quote_unique_id", "q1"}, {"title", "引用"}, {"action", 0}}));
    page->refreshPage();
    bool done = false;
    listVm->createNewNote(nullptr, source, [&] { done = true; });
    // Offline there is nothing to wait for, so done is already set when the call returns.
    EXPECT_TRUE(done);
    ASSERT_FALSE(page->noteList.value().isEmpty());
    // A new note goes to the top of the list.
    const ContentBean made = page->noteList.value().first();
    EXPECT_NE(made.uniqueId, source.uniqueId);
    EXPECT_EQ(getCopyValue(made.content), QStringLiteral("answer #工作"));
    EXPECT_EQ(toasts, QStringList{"已保存至【Parvok-全部】"});

    const ContentBean stored = ContentBean::fromJson(*row(made.uniqueId));
    EXPECT_EQ(stored.isUploadSuccess, UploadStatusType::notUpload);
    EXPECT_EQ(stored.noteStatus, BlockActiveType::add);
    EXPECT_EQ(stored.type, QStringLiteral("text"));
    QStringList links;
    for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", made.uniqueId}}))
        links << r.value("name").toString() + ":" + r.value("action").toString();
    // Sorted because the order in which the rows come back is not part of what is checked.
    links.sort();
    // The copied links all carry action 1, though "工作" had 0 in the source: for the new note each
    // link is still an addition.
    EXPECT_EQ(links, (QStringList{"工作:1", "新:1"})) << "a link being removed is not copied";
    const db::Rows quotes = DBActionHelper::findOrcondition(DbTables::noteQuote, {{"unique_id", made.uniqueId}});
    ASSERT_EQ(quotes.size(), 1);
    EXPECT_EQ(quotes.first().value("quote_unique_id").toString(), QStringLiteral("q1"));

    // In another view the note is stored but not listed.
    page->itemCallBack(ElementEvent::needBtn);
    listVm->createNewNote(nullptr, source);
    EXPECT_TRUE(page->noteList.value().isEmpty());
    // The two are the notes made by the two calls. The source does not count, as it has no row.
    EXPECT_EQ(DBActionHelper::findOrcondition(DbTables::noteList, {{"userId", "u1"}}).size(), 2);
}

// ---- voice to text -----------------------------------------------------------------

TEST_F(CardOperationsTest, VoiceToTextFillsTheNoteOrMarksItFailed) {
    ContentBean n = note(1, "", "voice");
    // A voice note without a transcript has no ops at all.
    n.content.clear();
    Media m;
    m.id = "voice-1";
    m.path = "voice/1.wav";
    n.attachment = {m};
    n.fileDuration = 7;
    list(n);
    listVm->audioAsr(*listed(key(1)));
    EXPECT_EQ(calls.log, QStringList{"asr:voice-1:1"});
    // The mark is set before the answer comes, so the card can show that a transcript is under
    // way.
    EXPECT_EQ(listed(key(1))->isTranslationText, TransTexting::transTexting);
    // No value is the service's way of saying that recognition failed.
    std::exchange(asr->pending, nullptr)(std::nullopt);
    EXPECT_EQ(listed(key(1))->isTranslationText, TransTexting::transTextFail);
    EXPECT_EQ(ContentBean::fromJson(*row(key(1))).isTranslationText, TransTexting::transTextFail);
    EXPECT_TRUE(toasts.isEmpty()) << "nothing is sent without a transcript";

    // The failure is not final: the same note can be tried again, and this time the text arrives.
    listVm->audioAsr(*listed(key(1)));
    std::exchange(asr->pending, nullptr)(QStringLiteral("你好"));
    const ContentBean stored = ContentBean::fromJson(*row(key(1)));
    EXPECT_EQ(stored.isTranslationText, TransTexting::transTextSuccess);
    EXPECT_EQ(getCopyValue(stored.content), QStringLiteral("你好"));
    EXPECT_EQ(stored.voiceConvertText, QStringLiteral("你好"));
    EXPECT_EQ(listed(key(1))->searchStr, QStringLiteral("你好"));
    // The transcript has made the note editable, which a voice note without one is not.
    EXPECT_TRUE(ContentUtils::getIsEdit(*listed(key(1))));
}

// The transcript writes its own columns: the listed copy may lag behind the
// row (a star pulled in, a change of ours still to send), and written whole
// it would take both back; the transcript joins the pending change.
TEST_F(CardOperationsTest, VoiceToTextKeepsWhatTheRowTookAfterTheCardWasListed) {
    ContentBean n = note(1, "", "voice");
    n.content.clear();
    Media m;
    m.id = "voice-1";
    m.path = "voice/1.wav";
    n.attachment = {m};
    list(n);
    // A copy, not a pointer, so it stays as the card was when listed while the row moves on.
    const ContentBean card = *listed(key(1));
    // Changes the row without telling the page: a star, and an edit whose send failed and that is
    // still waiting.
    ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", key(1)}},
                                               {{"is_collect", 1},
                                                {"isUploadSuccess", int(UploadStatusType::uploadFail)},
                                                {"noteStatus", int(BlockActiveType::edit)}}));
    // Failure first, then success. Both write to the row, so both could overwrite what it took in
    // the meantime.
    for (const std::optional<QString>& text : {std::optional<QString>(), std::optional<QString>("你好")}) {
        // The same outdated copy is passed both times.
        listVm->audioAsr(card);
        std::exchange(asr->pending, nullptr)(text);
        const ContentBean stored = ContentBean::fromJson(*row(key(1)));
        EXPECT_EQ(stored.isCollect, 1);
        // The waiting edit has to survive the transcript, or the change would not be sent any
        // more.
        EXPECT_TRUE(NoteSyncState::awaitsEdit(stored));
        EXPECT_EQ(stored.isTranslationText, text ? TransTexting::transTextSuccess : TransTexting::transTextFail);
    }
}

// A transcript takes seconds; when the note's text changes meanwhile (an
// edit here, the other device's polish or transcript pushed in), that change
// is the later one: the transcript arriving after it must not replace it,
// nor be sent as a change of the note.
TEST_F(CardOperationsTest, ATranscriptThatComesAfterTheTextChangedLeavesTheLaterText) {
    ContentBean n = note(1, "旧的转写", "voice");
    Media m;
    m.id = "voice-1";
    m.path = "voice/1.wav";
    n.attachment = {m};
    n.isTranslationText = TransTexting::transTextSuccess;
    list(n);
    // Nothing waits to be sent at the start. Without that, the same check after the transcript
    // would prove nothing.
    ASSERT_FALSE(NoteSyncState::awaitsEdit(ContentBean::fromJson(*row(key(1)))));
    for (const std::optional<QString>& text : {std::optional<QString>(), std::optional<QString>("新的转写")}) {
        SCOPED_TRACE(text ? "transcript" : "failure");
        listVm->audioAsr(*listed(key(1)));
        // The text differs from round to round, so the second cannot pass on what the first left
        // in the row.
        const QString later = QStringLiteral("润色后的文字") + (text ? "二" : "一");
        // Falls between the request and its answer, and touches the content column alone.
        ASSERT_TRUE(DBActionHelper::updateByFields(
            DbTables::noteList, {{"unique_id", key(1)}},
            {{"content", contentJsonText({textOp(later)})}}));
        // The answer is late in both rounds; a late failure must be ignored just like a late text.
        std::exchange(asr->pending, nullptr)(text);
        const ContentBean stored = ContentBean::fromJson(*row(key(1)));
        EXPECT_EQ(getCopyValue(stored.content), later);
        EXPECT_EQ(stored.isTranslationText, TransTexting::transTextSuccess);
        EXPECT_FALSE(NoteSyncState::awaitsEdit(stored)) << "nothing of the transcript is to be sent";
        // The listed copy must leave the "under way" state as well, although the transcript itself
        // is thrown away.
        EXPECT_EQ(listed(key(1))->isTranslationText, TransTexting::transTextSuccess);
    }
}

}  // namespace
