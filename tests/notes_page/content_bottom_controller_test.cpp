/*
 * Exercises the composer's bottom controller end to end: a note is composed, stored in the local
 * database, listed on the page, uploaded over the socket and checked again in the rows, the list
 * and the frames the server received. The fixture builds a page, list and bottom controller on one
 * shared channel, and open() must run before a test touches them. Tests then move between online
 * and offline by updating the connectivity manager, which is separate from whether the channel
 * itself is connected. Waiting is done with waitUntil on a completion callback, because uploads
 * finish after the call that started them. Database refusals are produced with an SQL trigger, and
 * slow uploads with an HTTP fault and a manually advanced clock.
 */
#include "config/user_info_manager.h"
#include "offline/note_sync_state.h"
#include "outbound_fixture.h"

#include "config/global.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "offline/offline_data.h"
#include "offline/sending_notes.h"
#include "pages/content/widget/content_bottom_controller.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list_controller.h"
#include "utils/event_bus.h"
#include "utils/path_helper.h"
#include "utils/toast_util.h"
#include "widget/quill_screen/quill_controller.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

// One insert operation of a Quill delta; a document is a QJsonArray of these, ending in an
// operation whose text ends with a newline.
QJsonObject text(const QString& t) { return QJsonObject{{"insert", t}}; }
// A quoted note is an embed object and not text, so the plain string passed next to the delta
// stands in one U+FFFC character for it.
QJsonObject quote(const QString& id) {
    return QJsonObject{{"insert", QJsonObject{{"styled-embedQuote-mention",
                                               QJsonObject{{"unique_id", id}, {"title", "引用内容>>"}}}}}};
}

class ContentBottomControllerTest : public test::OutboundTest {
protected:
    // Tests start with the machine online; those that need it offline switch connectivity
    // themselves after open(). Toast texts of every kind are collected, so a test comparing the
    // whole list also proves that no other toast appeared.
    void SetUp() override {
        OutboundTest::SetUp();
        ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
        ToastUtil::setPresenter([this](ToastUtil::Kind, const QString& t) { toasts << t; });
    }
    // The bottom and list controllers were built with a raw pointer to the page, so they are
    // destroyed before it. The presenter captures this fixture and is replaced before the fixture
    // goes away.
    void TearDown() override {
        bottom.reset();
        list.reset();
        page.reset();
        ToastUtil::setPresenter({});
        ConnectivityManager::getInstance().update({QStringLiteral("none")});
        OutboundTest::TearDown();
    }
    // With connect set to false the channel object exists but init() is not called on it, so a
    // send made while the machine counts as online gets the not-connected reply. The manual clock
    // is created here in that case, before the controllers.
    void open(bool connect = true) {
        if (connect) connectChannel();
        else {
            clock = std::make_unique<test::ScopedManualClock>();
            channel = std::make_unique<SocketManagerUtil>();
        }
        page = std::make_unique<ContentController>(nullptr, nullptr, channel.get());
        list = std::make_unique<ContentListController>(page.get(), nullptr, channel.get());
        bottom = std::make_unique<ContentBottomController>(page.get(), channel.get());
        bottom->onInit();
    }
    // Sends the document with the strip as it stands; waits for the send's end.
    QString send(const QJsonArray& delta, const QString& plain) {
        // Content and plain text are two separate fields of the controller and must describe the
        // same document; setting just one would leave the other from an earlier note.
        bottom->mainContent = delta;
        bottom->mainContentStr = plain;
        bool finished = false;
        EXPECT_TRUE(bottom->recordMessage([&] { finished = true; }));
        // The callback is expected offline and after a failed upload too, so this wait ends in
        // those cases as well, and the caller checks the state to learn the outcome.
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        // A new note goes to the front of the list, so the first entry is the one just sent. An
        // empty id means that nothing was listed.
        return page->noteList.value().isEmpty() ? QString() : page->noteList.value().first().uniqueId;
    }
    // Collects the notes sent since the server's record was last cleared, in order of arrival. The
    // note is JSON held as a string inside the frame's own JSON, hence the two parsing steps.
    QList<QJsonObject> uploads() const {
        QList<QJsonObject> out;
        for (const auto& r : server->store().received("ws")) {
            if (r.method != "FRAME" || r.path != "upload_block") continue;
            const QJsonObject f = QJsonDocument::fromJson(r.body).object();
            const QString body = f.value("request").toString();
            const QJsonObject sent = QJsonDocument::fromJson(body.toUtf8()).object();
            // QJsonObject keeps its keys sorted, so serialising the parsed body again gives
            // sorted, compact JSON. A body sent as {"type":1,"status":1} would come back as
            // {"status":1,"type":1} and fail the comparison.
            EXPECT_EQ(body, QString::fromUtf8(QJsonDocument(sent).toJson(QJsonDocument::Compact))) << "keys in order";
            EXPECT_TRUE(f.value("request_id").toString().startsWith("edit_"));
            out.append(sent);
        }
        return out;
    }
    // Reads the state from the stored row and not from the list, so tests can check that the two
    // copies agree.
    std::optional<UploadStatusType> state(const QString& id) const {
        return ContentBean::fromJson(noteRow(id)).isUploadSuccess;
    }
    db::Rows rows(const QString& table, const QString& id) const {
        return DBActionHelper::findOrcondition(table, {{"unique_id", id}});
    }
    // Makes a file with a picture's name and a given size; the bytes are just the letter p. At
    // most 64 bytes are written and resize() extends the file to the rest, so a 20 MiB file needs
    // no 20 MiB buffer.
    QString picture(const QString& name, qint64 size = 64) {
        const QString path = writeAppFile(name, QByteArray(int(qMin<qint64>(size, 64)), 'p'));
        if (size > 64) QFile(path).resize(size);
        return path;
    }

