#include "extraction_fixture.h"

#include "config/model_creator.h"
#include "connectivity/connectivity_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "extraction/extraction_rules.h"
#include "offline/note_sync_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using test::ExtractionTest;

QString json(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

QJsonObject textResult(const QString& id, const QString& text, const QJsonValue& resources = QStringLiteral("null"),
                       int type = 1) {
    return {{"unique_id", id}, {"type", type}, {"resources", resources}, {"content", QJsonArray{QJsonObject{{"insert", text}}}}};
}

QString plain(const QList<ContentItem>& items) {
    QString out;
    for (const ContentItem& i : items) out += i.insert;
    return out;
}

class ExtractionTasksTest : public ExtractionTest {
protected:
    // Starts an extraction as the dialog does; the result callback's answer
    // so far. A task the server is still to answer calls back later, into
    // `answer`, which outlives the call.
    std::optional<bool> extract(const QString& text) {
        answer.reset();
        busy.set(false);
        helper->extractVideo(text, nullptr, &owner, busy, [this](bool started) { answer = started; });
        return answer;
    }
    Observable<bool> busy{false};
    std::optional<bool> answer;
};

// The refusals before any request, and what still starts: the limit counts
// the signed-in user's running notes only, the duplicate check compares the
// text's last link with whole items of running notes.
TEST_F(ExtractionTasksTest, TheLimitTheNetworkAndRunningDuplicatesDecideWhetherATaskStarts) {
    struct Case {
        const char* name;
        int running;  // running notes of u1, each of its own link
        QStringList runningLinks;
        int otherUsersRunning;
        bool online;
        QString text;
        QString toast;  // "" when the task starts
    };
    const QList<Case> cases{
        {"two running", 2, {}, 0, true, "https://a.cn/v/1", ""},
        {"three running", 3, {}, 0, true, "https://a.cn/v/1", "error:任务已达上限"},
        {"others' tasks do not count", 2, {}, 3, true, "https://a.cn/v/1", ""},
        {"offline", 0, {}, 0, false, "https://a.cn/v/1", "error:网络异常，请稍后重试"},
        {"same link running", 0, {"https://a.cn/v/1"}, 0, true, "看看 https://a.cn/v/1", "error:相同内容正在提取请稍等"},
        {"the last link is compared", 0, {"https://b.cn/2"}, 0, true, "https://a.cn/1 和 https://b.cn/2",
         "error:相同内容正在提取请稍等"},
        {"an earlier link is not", 0, {"https://a.cn/1"}, 0, true, "https://a.cn/1 和 https://b.cn/2", ""},
        {"a longer link is another", 0, {"https://a.cn/1"}, 0, true, "https://a.cn/12", ""},
        {"no link matches no empty item", 0, {""}, 0, true, "只有文字", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (int i = 0; i < c.running; ++i) storeNote(QStringLiteral("r%1").arg(i), IsParse::parse, QStringLiteral("https://r%1.cn").arg(i));
        for (int i = 0; i < c.runningLinks.size(); ++i) storeNote(QStringLiteral("d%1").arg(i), IsParse::parse, c.runningLinks[i]);
        for (int i = 0; i < c.otherUsersRunning; ++i)
            storeNote(QStringLiteral("o%1").arg(i), IsParse::parse, QStringLiteral("https://o.cn"), QStringLiteral("u2"));
        storeNote(QStringLiteral("failed"), IsParse::parseFail, QStringLiteral("https://a.cn/v/1"));
        if (!c.online) ConnectivityManager::getInstance().update({QStringLiteral("none")});

        const std::optional<bool> result = extract(c.text);
        EXPECT_TRUE(busy.value()) << "the busy flag is set at once";
        if (!c.toast.isEmpty()) {
            EXPECT_EQ(toasts, QStringList{c.toast});
            EXPECT_EQ(result, false);
            EXPECT_TRUE(channel.sent.isEmpty());
            continue;
        }
        EXPECT_TRUE(toasts.isEmpty());
        EXPECT_FALSE(result.has_value()) << "decided by the reply";
        ASSERT_EQ(channel.count("parse_task"), 1);
        const QJsonObject task = channel.payloads("parse_task").first();
        EXPECT_EQ(task.keys(), (QStringList{"content", "unique_id"}));
        EXPECT_TRUE(task.value("unique_id").toString().endsWith("ns1"));
        // Stored before the task is asked for, and listed only once the server took it.
        EXPECT_EQ(stored(task.value("unique_id").toString()).isUploadSuccess, UploadStatusType::uploading);
        EXPECT_TRUE(page->shown.isEmpty());
    }
}

// Accepted: the note is stored running and uploading, shown first, split
// into its link and tag; refused: nothing is kept and the server's message
// (or "解析失败") is told.
TEST_F(ExtractionTasksTest, TheServersAnswerToATaskDecidesWhetherItsNoteIsKept) {
    std::optional<bool> started;
    helper->extractVideo("看 https://www.bilibili.com/video/BV1 #视频", nullptr, &owner, busy,
                         [&](bool s) { started = s; });
    const QString id = channel.payloads("parse_task").first().value("unique_id").toString();
    const QJsonArray sentContent = channel.payloads("parse_task").first().value("content").toArray();
    QStringList kinds;
    for (const QJsonValue& item : sentContent) {
        const QJsonObject op = item.toObject();
        const QString type = op.value("attributes").toObject().value("type").toString();
        if (type != "text") kinds << type + ":" + op.value("insert").toString();
    }
    EXPECT_EQ(kinds, (QStringList{"link:https://www.bilibili.com/video/BV1", "tag:#视频"}));
    ASSERT_TRUE(channel.answer("parse_task", 200));
    EXPECT_EQ(started, true);
    const ContentBean note = stored(id);
    EXPECT_EQ(note.isParse, IsParse::parse);
    EXPECT_EQ(note.isUploadSuccess, UploadStatusType::uploading);
    EXPECT_EQ(note.noteStatus, BlockActiveType::add);
    ASSERT_EQ(page->shown.size(), 1);
    EXPECT_EQ(page->shown.first().uniqueId, id);

    for (const auto& [message, toast] : {std::pair{QString("链接无法识别"), QString("error:链接无法识别")},
                                         std::pair{QString(), QString("error:解析失败")}}) {
        toasts.clear();
        started.reset();
        helper->extractVideo("https://v.douyin.com/abc/", nullptr, &owner, busy, [&](bool s) { started = s; });
        const QString refused = channel.payloads("parse_task").last().value("unique_id").toString();
        ASSERT_TRUE(channel.answer("parse_task", 500, {}, message));
        EXPECT_EQ(started, false);
        EXPECT_EQ(toasts, QStringList{toast});
        EXPECT_TRUE(row(refused).isEmpty());
    }
    EXPECT_EQ(page->shown.size(), 1);
}

// A note the database refuses starts no task: nothing is sent or listed,
// "保存失败，请重试" is told and the dialog keeps its text (false); once the
// database takes it again the same text starts its task.
TEST_F(ExtractionTasksTest, ANoteTheDatabaseRefusesStartsNoTask) {
    const auto refuseNotes = [](bool on) {
        ASSERT_TRUE(DBManager::instance().outsideSql([on](db::Connection& c) {
            c.execute(on ? "CREATE TRIGGER refuse_notes BEFORE INSERT ON TABLE_NOTE_LIST BEGIN SELECT RAISE(ABORT, 'no'); END"
                         : "DROP TRIGGER refuse_notes");
        }));
    };
    refuseNotes(true);
    EXPECT_EQ(extract("https://a.cn/v/1"), false);
    EXPECT_EQ(toasts, QStringList{"error:保存失败，请重试"});
    EXPECT_TRUE(channel.sent.isEmpty());
    EXPECT_TRUE(page->shown.isEmpty());

    refuseNotes(false);
    toasts.clear();
    EXPECT_FALSE(extract("https://a.cn/v/1").has_value());
    ASSERT_TRUE(channel.answer("parse_task", 200));
    EXPECT_EQ(answer, true);
    EXPECT_EQ(page->shown.size(), 1);
    EXPECT_TRUE(toasts.isEmpty());
}

// "resources": "null" with no content fails the note: no files, the pasted
// text stays, and "update_content" still goes out with it, without tags.
TEST_F(ExtractionTasksTest, AResultWithoutFilesOrTextFailsTheNoteAndIsStillSent) {
    storeNote("n1", IsParse::parse, "https://a.cn/v");
    const std::optional<ContentBean> note =
        helper->syncParse({{"unique_id", "n1"}, {"type", 31}, {"resources", "null"}, {"content", ""}}, 0);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->isParse, IsParse::parseFail);
    const ContentBean row = stored("n1");
    EXPECT_EQ(row.isParse, IsParse::parseFail);
    EXPECT_TRUE(row.attachment.isEmpty());
    EXPECT_EQ(plain(row.content), "https://a.cn/v");
    EXPECT_EQ(row.type, "text");
    EXPECT_EQ(row.isUploadSuccess, UploadStatusType::uploading);
    ASSERT_EQ(channel.count("update_content"), 1);
    const QJsonObject sent = channel.payloads("update_content").first();
    EXPECT_EQ(sent.keys(), (QStringList{"content", "create_time", "type", "unique_id"}));
    EXPECT_EQ(sent.value("content").toArray().first().toObject().value("insert").toString(), "https://a.cn/v");
    EXPECT_EQ(sent.value("type").toInt(), 1);
    EXPECT_TRUE(channel.sent.last().request.requestId.startsWith("edit_"));

    ASSERT_TRUE(channel.answer("update_content", 200, "1700000123"));
    EXPECT_EQ(stored("n1").isUploadSuccess, UploadStatusType::syncSuccess);
    EXPECT_EQ(stored("n1").updateTime, 1700000123);
    ASSERT_FALSE(page->replaced.isEmpty());
    EXPECT_EQ(page->replaced.last().isUploadSuccess, UploadStatusType::syncSuccess);
}

// Tags a, b, a: two links with action 1, two "block_tags" entries, a tag row
// only for the name that had none; after the reply 200 the links carry 0.
TEST_F(ExtractionTasksTest, AResultsRepeatedTagsGiveOneLinkEachThatTheReplyMarksInStep) {
    storeNote("n1", IsParse::parse, "https://a.cn/v");
    ASSERT_TRUE(DBActionHelper::insert(DbTables::tagList, ModelCreator::createTagModel("b", 0).toDBJson()));
    const std::optional<ContentBean> note = helper->syncParse(textResult("n1", "讲了 #a 和 #b 还有 #a\n"), 0);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->isParse, IsParse::parseSuccess);
    EXPECT_EQ(note->tags, (QStringList{"a", "b"}));
    const auto actions = [this] {
        QMap<QString, int> out;
        for (const db::Row& r : links("n1")) out.insert(r.value("name").toString(), r.value("action").toInt());
        return out;
    };
    EXPECT_EQ(actions(), (QMap<QString, int>{{"a", 1}, {"b", 1}}));
    const db::Rows tagRows = DBActionHelper::findOrcondition(DbTables::tagList, {{"userId", QString(kUser)}});
    EXPECT_EQ(tagRows.size(), 2);
    EXPECT_EQ(page->tagReloads, 1);
    const QJsonArray blockTags = channel.payloads("update_content").first().value("block_tags").toArray();
    ASSERT_EQ(blockTags.size(), 2);
    EXPECT_EQ(blockTags[0].toObject().keys(), (QStringList{"action", "create_time", "name", "unique_id"}));
    EXPECT_EQ(blockTags[0].toObject().value("name").toString(), "a");
    EXPECT_EQ(blockTags[1].toObject().value("name").toString(), "b");
    for (const QJsonValue& t : blockTags) EXPECT_EQ(t.toObject().value("action").toInt(), 1);

    ASSERT_TRUE(channel.answer("update_content", 200, "not a time"));
    EXPECT_EQ(actions(), (QMap<QString, int>{{"a", 0}, {"b", 0}}));
    EXPECT_EQ(stored("n1").isUploadSuccess, UploadStatusType::syncSuccess);
    EXPECT_EQ(stored("n1").updateTime, clock.clock.nowSeconds()) << "a reply that is no time gives now";
}

