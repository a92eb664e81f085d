#include "sync_fixture.h"

#include "beans/content_bean.h"
#include "db/proto/pk_block_list.pb.h"
#include "db/utils_db.h"
#include "sync_manager/content_data_utils.h"
#include "sync_manager/utils_sync.h"

#include <QJsonDocument>

namespace {

using test::SyncTest;

class PullMergeTest : public SyncTest {
public:
    // A pulled note as the pull's JSON mapping gives it: numbers as texts.
    static QJsonObject pulled(const QString& id, qint64 updateTime, const QString& text) {
        return QJsonObject{
            {"unique_id", id},
            {"content", QString::fromUtf8(QJsonDocument(textContent(text)).toJson(QJsonDocument::Compact))},
            {"attachment", QJsonArray{QJsonObject{{"file_id", "f-" + id}, {"name", "a.png"}, {"url", "https://x/a"}}}},
            {"tags", QJsonArray{"work", "work"}},
            {"create_time", "1690000000"},
            {"update_time", QString::number(updateTime)},
            {"type", "2"},
            {"block_quotes", QJsonArray{QJsonObject{{"unique_id", id}, {"quote_unique_id", "q-" + id}}}}};
    }
    // Side rows a local note already has.
    void localSideRows(const QString& id) {
        link(id, "local");
        insertRow("TABLE_NOTE_FILE", {{"unique_id", id}, {"file_id", "local-file"}, {"userId", "u1"}});
        insertRow("TABLE_NOTE_QUOTE", {{"unique_id", id}, {"quote_unique_id", "local-quote"}, {"userId", "u1"}});
    }
    qint64 sideRows(const QString& id) {
        return count("TABLE_BLOCK_TAG", "unique_id = ?", {id}) + count("TABLE_NOTE_FILE", "unique_id = ?", {id}) +
               count("TABLE_NOTE_QUOTE", "unique_id = ?", {id});
    }
};

TEST_F(PullMergeTest, UpdateTimeAloneDecidesWhichRowStays) {
    struct Case {
        const char* name;
        std::optional<QVariant> localUpdateTime;  // no local row when empty
        qint64 pulledUpdateTime;
        bool pulledWins;
    };
    const Case cases[] = {
        {"not stored locally", std::nullopt, 150, true},
        {"local newer", QVariant(200), 150, false},
        // The row holds a change of its own, which keeps a tie (see ServiceFormTest).
        {"equal times", QVariant(150), 150, false},
        {"pulled newer", QVariant(100), 150, true},
        {"local time not a number", QVariant("soon"), 150, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.localUpdateTime) {
            insertNote("n1", {{"update_time", *c.localUpdateTime}, {"isUploadSuccess", "0"}, {"noteStatus", 2}});
            localSideRows("n1");
        }
        const auto result = ContentDataUtils::saveBDNoteList({pulled("n1", c.pulledUpdateTime, "from server")});
        ASSERT_TRUE(result.committed);
        const db::Row row = noteRow("n1");
        EXPECT_EQ(count("TABLE_NOTE_LIST", "unique_id = 'n1'"), 1);
        if (c.pulledWins) {
            EXPECT_EQ(row.value("searchStr").toString(), "from server");
            EXPECT_EQ(row.value("update_time").toLongLong(), c.pulledUpdateTime);
            EXPECT_EQ(row.value("isUploadSuccess").toString(), "2");
            EXPECT_EQ(row.value("userId").toString(), "u1");
            // The pulled side rows replace the old ones, one link per name.
            EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'n1'"), 1);
            EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'n1' AND name = 'work'"), 1);
            EXPECT_EQ(count("TABLE_NOTE_FILE", "unique_id = 'n1' AND file_id = 'f-n1'"), 1);
            EXPECT_EQ(count("TABLE_NOTE_QUOTE", "unique_id = 'n1' AND quote_unique_id = 'q-n1' AND userId = 'u1'"), 1);
            EXPECT_EQ(sideRows("n1"), 3);
        } else {
            EXPECT_EQ(row.value("update_time").toLongLong(), c.localUpdateTime->toLongLong());
            EXPECT_EQ(row.value("isUploadSuccess").toString(), "0");
            // A skipped note keeps its own side rows.
            EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'n1' AND name = 'local'"), 1);
            EXPECT_EQ(count("TABLE_NOTE_QUOTE", "unique_id = 'n1' AND quote_unique_id = 'local-quote'"), 1);
            EXPECT_EQ(sideRows("n1"), 3);
            EXPECT_EQ(result.skipped, 1);
        }
    }
}

// A pulled form written over a note whose send is still out: the send's
// answer cannot tell that the row changed under it, so the note stays
// pending and goes out again as it now is; a row not being sent is in step.
TEST_F(PullMergeTest, APullOverANoteBeingSentLeavesItPending) {
    struct Case {
        const char* name;
        int upload;   // stored isUploadSuccess
        int pending;  // stored noteStatus
        int uploadAfter;
        int pendingAfter;
    };
    const Case cases[] = {
        {"edit being sent", 1, 2, 3, 2},
        {"first upload being sent", 1, 1, 3, 2},
        {"edit waiting", 3, 2, 2, 0},
        {"in step", 5, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertNote("n1", {{"update_time", 100}, {"isUploadSuccess", c.upload}, {"noteStatus", c.pending}});
        ASSERT_TRUE(ContentDataUtils::saveBDNoteList({pulled("n1", 150, "from server")}).committed);
        const db::Row row = noteRow("n1");
        EXPECT_EQ(row.value("searchStr").toString(), "from server");
        EXPECT_EQ(row.value("isUploadSuccess").toInt(), c.uploadAfter);
        EXPECT_EQ(row.value("noteStatus").toInt(), c.pendingAfter);
    }
}

// The server's copy of a note carries no paths of this machine: a pulled
// note keeps its stored local copies and video thumbnail (a restart pulls
// the user's own notes again), and a video note without one in its row
// takes the cached first frame.
TEST_F(PullMergeTest, APulledNoteKeepsItsLocalFilesAndVideoThumbnail) {
    struct Case {
        const char* name;
        const char* type;  // as the server numbers it
        bool storedThumb;  // the stored attachment holds the thumbnail
        QString thumb;     // what the pulled row's attachment holds after
        QString copy;
    };
    const Case cases[] = {
        {"a video note", "4", true, "/t/own.jpg", "/v/own.mp4"},
        {"a video note with text", "31", true, "/t/own.jpg", "/v/own.mp4"},
        {"a video note with text, its row without the thumbnail", "31", false, "/t/cached.jpg", "/v/own.mp4"},
        {"a file note", "5", true, "/t/own.jpg", "/v/own.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        QJsonObject local{{"id", "f-n1"}, {"path", "u1/video/own.mp4"}, {"url", "https://x/own.mp4"},
                          {"locationPath", "/v/own.mp4"}};
        if (c.storedThumb) local.insert("locationThumbPath", "/t/own.jpg");
        insertNote("n1", {{"update_time", 100},
                          {"attachment", QString::fromUtf8(QJsonDocument(QJsonArray{local}).toJson(QJsonDocument::Compact))}});
        insertRow("TABLE_SEARCH_VIDEOTHUMNNAIL", {{"userId", "u1"}, {"unique_id", "n1"}, {"videothumnnail", "/t/cached.jpg"}});
        QJsonObject note = pulled("n1", 150, "from server");
        note.insert("type", c.type);
        ASSERT_TRUE(ContentDataUtils::saveBDNoteList({note}).committed);
        const db::Row row = noteRow("n1");
        ASSERT_FALSE(row.isEmpty());
        const std::optional<ContentBean> stored = ContentBean::fromJson(row);
        ASSERT_EQ(stored->attachment.size(), 1);
        EXPECT_EQ(stored->attachment.first().locationThumbPath, c.thumb);
        EXPECT_EQ(stored->attachment.first().locationPath, c.copy);
        EXPECT_EQ(stored->attachment.first().url, "https://x/a") << "the rest is the server's";
    }
}

TEST_F(PullMergeTest, MergingTheSamePageTwiceGrowsNoDuplicates) {
    const QList<QJsonObject> page{pulled("a", 150, "a"), pulled("b", 150, "b"), pulled("a", 160, "a again")};
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(ContentDataUtils::saveBDNoteList(page).committed);
    EXPECT_EQ(count("TABLE_NOTE_LIST"), 2);
    EXPECT_EQ(noteRow("a").value("searchStr").toString(), "a again");
    EXPECT_EQ(count("TABLE_BLOCK_TAG"), 2);
    EXPECT_EQ(count("TABLE_NOTE_FILE"), 2);
    EXPECT_EQ(count("TABLE_NOTE_QUOTE"), 2);
}

TEST_F(PullMergeTest, APageWithoutSideRowsStillClearsTheQuotesOfItsNotes) {
    insertNote("n1");
    localSideRows("n1");
    QJsonObject bare{{"unique_id", "n1"}, {"update_time", "1700000000"}, {"type", "1"}};
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList({bare}).committed);
    EXPECT_EQ(sideRows("n1"), 0);
}

TEST_F(PullMergeTest, AFailingPageWritesNothing) {
    insertNote("n1", {{"update_time", 100}});
    // Another user's rows are untouched, and a broken page rolls back whole:
    // the trigger makes the file-row insert fail after the note rows went in.
    DBManager::instance().myDB()->execute(
        "CREATE TRIGGER fail_files BEFORE INSERT ON TABLE_NOTE_FILE BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const auto result = ContentDataUtils::saveBDNoteList({pulled("n1", 150, "new"), pulled("n2", 150, "n2")});
    EXPECT_FALSE(result.committed);
    EXPECT_EQ(noteRow("n1").value("update_time").toLongLong(), 100);
    EXPECT_TRUE(noteRow("n2").isEmpty());
}

TEST_F(PullMergeTest, AProtobufPageMergesLikeItsJsonForm) {
    pk_block_list::PkBlockList reply;
    auto* item = reply.add_data();
    item->set_id("p1");
    item->set_update_time(150);
    item->set_type(1);
    item->add_tags("t");
    ASSERT_TRUE(ContentDataUtils::saveBDNoteList(reply).committed);
    EXPECT_EQ(noteRow("p1").value("update_time").toLongLong(), 150);
    EXPECT_EQ(count("TABLE_BLOCK_TAG", "unique_id = 'p1' AND name = 't'"), 1);
}

// The page's rows are bound by position: every column, on a new note and on
// one stored before, holds what the note's row form names for it. The sync
// state columns are the merge's own decision (tested above) and left out.
TEST_F(PullMergeTest, APulledNoteIsStoredColumnForColumnAsItsRowForm) {
    QJsonObject rich = pulled("n1", 150, "from server");
    rich.insert("attr", QStringLiteral(R"({"link":"https://x/y"})"));
    rich.insert("is_collect", "1");
    rich.insert("is_todo", "1");
    rich.insert("todo_time", "1690000100");
    rich.insert("parent_id", "p0");
    for (const bool storedBefore : {false, true}) {
        SCOPED_TRACE(storedBefore ? "stored before" : "new");
        TearDown();
        SetUp();
        if (storedBefore) insertNote("n1", {{"update_time", 100}, {"searchStr", "old"}, {"attr", "{}"}});
        ASSERT_TRUE(ContentDataUtils::saveBDNoteList({rich}).committed);
        ContentBean expected = ContentBean::fromJson(rich);
        expected.userId = "u1";
        expected.isTranslationText = ContentDataUtils::isTransTextStatus(expected);
        const QVariantMap form = expected.toDBJson();
        const db::Row row = noteRow("n1");
        for (auto it = form.cbegin(); it != form.cend(); ++it) {
            if (it.key() == "isUploadSuccess" || it.key() == "noteStatus") continue;
            SCOPED_TRACE(it.key().toStdString());
            ASSERT_TRUE(row.contains(it.key()));
            EXPECT_EQ(row.value(it.key()).isNull(), it.value().isNull());
            EXPECT_EQ(row.value(it.key()).toString(), it.value().toString());
        }
    }
}

TEST_F(PullMergeTest, LastPullTimeFallsBackToTheFloor) {
    Utils::setNoteUpdateTime(QString("1700000000"));
    EXPECT_EQ(Utils::getLastUpdataTime(), Utils::pullTimeFloor);  // no local notes
    insertNote("n1");
    EXPECT_EQ(Utils::getLastUpdataTime(), 1700000000);
    Utils::setNoteUpdateTime(QString("garbage"));
    EXPECT_EQ(Utils::getLastUpdataTime(), Utils::pullTimeFloor);
}

// Work running or failed here shows after a restart's pull: a pulled form
// says nothing of an extraction, nor of a transcription under way or failed
// (its text tells only one that succeeded), so the row's own states stay.
TEST_F(PullMergeTest, APullKeepsTheLocalStatesOfExtractionAndTranscription) {
    struct Case {
        const char* name;
        const char* type;
        QVariantMap stored;
        QStringList pulledText;
        int isParse;
        int isShowParseFail;
        int transcription;
    };
    const int running = int(IsParse::parse);
    const int failed = int(IsParse::parseFail);
    const QList<Case> cases{
        {"a running extraction", "2", {{"isParse", running}, {"isShowParseFail", 1}}, {"link\n"}, running, 1, 0},
        {"a failed extraction with its strip", "2", {{"isParse", failed}, {"isShowParseFail", 1}}, {"link\n"}, failed, 1, 0},
        {"a failed strip dismissed", "2", {{"isParse", failed}, {"isShowParseFail", 0}}, {"link\n"}, failed, 0, 0},
        {"a failed transcription", "voice", {{"isTranslationText", int(TransTexting::transTextFail)}}, {"\n"}, 0, 1,
         int(TransTexting::transTextFail)},
        {"a transcription under way", "voice", {{"isTranslationText", int(TransTexting::transTexting)}}, {"\n"}, 0, 1,
         int(TransTexting::transTexting)},
        // Text from the service is a transcription that succeeded there.
        {"a failed transcription the service has done since", "voice",
         {{"isTranslationText", int(TransTexting::transTextFail)}}, {"spoken"}, 0, 1, int(TransTexting::transTextSuccess)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        QVariantMap fields = c.stored;
        fields.insert("update_time", 100);
        fields.insert("type", c.type);
        insertNote("n1", fields);
        QJsonObject form = pulled("n1", 150, "");
        QJsonArray ops;
        for (const QString& text : c.pulledText) ops.append(QJsonObject{{"insert", text}});
        form.insert("content", QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact)));
        form.insert("type", c.type == QLatin1String("voice") ? "3" : "2");
        ASSERT_TRUE(ContentDataUtils::saveBDNoteList({form}).committed);
        const db::Row row = noteRow("n1");
        EXPECT_EQ(row.value("update_time").toLongLong(), 150) << "the pulled form was written";
        EXPECT_EQ(row.value("isParse").toInt(), c.isParse);
        EXPECT_EQ(row.value("isShowParseFail").toInt(), c.isShowParseFail);
        EXPECT_EQ(row.value("isTranslationText").toInt(), c.transcription);
    }
}

TEST_F(PullMergeTest, TranscriptionStateOfVoiceNotes) {
    struct Case {
        const char* type;
        QStringList inserts;
        TransTexting expected;
    };
    const Case cases[] = {{"voice", {"\n"}, TransTexting::unTransText},
                          {"voice", {"a", "b"}, TransTexting::transTextSuccess},
                          {"audio", {"hello"}, TransTexting::transTextSuccess},
                          {"voice", {}, TransTexting::unTransText},
                          {"text", {"hello"}, TransTexting::unTransText}};
    for (const Case& c : cases) {
        ContentBean note;
        note.type = c.type;
        for (const QString& s : c.inserts) note.content.append(ContentItem{s});
        EXPECT_EQ(ContentDataUtils::isTransTextStatus(note), c.expected) << c.type << c.inserts.join('|').toStdString();
    }
}

}  // namespace