    // Each comparison adds 0 or 1. The count runs over the whole record, so callers compare it
    // with a value taken earlier.
    qsizetype tokenRequests() const {
        qsizetype n = 0;
        for (const auto& r : server->store().received("api")) n += r.path.startsWith("/v1/getUploadToken");
        return n;
    }

    QStringList toasts;
    std::unique_ptr<ContentController> page;
    std::unique_ptr<ContentListController> list;
    std::unique_ptr<ContentBottomController> bottom;
};

// A text with a tag twice and a quote: one transaction of rows, the note
// first in the list, one block tag, no "attachment", and in step after 200.
TEST_F(ContentBottomControllerTest, ATextNoteIsStoredWithItsRowsShownFirstAndSentWithoutAttachment) {
    open();
    // A second client of the user hears of the note.
    SocketManagerUtil other;
    other.init(QStringLiteral("device-0002"), server->wsUrl(), [] { return QString::fromLatin1(kToken); });
    // The second client must be connected before the note is sent, or it could miss the push
    // checked at the end of the test.
    ASSERT_TRUE(advanceUntil([&] { return other.status() == SocketStatus::socketStatusConnected; }, 9000));
    QObject owner;
    QStringList pushed;
    other.addPermanentSubscribe("sync_insert_block", &owner, [&](const SendResponseModel& r) { pushed << r.content; });
    // The tag appears twice in the text so that the single block tag, link row and tag row
    // expected below show that duplicates are merged.
    const QString id = send({text("plan #work #work "), quote("q1"), text("\n")}, "plan #work #work \uFFFC\n");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(id.endsWith("ns1"));
    const QList<QJsonObject> sent = uploads();
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject& body = sent.first();
    // The key has to be absent altogether for a note without files; an empty array would fail
    // here.
    EXPECT_FALSE(body.contains("attachment"));
    EXPECT_EQ(body.value("type").toInt(), 1);
    EXPECT_EQ(body.value("status").toInt(), 1);
    // The default of -1 separates a missing key from a real 0. The "x" default on the next check
    // does the same for an empty string.
    EXPECT_EQ(body.value("is_parse").toInt(-1), 0);
    EXPECT_EQ(body.value("todo_time").toString("x"), QString());
    ASSERT_EQ(body.value("block_tags").toArray().size(), 1) << "the same tag twice is one block tag";
    EXPECT_EQ(body.value("block_tags").toArray().first().toObject().value("name").toString(), QString("work"));
    ASSERT_EQ(body.value("quotes").toArray().size(), 1);
    EXPECT_EQ(body.value("quotes").toArray().first().toObject().value("quote_unique_id").toString(), QString("q1"));

    EXPECT_EQ(noteUpload->stored(id), 1);
    EXPECT_EQ(state(id), UploadStatusType::uploadSuccess);
    EXPECT_EQ(ContentBean::fromJson(noteRow(id)).noteStatus, BlockActiveType::unthing);
    EXPECT_TRUE(ContentBean::fromJson(noteRow(id)).attachment.isEmpty());
    // The list holds its own copy of the note, so the result of the upload has to reach both the
    // row and the card.
    EXPECT_EQ(page->noteList.value().first().isUploadSuccess, UploadStatusType::uploadSuccess);
    // The reply's content is no number: the update time is now.
    EXPECT_EQ(ContentBean::fromJson(noteRow(id)).updateTime, clock->clock.nowSeconds());
    const db::Rows links = rows(DbTables::blockTag, id);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().value("action").toInt(), 0) << "in step once the server has the note";
    EXPECT_EQ(DBActionHelper::findOrcondition(DbTables::tagList, {{"name", "work"}}).size(), 1);
    EXPECT_EQ(rows(DbTables::noteQuote, id).size(), 1);
    EXPECT_TRUE(bottom->mainContent.isEmpty());
    // The push to the other client is separate from the reply that ended the send, so it needs a
    // wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !pushed.isEmpty(); }));
    EXPECT_TRUE(pushed.first().contains(id));
}

