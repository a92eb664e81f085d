#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "db/utils_db.h"
#include "offline/note_sync_state.h"
#include "offline/sending_notes.h"
#include "outbound_fixture.h"
#include "support/log_capture.h"
#include "sync_manager/content_data_utils.h"
#include "sync_manager/sync_operate.h"
#include "utils/clock.h"
#include "utils/event_bus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const QStringList kUpdates{"update_content", "update_block"};

// Edits of notes the server already holds whose send failed: the replay
// sends them again with their current content, as an update.
class OfflineEditReplayTest : public test::OutboundTest {
protected:
    // A note written offline and then taken by the server.
    void syncedNote(const QString& uid, const QByteArray& fileBytes = {}) {
        writeOfflineNote(uid, fileBytes);
        replay();
        ASSERT_EQ(noteUpload->stored(uid), 1);
        ASSERT_EQ(noteRow(uid).value("isUploadSuccess").toInt(), 2);
    }

    // What the in-place save leaves when its request was refused or never
    // answered: the new text and attachment list stored, upload state
    // uploadFail with pending change edit, tag links and file rows with
    // their pending actions (1 added, 2 removed).
    void writeFailedEdit(const QString& uid, const QString& text, const QList<QVariantMap>& links,
                         const QList<Media>& attachment) {
        ContentBean note = ContentBean::fromJson(noteRow(uid));
        ContentItem item;
        item.insert = text;
        note.content = {item};
        note.attachment = attachment;
        note.isUploadSuccess = UploadStatusType::uploadFail;
        note.noteStatus = BlockActiveType::edit;
        note.updateTime = Clock::instance().nowSeconds();
        ASSERT_TRUE(DBActionHelper::updateById(note.toDBJson()));
        ASSERT_TRUE(Utils::setTagTableList(uid, QString::fromLatin1(kUserId), links));
    }

    QJsonObject onServer(const QString& uid) const { return noteUpload->note(kUserId, uid); }

    QStringList serverTags(const QString& uid) const {
        QStringList tags;
        for (const QJsonValue& t : onServer(uid).value("tags").toArray()) tags << t.toString();
        return tags;
    }

    // name=action of each local tag link.
    QStringList localLinks(const QString& uid) const {
        QStringList links;
        for (const auto& row : DBActionHelper::findOrcondition(DbTables::blockTag, {{"unique_id", uid}}))
            links << row.value("name").toString() + "=" + row.value("action").toString();
        return links;
    }

};