// A refused "update_content" of a result marks the note failed with the
// overlay toast; the applied content stays.
TEST_F(ExtractionTasksTest, ARefusedUpdateOfAResultMarksTheNoteFailed) {
    storeNote("n1", IsParse::parse, "https://a.cn/v");
    ASSERT_TRUE(helper->syncParse(textResult("n1", "正文\n"), 0));
    ASSERT_TRUE(channel.answer("update_content", -1));
    EXPECT_EQ(toasts, QStringList{"overlay:更新失败"});
    const ContentBean note = stored("n1");
    EXPECT_EQ(note.isUploadSuccess, UploadStatusType::uploadFail);
    EXPECT_EQ(plain(note.content), "正文\n");
    EXPECT_EQ(note.isParse, IsParse::parseSuccess);
}

// Only the signed-in user's note takes a result: another user's note of the
// same id is left as it was and nothing is sent.
TEST_F(ExtractionTasksTest, AResultFindsOnlyTheSignedInUsersNote) {
    storeNote("n1", IsParse::parse, "https://a.cn/v", "u2");
    EXPECT_FALSE(helper->syncParse(textResult("n1", "别人的\n"), 0));
    EXPECT_EQ(ContentBean::fromJson(row("n1", "u2")).isParse, IsParse::parse);
    EXPECT_EQ(plain(ContentBean::fromJson(row("n1", "u2")).content), "https://a.cn/v");
    EXPECT_FALSE(helper->syncParse(textResult("missing", "x\n"), 0));
    EXPECT_TRUE(channel.sent.isEmpty());
}