TEST_F(ContentBottomControllerTest, ASingleNewlineIsRefusedUnlessPicturesWaitAndSpacesMakeATextNote) {
    open();
    // A lone newline is what an empty Quill document contains, so it counts as nothing to send
    // while the strip is empty. The same document is accepted further down, once pictures wait.
    bottom->mainContent = {text("\n")};
    bottom->mainContentStr = "\n";
    EXPECT_FALSE(bottom->recordMessage());
    EXPECT_TRUE(page->noteList.value().isEmpty());

    // Spaces before the newline are enough to make a note; the text is not trimmed to nothing
    // first.
    send({text("   \n")}, "   \n");
    EXPECT_EQ(page->noteList.value().first().type, QString("text"));

    const QString a = picture("a.png");
    const QString gone = picture("gone.png");
    page->pickedImages.set({a, gone});
    // The file is removed after it was put on the strip, so its absence can be noticed no earlier
    // than the send.
    QFile::remove(gone);
    const QString id = send({text("\n")}, "\n");
    EXPECT_EQ(page->noteList.value().first().type, QString("image"));
    EXPECT_TRUE(page->pickedImages.value().isEmpty());
    // The note of spaces was uploaded earlier in this test, so the picture note is the last entry
    // and not the first.
    const QJsonObject body = uploads().last();
    EXPECT_EQ(body.value("type").toInt(), 2);
    ASSERT_EQ(body.value("attachment").toArray().size(), 1) << "a file gone before the send is left out";
    const QJsonObject media = body.value("attachment").toArray().first().toObject();
    // keys() returns the names sorted, so this compares the exact set: an extra key fails as well
    // as a missing one.
    EXPECT_EQ(media.keys(), (QStringList{"action", "create_time", "duration", "file_id", "name", "path", "size", "url"}));
    EXPECT_EQ(media.value("action").toInt(), 1);
    EXPECT_EQ(media.value("size").toInt(), 64);
    EXPECT_TRUE(media.value("url").toString().startsWith("http"));
    const db::Rows files = rows(DbTables::noteFile, id);
    ASSERT_EQ(files.size(), 1);
    // The upload carried action 1 for this file, and the stored row drops to 0 after the server
    // has accepted the note.
    EXPECT_EQ(files.first().value("action").toInt(), 0);
    EXPECT_EQ(files.first().value("url").toString(), media.value("url").toString());
    EXPECT_EQ(state(id), UploadStatusType::uploadSuccess);
}