// The replays log which request went for which note and how large it was,
// never the note itself: its text, tags and file addresses stay out of the
// log, for a new note as for a replayed edit.
TEST_F(OfflineEditReplayTest, TheReplaysLogIdsAndSizesOnly) {
    connectChannel();
    test::LogCapture log(true);
    writeOfflineNote("logged", "picture bytes");
    DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", "logged"}},
                                   {{"content", QStringLiteral("[{\"insert\":\"my secret diary\"}]")}});
    replay();
    ASSERT_EQ(noteUpload->stored("logged"), 1);
    const QString storedPath = fileRow("logged").value("path").toString();
    ASSERT_FALSE(storedPath.isEmpty());
    writeFailedEdit("logged", "my secret plans #hidden", {{{"name", "hidden"}, {"action", 1}}}, {});
    replay();
    ASSERT_EQ(frames(kUpdates, "logged"), 1);

    const QString all = test::LogCapture::lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("离线数据发送"))) << "the new note's line is there";
    EXPECT_TRUE(all.contains(QStringLiteral("离线编辑发送"))) << "the edit's line is there";
    for (const QString& line : test::LogCapture::lines()) {
        if (!line.contains(QStringLiteral("离线数据发送")) && !line.contains(QStringLiteral("离线编辑发送"))) continue;
        EXPECT_TRUE(line.contains(QStringLiteral("logged"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("bytes"))) << line.toStdString();
        for (const QString& secret : {QStringLiteral("secret"), QStringLiteral("hidden"), QStringLiteral("work"),
                                      QStringLiteral("pic.png"), storedPath})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

struct EditCase {
    const char* name;
    QByteArray syncedFile;  // the note's picture before the edit, if any
    const char* event;      // what the edit goes out as
    std::function<void(const QString& uid)> edit;
    std::function<void(const QString& uid)> check;  // after the accepted replay
};

struct FaultCase {
    const char* name;
    std::function<void(const QString& event)> inject;  // for the first send only
};

TEST_F(OfflineEditReplayTest, AFailedEditReachesTheServerOnceWithItsCurrentContent) {
    const std::vector<EditCase> edits = {
        {"text and tags changed", {}, "update_block",
         [this](const QString& uid) {
             writeFailedEdit(uid, "edited text #plan", {{{"name", "work"}, {"action", 2}}, {{"name", "plan"}, {"action", 1}}},
                             {});
         },
         [this](const QString& uid) {
             EXPECT_EQ(serverTags(uid), QStringList{"plan"});
             EXPECT_EQ(localLinks(uid), QStringList{"plan=0"});
         }},
        {"picture added", {}, "update_block",
         [this](const QString& uid) {
             Media m;
             m.id = "added-" + uid;
             m.name = uid + " new.png";
             m.path = m.url = writeAppFile(m.name, "new picture of " + uid.toUtf8());
             m.size = 20;
             m.action = 1;
             ASSERT_TRUE(Utils::updataFileNoteList(uid, {m}));
             writeFailedEdit(uid, "edited text with a picture", {{{"name", "work"}, {"action", 0}}}, {m});
         },
         [this](const QString& uid) {
             const QJsonArray files = onServer(uid).value("attachment").toArray();
             ASSERT_EQ(files.size(), 1);
             const QString path = files.first().toObject().value("path").toString();
             EXPECT_EQ(objectStore->object(path), "new picture of " + uid.toUtf8());
             EXPECT_EQ(fileRow(uid).value("action").toInt(), 0);
             EXPECT_EQ(fileRow(uid).value("path").toString(), path);
             const ContentBean stored = ContentBean::fromJson(noteRow(uid));
             ASSERT_EQ(stored.attachment.size(), 1);
             EXPECT_TRUE(stored.attachment.first().url.startsWith("http"));
             EXPECT_EQ(stored.attachment.first().action.value_or(-1), 0);
             EXPECT_EQ(serverTags(uid), QStringList{"work"});
         }},
        {"picture removed", "old picture", "update_block",
         [this](const QString& uid) {
             ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteFile, {{"unique_id", uid}}, {{"action", 2}}));
             writeFailedEdit(uid, "edited text without the picture", {{{"name", "work"}, {"action", 0}}}, {});
         },
         [this](const QString& uid) {
             EXPECT_TRUE(onServer(uid).value("attachment").toArray().isEmpty());
             EXPECT_TRUE(fileRow(uid).isEmpty());
             EXPECT_TRUE(ContentBean::fromJson(noteRow(uid)).attachment.isEmpty());
         }},
    };
    const std::vector<FaultCase> faults = {
        // The server applies the change but answers with an error.
        {"refused",
         [this](const QString& event) { server->ws().addFault({event, 1, false, 0, 500, "boom", {}}); }},
        {"never answered",
         [this](const QString& event) { server->ws().addFault({event, 1, true, 0, std::nullopt, {}, {}}); }},
    };
    connectChannel();
    int n = 0;
    for (const EditCase& e : edits) {
        for (const FaultCase& f : faults) {
            const QString uid = QStringLiteral("edited-%1").arg(++n);
            const std::string label = std::string(e.name) + ", first send " + f.name;
            syncedNote(uid, e.syncedFile);
            e.edit(uid);

            f.inject(e.event);
            replay();
            EXPECT_EQ(noteRow(uid).value("isUploadSuccess").toInt(), 3) << label;
            EXPECT_EQ(noteRow(uid).value("noteStatus").toInt(), 2) << label;
            EXPECT_NE(noteRow(uid).value("update_time").toLongLong(), 0) << label;

            const int before = frames(kUpdates, uid);
            replay();
            EXPECT_EQ(frames(kUpdates, uid), before + 1) << label;
            EXPECT_EQ(frames({e.event}, uid), frames(kUpdates, uid)) << label;
            EXPECT_EQ(noteUpload->received(uid), 1) << label << ": sent again as a new note";
            EXPECT_TRUE(onServer(uid).value("content").toString().contains("edited text")) << label;
            EXPECT_EQ(noteRow(uid).value("isUploadSuccess").toInt(), 5) << label;
            EXPECT_EQ(noteRow(uid).value("noteStatus").toInt(), 0) << label;
            e.check(uid);

            // In step now: a further run sends nothing.
            replay();
            EXPECT_EQ(frames(kUpdates, uid), before + 1) << label;
        }
    }
}

// A star, to-do or move to the bin whose own request failed leaves the note
// pending like a failed edit, with the flag marked; the replay sends the
// edit and then the flag's own request, or the service keeps the old one
// and the next pull takes the change back.
TEST_F(OfflineEditReplayTest, AFailedFlagOrDeleteReachesTheServerWithTheReplay) {
    struct Case {
        const char* name;
        const char* column;
        int value;
        int flag;
    };
    const Case cases[] = {{"star", "is_collect", 1, NoteSyncState::collectFlag},
                          {"to-do", "is_todo", 1, NoteSyncState::todoFlag},
                          {"delete", "status", 2, NoteSyncState::statusFlag}};
    connectChannel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uid = QStringLiteral("flag-%1").arg(c.column);
        syncedNote(uid);
        ASSERT_NE(onServer(uid).value(c.column).toInt(), c.value);
        ASSERT_TRUE(DBActionHelper::updateByFields(DbTables::noteList, {{"unique_id", uid}},
                                                   {{c.column, c.value}, {"isUploadSuccess", 3}, {"noteStatus", 2},
                                                    {"pendingFlags", c.flag}}));
        replay();
        EXPECT_EQ(onServer(uid).value(c.column).toInt(), c.value);
        EXPECT_EQ(noteRow(uid).value("isUploadSuccess").toInt(), 5);
        EXPECT_EQ(noteRow(uid).value("noteStatus").toInt(), 0);
    }
}