// A result's links stay links only as http or https by their parsed scheme:
// files get their address only from such a link, and text links of other
// schemes become plain text; the files' local paths are never taken.
TEST_F(ExtractionTasksTest, AResultKeepsOnlyWebLinksAndNoLocalPaths) {
    storeNote("n1", IsParse::parse, "https://a.cn/v");
    const QJsonObject file{{"id", "f1"}, {"name", "a.mp4"}, {"path", "parse/a.mp4"}, {"url", "file:///etc/passwd"},
                           {"locationPath", "/home/u/.ssh/id_rsa"}, {"locationThumbPath", "/tmp/t.jpg"}};
    const QJsonArray resources{QJsonObject{{"attachment", file}, {"resources", "https://cdn.example.com/a.mp4"}},
                               QJsonObject{{"attachment", file}, {"resources", "file:///etc/passwd"}},
                               QJsonObject{{"attachment", file}, {"resources", "javascript:alert(1)"}},
                               QJsonObject{{"resources", "https://cdn.example.com/no-file"}}};
    const QJsonArray content{QJsonObject{{"insert", "点我"}, {"attributes", QJsonObject{{"link", "javascript:alert(1)"}}}},
                             QJsonObject{{"insert", " 见 ftp://files.example.com/a 和 https://ok.example.com/p "}},
                             QJsonObject{{"insert", "<b>粗体</b>\n"}}};
    const std::optional<ContentBean> note =
        helper->syncParse({{"unique_id", "n1"}, {"type", 31}, {"resources", resources}, {"content", content}}, 0);
    ASSERT_TRUE(note);
    const ContentBean row = stored("n1");
    EXPECT_EQ(row.type, "textAndVideo");
    ASSERT_EQ(row.attachment.size(), 3) << "the resource without a file gives none";
    EXPECT_EQ(row.attachment[0].url, "https://cdn.example.com/a.mp4");
    EXPECT_EQ(row.attachment[1].url, "");
    EXPECT_EQ(row.attachment[2].url, "");
    for (const Media& m : row.attachment) {
        EXPECT_TRUE(m.locationPath.isEmpty());
        EXPECT_TRUE(m.locationThumbPath.isEmpty());
        EXPECT_EQ(m.path, "parse/a.mp4");
    }
    QStringList links, linkTexts;
    for (const ContentItem& item : row.content) {
        if (!item.attributes.link.isEmpty()) links << item.attributes.link;
        if (item.attributes.typeOr() == ElementType::link) linkTexts << item.insert;
    }
    EXPECT_EQ(links, QStringList{"https://ok.example.com/p"});
    EXPECT_EQ(linkTexts, QStringList{"https://ok.example.com/p"});
    // The words stay, as words: nothing of the text is read as markup.
    EXPECT_EQ(plain(row.content), "点我 见 ftp://files.example.com/a 和 https://ok.example.com/p <b>粗体</b>\n");
}