// A note the database refuses is not made: an error toast, nothing listed,
// stored or sent, and the document, the strip and a chosen video stay for
// the next try, which goes through once the database takes the note.
TEST_F(ContentBottomControllerTest, ANoteThatCannotBeStoredKeepsWhatWasComposedAndIsNeitherListedNorSent) {
    open();
    QStringList errors;
    // Replaces the fixture's presenter in order to tell errors from other toasts, and still feeds
    // the shared list.
    ToastUtil::setPresenter([&](ToastUtil::Kind kind, const QString& t) {
        toasts << t;
        if (kind == ToastUtil::Kind::error) errors << t;
    });
    // The trigger aborts every insert into the note table while other tables still accept rows, so
    // a leftover tag, link or file row would show that the note's rows were not written as one
    // transaction. It stays in the schema until it is dropped, so each refuseNotes(true) is paired
    // with a later refuseNotes(false).
    const auto refuseNotes = [](bool on) {
        ASSERT_TRUE(DBManager::instance().outsideSql([on](db::Connection& c) {
            c.execute(on ? "CREATE TRIGGER refuse_notes BEFORE INSERT ON TABLE_NOTE_LIST BEGIN SELECT RAISE(ABORT, 'no'); END"
                         : "DROP TRIGGER refuse_notes");
        }));
    };
    const auto count = [](const QString& table) {
        return DBManager::instance().selectSql("SELECT COUNT(*) AS n FROM " + table).value(0).value("n").toLongLong();
    };
    // One composition to be refused and then retried. The video case sets picture as well, because
    // a chosen video also has an image on the strip.
    struct Case {
        const char* what;
        QJsonArray delta;
        QString plain;
        bool picture;
        bool video;
    };
    const QList<Case> cases{
        {"a text with a tag and a quote", {text("plan #work "), quote("q1"), text("\n")}, "plan #work \uFFFC\n", false, false},
        {"a text with a picture", {text("look #trip\n")}, "look #trip\n", true, false},
        {"a picture alone", {text("\n")}, "\n", true, false},
        {"a chosen video", {text("clip\n")}, "clip\n", true, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        // Clearing the record for each case lets the check after the retry demand exactly one
        // upload.
        server->store().clearReceived();
        errors.clear();
        const QStringList strip = tc.picture ? QStringList{picture("kept.png")} : QStringList{};
        page->pickedImages.set(strip);
        bottom->setVideoSelected(tc.video, tc.video ? writeAppFile("clip.mp4", "mp4") : QString());
        // The counts are taken per case, since the successful retry of the case before has already
        // added its own rows.
        const qsizetype notesBefore = page->noteList.value().size();
        const qint64 rowsBefore = count(DbTables::noteList);
        const qint64 tagsBefore = count(DbTables::tagList);
        const qint64 linksBefore = count(DbTables::blockTag);
        const qint64 filesBefore = count(DbTables::noteFile);
        refuseNotes(true);
        bottom->mainContent = tc.delta;
        bottom->mainContentStr = tc.plain;
        bool finished = false;
        // A refusal is reported by the return value at once, and the completion callback does not
        // run, as the check on finished shows.
        EXPECT_FALSE(bottom->recordMessage([&] { finished = true; }));

        EXPECT_EQ(errors, QStringList{ContentBottomController::kStoreFailed});
        EXPECT_EQ(page->noteList.value().size(), notesBefore) << "no card of a note that is not there";
        EXPECT_EQ(bottom->mainContent, tc.delta);
        EXPECT_EQ(page->pickedImages.value(), strip);
        EXPECT_EQ(bottom->isVideoSelected(), tc.video);
        EXPECT_EQ(count(DbTables::noteList), rowsBefore);
        EXPECT_EQ(count(DbTables::tagList), tagsBefore) << "the note's rows are one unit";
        EXPECT_EQ(count(DbTables::blockTag), linksBefore);
        EXPECT_EQ(count(DbTables::noteFile), filesBefore);
        // An id left in the list of notes being sent would make the note look busy although it
        // does not exist.
        EXPECT_EQ(SendingNotes::count(), 0);
        EXPECT_FALSE(finished);

        // The same composition again, once the database takes it.
        refuseNotes(false);
        // The retry passes on what the controller itself kept and not the values of the case, so
        // it would fail if the refusal had cleared the composer.
        const QString id = send(bottom->mainContent, bottom->mainContentStr);
        EXPECT_EQ(page->noteList.value().size(), notesBefore + 1);
        EXPECT_TRUE(page->pickedImages.value().isEmpty());
        EXPECT_FALSE(bottom->isVideoSelected());
        EXPECT_EQ(state(id), UploadStatusType::uploadSuccess);
        const QList<QJsonObject> sent = uploads();
        ASSERT_EQ(sent.size(), 1) << "only the stored note went out";
        EXPECT_EQ(sent.first().value("unique_id").toString(), id);
        // A chosen video gives one attachment, not two, although both the strip and the video path
        // are set.
        EXPECT_EQ(sent.first().value("attachment").toArray().size(), tc.picture ? 1 : 0);
        EXPECT_EQ(errors, QStringList{ContentBottomController::kStoreFailed});
    }

    // A picked file that becomes a note at once: neither listed nor sent.
    server->store().clearReceived();
    errors.clear();
    refuseNotes(true);
    const qsizetype notesBefore = page->noteList.value().size();
    const qint64 filesBefore = count(DbTables::noteFile);
    bool finished = false;
    bottom->fileSelectChange(writeAppFile("plan.pdf", "pdf"), [&] { finished = true; });
    // Unlike recordMessage, fileSelectChange runs its callback even when the note is refused, so
    // the test can wait for it.
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(errors, QStringList{ContentBottomController::kStoreFailed});
    EXPECT_EQ(page->noteList.value().size(), notesBefore);
    EXPECT_EQ(count(DbTables::noteFile), filesBefore) << "the file row goes with the note";
    EXPECT_TRUE(uploads().isEmpty());
    refuseNotes(false);
}

// The mini-input window's text is gone from that window once sent: when the
// database refuses its note, the text lands in the composer (after a draft
// there) with the same toast, and is neither listed nor sent.
TEST_F(ContentBottomControllerTest, ASubWindowNoteThatCannotBeStoredIsKeptInTheComposer) {
    open(false);
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    QStringList errors;
    ToastUtil::setPresenter([&](ToastUtil::Kind kind, const QString& t) {
        if (kind == ToastUtil::Kind::error) errors << t;
    });
    ASSERT_TRUE(DBManager::instance().outsideSql([](db::Connection& c) {
        c.execute("CREATE TRIGGER refuse_notes BEFORE INSERT ON TABLE_NOTE_LIST BEGIN SELECT RAISE(ABORT, 'no'); END");
    }));
    // The draft comes first and the rescued text starts on its own line: "mine" and "from afar\n"
    // become "mine\nfrom afar\n". Without a draft no blank line is put in front.
    const struct {
        const char* name;
        QString draft;
        QString expected;
    } cases[] = {{"empty composer", "", "from afar\n"}, {"composer with a draft", "mine", "mine\nfrom afar\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // The previous case left its rescued text in the composer, so it is emptied before the
        // next draft is typed.
        bottom->clearInput();
        QuillController* quill = bottom->quillController();
        if (!c.draft.isEmpty()) quill->replaceText(0, 0, c.draft);
        bottom->recordSubWindowNote({text("from afar\n")}, "from afar\n");
        EXPECT_EQ(errors, QStringList{ContentBottomController::kStoreFailed});
        EXPECT_EQ(bottom->quillController()->plainText(), c.expected);
        EXPECT_TRUE(page->noteList.value().isEmpty());
    }
    // An empty text has nothing to keep.
    bottom->clearInput();
    // The composer still holds a single newline afterwards; appending the empty text would have
    // left a second one.
    bottom->recordSubWindowNote({text("\n")}, "\n");
    EXPECT_EQ(bottom->quillController()->plainText(), QStringLiteral("\n"));
    // The presenter holds a reference to the local error list, so it is removed before that list
    // goes out of scope.
    ToastUtil::setPresenter({});
}

// Offline the note waits as notUpload with every row; the replay sends it.
// A channel that is down while the machine is online answers -1: uploadFail.
TEST_F(ContentBottomControllerTest, OfflineTheNoteWaitsWithItsRowsAndANotConnectedReplyMarksItFailed) {
    open(false);
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    const QString a = picture("off.png");
    page->pickedImages.set({a});
    // The send still ends offline: the note is stored and listed, and the callback runs without an
    // upload.
    const QString id = send({text("away #trip\n")}, "away #trip\n");
    EXPECT_EQ(page->noteList.value().first().isUploadSuccess, UploadStatusType::notUpload);
    EXPECT_EQ(state(id), UploadStatusType::notUpload);
    EXPECT_EQ(rows(DbTables::blockTag, id).size(), 1);
    EXPECT_EQ(rows(DbTables::noteFile, id).size(), 1);
    EXPECT_EQ(ContentBean::fromJson(noteRow(id)).type, QString("textAndImage"));

    // Connectivity now says online while the channel has not been initialised, so the note is
    // tried and fails. That gives uploadFail, whereas a note that was not tried stays notUpload.
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    const QString failed = send({text("now\n")}, "now\n");
    EXPECT_EQ(state(failed), UploadStatusType::uploadFail);
    EXPECT_EQ(page->noteList.value().first().isUploadSuccess, UploadStatusType::uploadFail);
    // Neither the waiting note nor the failed one may stay marked as being sent.
    EXPECT_EQ(SendingNotes::count(), 0);
}

// What the composer stores offline is what the offline replay sends: the
// picture from its file row, the tag from its link.
TEST_F(ContentBottomControllerTest, ANoteComposedOfflineIsSentByTheReplayWithItsPictureAndTag) {
    open();
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    page->pickedImages.set({picture("later.png")});
    const QString id = send({text("later #home\n")}, "later #home\n");
    // open() had connected the channel, yet nothing went out: the composer goes by the
    // connectivity state when it decides to hold a note back.
    EXPECT_TRUE(uploads().isEmpty());
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    OfflineData replay(*channel);
    bool sent = false;
    replay.uploadNewData(&owner, [&] { sent = true; });
    // Both conditions are needed: the replay must have reported its end and no note may still be
    // marked as being sent before the uploads are counted.
    ASSERT_TRUE(waitUntil([&] { return sent && SendingNotes::count() == 0; }));
    ASSERT_EQ(uploads().size(), 1);
    const QJsonObject body = uploads().first();
    EXPECT_EQ(body.value("unique_id").toString(), id);
    // Text with a picture is sent as 30, while the other tests here see 1 for text, 2 for pictures
    // alone and 5 for a file.
    EXPECT_EQ(body.value("type").toInt(), 30);
    EXPECT_EQ(body.value("attachment").toArray().size(), 1);
    EXPECT_EQ(body.value("block_tags").toArray().first().toObject().value("name").toString(), QString("home"));
    EXPECT_EQ(state(id), UploadStatusType::uploadSuccess);
}

// A note deleted while its files go up is not sent, whatever kind of
// upload it is; the id leaves the list of held notes.
TEST_F(ContentBottomControllerTest, ANoteDeletedWhileItsFilesUploadIsNotSent) {
    open();
    struct Case {
        const char* name;
        bool fileNote;
    };
    // Composed pictures and a picked file start their uploads through different calls, and both
    // must notice the deletion.
    for (const Case& c : {Case{"pictures", false}, Case{"file note", true}}) {
        SCOPED_TRACE(c.name);
        DevHttpFault slow;
        slow.pathPrefix = "/v1/getUploadToken";
        // The fault applies to one request, so each pass of the loop adds its own.
        slow.remaining = 1;
        slow.delayMs = 1000;
        server->addHttpFault(slow);
        // Taken before the send starts, so that the wait below recognises this pass's request and
        // not one from the pass before.
        const qsizetype asked = tokenRequests();
        bool finished = false;
        if (c.fileNote) {
            bottom->fileSelectChange(writeAppFile("report.txt", "r"), [&] { finished = true; });
        } else {
            page->pickedImages.set({picture(QString(c.name) + ".png")});
            bottom->mainContent = {text("\n")};
            bottom->mainContentStr = "\n";
            ASSERT_TRUE(bottom->recordMessage([&] { finished = true; }));
        }
        // A copy of the bean, so the id stays usable after the row has been deleted.
        const ContentBean note = page->noteList.value().first();
        ASSERT_TRUE(waitUntil([&] { return SendingNotes::contains(note.uniqueId); }));
        // The card refuses a delete while the note is being sent; any other
        // delete marks the note held as the card does and takes its row.
        Global::UnUpdateList.append(note.uniqueId);
        // The row is removed while the file upload is still held up, so the code that runs after
        // the upload meets a note that no longer exists.
        ASSERT_TRUE(DBActionHelper::deleteRows(DbTables::noteList, {{"unique_id", note.uniqueId}}));
        // The server holds the token request until the clock passes its delay.
        ASSERT_TRUE(waitUntil([&] { return tokenRequests() > asked; }));
        clock->clock.advance(1000);
        // The callback runs for an abandoned note too; otherwise its caller would wait for ever.
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(noteUpload->received(note.uniqueId), 0);
        // The id is taken out again once the send has been dropped, so the list does not grow with
        // notes that are gone.
        EXPECT_FALSE(Global::UnUpdateList.contains(note.uniqueId));
        EXPECT_TRUE(noteRow(note.uniqueId).isEmpty()) << "nothing brings the row back";
    }
    EXPECT_TRUE(uploads().isEmpty());
}

// The card's retry of a failed note sends the note as it is stored: its
// text, its tags and its quotes go with the file.
TEST_F(ContentBottomControllerTest, TheRetryOfAFailedNoteSendsItsTextTagsAndQuotes) {
    open();
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    page->pickedImages.set({picture("retry.png")});
    const QString id = send({text("away #trip\n")}, "away #trip\n");
    // The composed text has no quote, and this row is written straight to the table, so a quote in
    // the upload can have come from nowhere but the stored rows.
    ASSERT_TRUE(DBActionHelper::insert(DbTables::noteQuote, {{"unique_id", id},
                                                             {"quote_unique_id", "quoted-note"},
                                                             {"title", "quoted"},
                                                             {"userId", UserInfoManager::getUserId()}}));
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    // Read back from the database after the offline send, so the retry starts from the stored note
    // and not from the composer.
    const ContentBean note = ContentBean::fromJson(noteRow(id));
    bool finished = false;
    bottom->fileReUpload(note.attachment, note, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_FALSE(uploads().isEmpty());
    const QJsonObject body = uploads().last();
    // The content is an array of delta operations, so it is serialised and searched as text
    // instead of being compared whole.
    EXPECT_TRUE(QJsonDocument(body.value("content").toArray()).toJson().contains("away"));
    ASSERT_EQ(body.value("block_tags").toArray().size(), 1);
    EXPECT_EQ(body.value("block_tags").toArray().first().toObject().value("name").toString(), QString("trip"));
    ASSERT_EQ(body.value("quotes").toArray().size(), 1);
    EXPECT_EQ(body.value("quotes").toArray().first().toObject().value("quote_unique_id").toString(),
              QString("quoted-note"));
    EXPECT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(noteRow(id))));
}

TEST_F(ContentBottomControllerTest, APickedFileBecomesAFileNoteAtOnceAndIsSentWithItsFile) {
    open();
    bool finished = false;
    bottom->fileSelectChange(writeAppFile("plan.pdf", "pdf"), [&] { finished = true; });
    // Checked before any wait: the card has to be in the list by the time fileSelectChange
    // returns, ahead of the upload.
    ASSERT_FALSE(page->noteList.value().isEmpty());
    const QString id = page->noteList.value().first().uniqueId;
    EXPECT_EQ(page->noteList.value().first().type, QString("file"));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    const QJsonObject body = uploads().last();
    EXPECT_EQ(body.value("type").toInt(), 5);
    EXPECT_EQ(body.value("attachment").toArray().size(), 1);
    EXPECT_EQ(state(id), UploadStatusType::uploadSuccess);
    EXPECT_EQ(rows(DbTables::noteFile, id).first().value("action").toInt(), 0);

    bottom->fileSelectChange(root() + "/missing.pdf");
    // The comparison is with the whole list, so it also shows that the successful file note before
    // it raised no toast.
    EXPECT_EQ(toasts, QStringList{ContentBottomController::kFileMissing});
}

// The strip's limits, each with its warning.
TEST_F(ContentBottomControllerTest, PickedFilesAreCheckedAgainstTheStripsLimits) {
    open();
    QStringList nine, ten;
    // The first nine names, p0 to p8, go to nine and p9 goes to ten. The next line puts the nine
    // in front, so ten ends up with all ten paths.
    for (int i = 0; i < 10; ++i) (i < 9 ? nine : ten) << picture(QString("p%1.png").arg(i));
    ten = nine + ten;
    // 20 MiB is 20 * 1024 * 1024 = 20,971,520 bytes. That size is still accepted, and the file
    // after it is one byte larger.
    const QString atLimit = picture("limit.jpg", 20'971'520);
    const QString over = picture("over.jpg", 20'971'521);
    const QString v1 = writeAppFile("v1.mp4", "v"), v2 = writeAppFile("v2.mp4", "v"), v3 = writeAppFile("v3.mp4", "v");
    // The strip and the video flag are the state before the pick. An empty warning means that the
    // picked files are accepted.
    struct Case {
        const char* name;
        QStringList strip;
        bool videoChosen;
        QStringList picked;
        std::optional<QString> warning;
    };
    // Pending and picked files count together: eight on the strip plus two picked make ten, one
    // over the limit of nine. Pictures and videos exclude each other whether they come in one pick
    // or the pictures are already waiting, and two videos pass where three do not.
    const QList<Case> cases{
        {"nine pictures", {}, false, nine, std::nullopt},
        {"ten pictures", {}, false, ten, ContentBottomController::kTooManyPictures},
        {"eight pending and two", nine.mid(0, 8), false, nine.mid(0, 2), ContentBottomController::kTooManyPictures},
        {"a picture of 20 MiB", {}, false, {atLimit}, std::nullopt},
        {"a picture one byte over", {}, false, {atLimit, over}, ContentBottomController::kPictureTooLarge},
        {"pictures and a video", {}, false, {nine.first(), v1}, ContentBottomController::kMixed},
        {"a video after pictures", {nine.first()}, false, {v1}, ContentBottomController::kMixed},
        {"two videos", {}, false, {v1, v2}, std::nullopt},
        {"three videos", {}, false, {v1, v2, v3}, ContentBottomController::kTooManyVideos},
        {"a pick while a video is chosen", {"thumb.jpg"}, true, {nine.first()}, ContentBottomController::kVideoChosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->pickedImages.set(c.strip);
        bottom->setVideoSelected(c.videoChosen);
        // checkPicked returns its warning and does not show it; the single toast expected after
        // this loop confirms that.
        EXPECT_EQ(bottom->checkPicked(c.picked), c.warning);
    }
    bottom->setVideoSelected(true);
    bottom->selectPicAndVideo();
    EXPECT_EQ(toasts, QStringList{ContentBottomController::kVideoChosen});

    bottom->setVideoSelected(false);
    page->pickedImages.set({nine.first()});
    bool done = false;
    // The strip already holds p0, and p1 to p3 are appended in order to make four. The callback
    // has run by the time addPicked returns, so no wait is needed.
    bottom->addPicked(nine.mid(1, 3), [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(page->pickedImages.value(), nine.mid(0, 4));
}

TEST_F(ContentBottomControllerTest, AChosenTagReplacesOnlyAnEmptyComposerOrALoneTag) {
    open(false);
    QuillController* quill = bottom->quillController();
    // The document supplies its own final newline, so "buy milk" reads back as "buy milk\n". Text
    // that is more than a tag must survive a chosen tag unchanged.
    quill->replaceText(0, 0, QString("buy milk"));
    bottom->setTagIntoInput("x");
    EXPECT_EQ(quill->plainText(), QString("buy milk\n"));
    EXPECT_FALSE(bottom->isOnlyTag());

    bottom->clearInput();
    quill = bottom->quillController();
    quill->replaceText(0, 0, QString("#y"));
    EXPECT_TRUE(bottom->isOnlyTag());
    bottom->setTagIntoInput("x");
    EXPECT_EQ(quill->plainText(), QString("#x \n"));
    // "#x " is three characters long, so the caret stands at 3 with nothing selected, after the
    // space and ready for typing.
    EXPECT_EQ(quill->selection(), (QuillSelection{3, 3}));

    bottom->clearInput();
    // An empty tag name must not leave a bare "#" in the empty composer.
    bottom->setTagIntoInput("");
    EXPECT_EQ(quill->plainText(), QString("\n"));
    bottom->setTagIntoInput("z");
    EXPECT_EQ(quill->plainText(), QString("#z \n"));
    // Marked as a tag, as one picked from the "#" pop-up: it shows and saves as one.
    const QJsonArray ops = quill->toDelta();
    ASSERT_FALSE(ops.isEmpty());
    // The tag operation holds "#z" without the space that follows, so text typed after the space
    // does not belong to the tag.
    EXPECT_EQ(ops.first().toObject().value("insert").toString(), QString("#z"));
    EXPECT_EQ(ops.first().toObject().value("attributes").toObject().value("type").toString(), QString("tag"));
    EXPECT_EQ(quill->selection(), (QuillSelection{3, 3}));
}

// A call that claims to come from a sub-window this process never started
// makes no note.
TEST_F(ContentBottomControllerTest, SubWindowCallsFromUnknownWindowsMakeNoNote) {
    open(false);
    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    const QString args = QString::fromUtf8(QJsonDocument(QJsonObject{
        {"action", "sendMainInputText"}, {"mainContent", QJsonArray{text("from afar\n")}},
        {"mainContentStr", "from afar\n"}}).toJson(QJsonDocument::Compact));
    // The payload has the form of a real sub-window message, with its arguments as a JSON string,
    // so the window id is what decides here.
    const QVariantMap call{{"method", "onReceived"}, {"arguments", args}};
    // Two ways of being unknown: an id of a window that was not started, and no id at all.
    eventBus().emit("multiWindowManager", QVariantMap{{"call", call}, {"fromWindowId", 2}});
    eventBus().emit("multiWindowManager", QVariantMap{{"call", call}});
    EXPECT_TRUE(page->noteList.value().isEmpty());
    // The table is checked as well as the list, because a note could be stored without being
    // shown.
    EXPECT_TRUE(DBActionHelper::findOrcondition(DbTables::noteList, {}).isEmpty());
}

}  // namespace