TEST_F(OfflineEditReplayTest, WithTheChannelDownAFailedEditKeepsItsTimeAndStaysPending) {
    connectChannel();
    syncedNote("offline-edit");
    writeFailedEdit("offline-edit", "edited text", {{{"name", "work"}, {"action", 0}}}, {});
    const qint64 editedAt = noteRow("offline-edit").value("update_time").toLongLong();
    // A channel that never connected answers every request at once with -1.
    offline.reset();
    channel = std::make_unique<SocketManagerUtil>();
    replay(0);
    const QVariantMap row = noteRow("offline-edit");
    EXPECT_EQ(row.value("isUploadSuccess").toInt(), 3);
    EXPECT_EQ(row.value("noteStatus").toInt(), 2);
    // Unlike a new note's, an edit keeps its time: with 0 the next pull would
    // put the server's older text back over it.
    EXPECT_EQ(row.value("update_time").toLongLong(), editedAt);
    EXPECT_TRUE(row.value("content").toString().contains("edited text"));
    EXPECT_EQ(SendingNotes::count(), 0);
}

TEST_F(OfflineEditReplayTest, TheReplayedEditIsAnnouncedOnceItsStateIsStored) {
    connectChannel();
    syncedNote("announced");
    writeFailedEdit("announced", "edited text", {{{"name", "work"}, {"action", 0}}}, {});
    QStringList announced;
    EventBus::instance().on("offdataUpdataSuccess", &owner, [&](const QVariant& v) { announced << v.toString(); });
    server->ws().addFault({"update_block", 1, false, 0, 423, "locked", {}});
    replay();
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(noteRow("announced").value("isUploadSuccess").toInt(), 3);

    replay();
    EXPECT_EQ(announced, QStringList{"announced"});
    // Sent with its attr and parent key as the in-place save sends it, and
    // without the keys of an unchanged list; no file changed.
    QJsonObject last;
    for (const auto& r : server->store().received("ws")) {
        if (r.method != "FRAME" || r.path != "update_block") continue;
        last = QJsonDocument::fromJson(
                   QJsonDocument::fromJson(r.body).object().value("request").toString().toUtf8()).object();
    }
    EXPECT_TRUE(last.contains("parent_id"));
    EXPECT_TRUE(last.value("attr").isObject());
    EXPECT_FALSE(last.contains("block_tags"));
    EXPECT_FALSE(last.contains("quotes"));
    EXPECT_TRUE(last.value("attachment").toArray().isEmpty());
}

TEST_F(OfflineEditReplayTest, ANoteSavedAgainWhileItsEditIsOutKeepsTheNewerSave) {
    connectChannel();
    syncedNote("saved-again");
    writeFailedEdit("saved-again", "edited text", {{{"name", "work"}, {"action", 0}}}, {});
    server->ws().addFault({"update_block", 1, false, 3000, std::nullopt, {}, {}});  // the reply comes a tick later
    offline = std::make_unique<OfflineData>(*channel);
    bool sent = false;
    offline->uploadNewData(&owner, [&] { sent = true; });
    ASSERT_TRUE(test::waitUntil([&] { return sent; }));
    ASSERT_TRUE(test::waitUntil([&] { return frames(kUpdates, "saved-again") == 1; }));
    // The in-place editor saves a newer text meanwhile.
    ASSERT_TRUE(DBActionHelper::updateByFields(
        DbTables::noteList, {{"unique_id", "saved-again"}},
        {{"content", R"([{"insert":"newer text","attributes":{"type":"text"}}])"}, {"isUploadSuccess", 1}}));
    ASSERT_TRUE(advanceUntil([] { return SendingNotes::count() == 0; }));
    const QVariantMap row = noteRow("saved-again");
    EXPECT_EQ(row.value("isUploadSuccess").toInt(), 1);
    EXPECT_EQ(row.value("noteStatus").toInt(), 2);
    EXPECT_TRUE(row.value("content").toString().contains("newer text"));
}