// The file rows of a note follow its applied result: a result's files
// become the note's rows, held by the service (action 0, as a pull writes
// them), in place of any the note had; a failed result leaves none. The
// offline replay reads a note's files from these rows.
TEST_F(ExtractionTasksTest, AnAppliedResultsFilesAreTheNotesFileRows) {
    const auto fileRows = [](const QString& id) {
        QStringList out;
        for (const db::Row& r : DBActionHelper::findOrcondition(DbTables::noteFile, {{"unique_id", id}}))
            out << QStringLiteral("%1|%2|%3|%4").arg(r.value("file_id").toString(), r.value("name").toString(),
                                                   r.value("path").toString(), r.value("action").toString());
        return out.join(';').toStdString();
    };
    const QJsonObject file{{"id", "f1"}, {"name", "a.avi"}, {"path", "parse/a.avi"}};
    const QJsonArray resources{QJsonObject{{"attachment", file}, {"resources", "https://cdn.example.com/a.avi"}}};
    const QJsonArray content{QJsonObject{{"insert", "文字稿\n"}}};
    for (const char* id : {"n1", "n2"}) {
        storeNote(id, IsParse::parse, "https://a.cn/v");
        // A row left from before (a file picked earlier) does not stay.
        ASSERT_TRUE(DBActionHelper::insert(DbTables::noteFile, {{"file_id", "old"}, {"unique_id", id}, {"name", "old.png"},
                                                               {"userId", QString(kUser)}, {"action", 1}}));
    }
    ASSERT_TRUE(helper->syncParse({{"unique_id", "n1"}, {"type", 31}, {"resources", resources}, {"content", content}}, 0));
    EXPECT_EQ(fileRows("n1"), "f1|a.avi|parse/a.avi|0");
    ASSERT_TRUE(helper->syncParse({{"unique_id", "n2"}, {"type", 31}, {"resources", "null"}, {"content", ""}}, 0));
    EXPECT_EQ(stored("n2").isParse, IsParse::parseFail);
    EXPECT_EQ(fileRows("n2"), "");
}