// Another device's change reached the service just before the replay's
// older edit, and its form is pulled here while that edit is out; the
// service then takes the older edit after it. The newer form wins
// everywhere: the next pull (the service's copy of the older edit) does not
// bring the older text back, and the next replay gives the service the
// newer form.
TEST_F(OfflineEditReplayTest, AnEditOvertakenWhileOutLosesToTheNewerFormEverywhere) {
    connectChannel();
    syncedNote("n");
    writeFailedEdit("n", "older edit", {}, {});
    const qint64 edited = Clock::instance().nowSeconds();
    ASSERT_TRUE(advanceUntil([&] { return Clock::instance().nowSeconds() >= edited + 6; }));
    server->ws().addFault({"update_block", 1, false, 3000, std::nullopt, {}, {}});  // the reply comes a tick later
    offline = std::make_unique<OfflineData>(*channel);
    bool sent = false;
    offline->uploadNewData(&owner, [&] { sent = true; });
    ASSERT_TRUE(test::waitUntil([&] { return sent; }));
    ASSERT_TRUE(test::waitUntil([&] { return frames(kUpdates, "n") == 1; }));
    QJsonObject theirs = onServer("n");
    theirs.insert("content", R"([{"insert":"their newer text\n","attributes":{"type":"text"}}])");
    theirs.insert("update_time", double(edited + 3));
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList(QList<QJsonObject>{theirs}).committed);
    ASSERT_TRUE(advanceUntil([] { return SendingNotes::count() == 0; }));
    ASSERT_TRUE(onServer("n").value("content").toString().contains("older edit"));

    // The next connection: its pull first, then its replay.
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList(QList<QJsonObject>{onServer("n")}).committed);
    EXPECT_TRUE(noteRow("n").value("content").toString().contains("their newer text"));
    replay();
    EXPECT_TRUE(onServer("n").value("content").toString().contains("their newer text"));
    EXPECT_EQ(noteRow("n").value("isUploadSuccess").toInt(), int(UploadStatusType::syncSuccess));
    EXPECT_EQ(noteRow("n").value("noteStatus").toInt(), int(BlockActiveType::unthing));
}

// The other device renamed or removed the tag of a note written here while
// the note's first upload was on its way, and the service took the upload
// after that change: it holds the note with the old name. The push leaves
// the note to go out again taking the old name off (and the new one on), and
// the upload's answer settles only the tags the upload carried.
TEST_F(OfflineEditReplayTest, ATagChangePushedWhileTheUploadWasOutReachesTheServiceAfterIt) {
    struct Case {
        const char* uid;
        bool rename;
        QStringList linksAfterAnswer;
        QStringList serviceTags;
    };
    const Case cases[] = {{"renamed-over", true, {"renamed=1", "work=2"}, {"renamed"}},
                          {"removed-over", false, {"work=2"}, {}}};
    connectChannel();
    offline = std::make_unique<OfflineData>(*channel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        TagList tag;
        tag.name = "work";
        tag.userId = kUserId;
        tag.action = 0;
        tag.sendState = UploadStatusType::syncSuccess;
        tag.createTime = tag.updateTime = 1700000000;
        ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, tag.toDBJson()));
        writeOfflineNote(c.uid);
        ASSERT_TRUE(DBActionHelper::updateByFields(
            DbTables::noteList, {{"unique_id", c.uid}},
            {{"content", R"([{"insert":"hello "},{"insert":"#work","attributes":{"type":"tag"}}])"}}));
        server->ws().addFault({"upload_block", 1, false, 3000, std::nullopt, {}, {}});  // answered a tick later
        bool sent = false;
        offline->uploadNewData(&owner, [&] { sent = true; });
        ASSERT_TRUE(test::waitUntil([&] { return sent; }));
        ASSERT_TRUE(test::waitUntil([&] { return noteUpload->stored(c.uid) == 1; }));
        if (c.rename) {
            TagRenameSyncModel push;
            push.oldName = "work";
            push.newName = "renamed";
            push.updateTime = Clock::instance().nowSeconds();
            ASSERT_TRUE(SyncOperate::instance().tagRenameSync(push).has_value());
        } else {
            TagDeleteSyncModel push;
            push.name = "work";
            push.isOnlyDelete = 1;
            push.updateTime = Clock::instance().nowSeconds();
            ASSERT_TRUE(SyncOperate::instance().tagLinkBlockDelete(push).has_value());
        }
        ASSERT_TRUE(advanceUntil([] { return SendingNotes::count() == 0; }));
        QStringList links = localLinks(c.uid);
        links.sort();
        EXPECT_EQ(links, c.linksAfterAnswer);
        EXPECT_EQ(serverTags(c.uid), QStringList{"work"}) << "the upload landed after the change";
        replay();
        EXPECT_EQ(serverTags(c.uid), c.serviceTags);
        EXPECT_TRUE(NoteSyncState::isInStep(ContentBean::fromJson(noteRow(c.uid))));
    }
}

}  // namespace