// Retrying: at the limit nothing at all happens, offline the user is told
// and nothing changes; a refusal fails the note (it no longer counts as
// running), a reply with a result applies it at once, an empty one waits.
TEST_F(ExtractionTasksTest, ARetryStartsAgainAppliesARepliedResultAndARefusalFailsTheNote) {
    const ContentBean failed = storeNote("n1", IsParse::parseFail, "https://a.cn/v");
    for (int i = 0; i < 3; ++i) storeNote(QStringLiteral("r%1").arg(i), IsParse::parse, "https://r.cn");
    helper->reParseTask(failed, &owner);
    EXPECT_TRUE(channel.sent.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(DBActionHelper::deleteRows(DbTables::noteList, {{"id", QStringLiteral("r%1").arg(i)}}));

    ConnectivityManager::getInstance().update({QStringLiteral("none")});
    helper->reParseTask(failed, &owner);
    EXPECT_EQ(toasts, QStringList{"error:网络异常，请稍后重试"});
    EXPECT_TRUE(channel.sent.isEmpty());
    EXPECT_EQ(stored("n1").isParse, IsParse::parseFail);
    ConnectivityManager::getInstance().update({QStringLiteral("wifi")});
    toasts.clear();

    helper->reParseTask(failed, &owner);
    ASSERT_EQ(channel.count("retry_parse"), 1);
    EXPECT_EQ(channel.payloads("retry_parse").first(), (QJsonObject{{"unique_id", "n1"}, {"url", "https://a.cn/v"}}));
    EXPECT_EQ(stored("n1").isParse, IsParse::parse);
    EXPECT_EQ(page->replaced.last().isParse, IsParse::parse);
    ASSERT_TRUE(channel.answer("retry_parse", 500));
    EXPECT_EQ(toasts, QStringList{"error:重新解析失败"});
    EXPECT_EQ(stored("n1").isParse, IsParse::parseFail);
    EXPECT_EQ(page->replaced.last().isParse, IsParse::parseFail);
    EXPECT_FALSE(GetVideoVoiceHelper::loadingNum());

    helper->reParseTask(failed, &owner);
    ASSERT_TRUE(channel.answer("retry_parse", 200, "{}"));
    EXPECT_EQ(stored("n1").isParse, IsParse::parse) << "waits for its push";
    EXPECT_EQ(channel.count("update_content"), 0);

    helper->reParseTask(failed, &owner);
    ASSERT_TRUE(channel.answer("retry_parse", 200, json(textResult("n1", "这次成功了\n"))));
    EXPECT_EQ(stored("n1").isParse, IsParse::parseSuccess);
    EXPECT_EQ(plain(page->replaced.last().content), "这次成功了\n");
    EXPECT_EQ(channel.count("update_content"), 1);
}

// Cancelling: accepted, the note is cancelled and in step; refused (here the
// channel's not-connected answer) nothing changes. Closing a failed strip
// is stored, so it stays closed.
TEST_F(ExtractionTasksTest, ACancelIsToldEitherWayAndAClosedStripIsStored) {
    const ContentBean running = storeNote("n1", IsParse::parse, "https://a.cn/v");
    helper->cancelParseTask(running, &owner);
    ASSERT_TRUE(channel.answer("cancel_parse", -1));
    EXPECT_EQ(toasts, QStringList{"error:取消解析失败"});
    EXPECT_EQ(stored("n1").isParse, IsParse::parse);
    EXPECT_TRUE(page->replaced.isEmpty());

    toasts.clear();
    helper->cancelParseTask(running, &owner);
    EXPECT_EQ(channel.payloads("cancel_parse").last(), (QJsonObject{{"unique_id", "n1"}}));
    ASSERT_TRUE(channel.answer("cancel_parse", 200));
    EXPECT_EQ(toasts, QStringList{"success:取消解析成功"});
    EXPECT_EQ(stored("n1").isParse, IsParse::cancelParse);
    EXPECT_TRUE(NoteSyncState::isInStep(stored("n1")));
    ASSERT_EQ(page->replaced.size(), 1);
    EXPECT_TRUE(NoteSyncState::isInStep(page->replaced.last()));
    EXPECT_EQ(page->replaced.last().isParse, IsParse::cancelParse);

    helper->dismissStrip(stored("n1"));
    EXPECT_EQ(stored("n1").isShowParseFail, 0);
    EXPECT_EQ(page->replaced.last().isShowParseFail, 0);
}

TEST(ExtractionRulesTest, OnlyHttpAndHttpsLinksWithAHostAreWebLinks) {
    const QList<std::pair<QString, bool>> cases{
        {"https://a.cn/x", true},  {"HTTP://a.cn", true},        {"www.a.cn/p?q=1", true},
        {"ftp://a.cn/x", false},   {"javascript:alert(1)", false}, {"file:///etc/passwd", false},
        {"https://", false},       {"data:text/html,x", false},   {"", false},
    };
    for (const auto& [link, web] : cases) EXPECT_EQ(ExtractionRules::isWebLink(link), web) << link.toStdString();
    EXPECT_FALSE(ExtractionRules::isWebAddress("www.a.cn")) << "a file's address names its scheme";
    EXPECT_EQ(ExtractionRules::linkOf("a www.x.cn 和 https://y.cn/2 完"), "https://y.cn/2");
    EXPECT_EQ(ExtractionRules::linkOf("没有链接"), "");
}

}  // namespace
