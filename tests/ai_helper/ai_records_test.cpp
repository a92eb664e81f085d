/*
 * Checks how the AI records are read from JSON, written to their row and socket forms, and changed
 * by streamed pieces. Inputs are mostly JSON literals parsed into the maps that the readers take,
 * and some tests walk a table of such cases. Tests that depend on the signed-in user or the manual
 * clock run on the AI tables fixture; the others need neither a user nor a database.
 */
#include "ai_fixture.h"

#include "ai_helper/ai_chat_model.h"
#include "ai_helper/ai_msg_model.h"
#include "ai_helper/ai_sync_models.h"

#include <QDateTime>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Text that is not valid JSON gives an empty map without an error, so a slip in a literal reads
// like {}.
QVariantMap json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object().toVariantMap(); }

// Uses the machine's own time zone, as the expected value for texts and displays that name no
// zone.
qint64 localSeconds(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
}

// The bubble a message gets: the first rule that matches wins.
TEST(AiRecordsTest, MessageTypeFollowsSenderActionAndText) {
    // The action counts only for sender "0": with "u1" the same action 1 is still the user's own
    // message. An empty sender is a sender too and gives my_msg, while a missing one gives none
    // unless the text is the waiting hint.
    struct Case {
        const char* message;
        AiMsgType expected;
    } cases[] = {
        {R"({"send_id":"0","action":1,"message":"x"})", AiMsgType::system_error_msg},
        {R"({"send_id":0,"action":1})", AiMsgType::system_error_msg},  // an int "0" is the text "0"
        {R"({"send_id":"0","message":"x"})", AiMsgType::system_msg},
        {R"({"send_id":"0","action":2})", AiMsgType::system_msg},
        {R"({"send_id":"u1","action":1})", AiMsgType::my_msg},
        {R"({"send_id":"","message":"x"})", AiMsgType::my_msg},
        {R"({})", AiMsgType::none},
        {R"({"message":"思考中，请稍候"})", AiMsgType::wait_hint},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiMsgModel::fromJson(json(c.message)).getMsgType(), c.expected) << c.message;
    EXPECT_EQ(AiMsgModel::waiting().getMsgType(), AiMsgType::wait_hint);
    EXPECT_EQ(AiMsgModel::errorResponse("d", "e").getMsgType(), AiMsgType::system_error_msg);
    EXPECT_EQ(AiModelConfig().getMsgType(), AiMsgType::system_hint);
}

// The set-up signs in user "u1" with name space "ns1"; the defaults and id endings checked below
// come from there.
class AiRecordsUserTest : public test::AiTablesTest {};

// What the reader makes of a message map, in its own form and as the server
// sends it.
TEST_F(AiRecordsUserTest, MessageFieldsAreCoercedAsTheyArrive) {
    // The two ids are what the caller passes beside the message; left empty, they mean that none
    // is given and the message's own value counts.
    struct Case {
        const char* what;
        const char* message;
        QString dialogueModelId;
        QString myAiChatId;
        std::function<void(const AiMsgModel&)> check;
    };
    const Case cases[] = {
        {"index wins over message_index", R"({"index":3,"message_index":5})", {}, {},
         [](const AiMsgModel& m) { EXPECT_EQ(m.messageIndex, 3); }},
        {"message_index alone", R"({"message_index":5})", {}, {}, [](const AiMsgModel& m) { EXPECT_EQ(m.messageIndex, 5); }},
        {"a dialogue id as a number", R"({"dialogue_id":42})", {}, {},
         [](const AiMsgModel& m) { EXPECT_EQ(m.dialogueId, "42"); }},
        {"the local dialogue wins", R"({"dialogue_id":42})", "local-d", {},
         [](const AiMsgModel& m) { EXPECT_EQ(m.dialogueId, "local-d"); }},
        {"a sender as a number", R"({"send_id":7})", {}, {}, [](const AiMsgModel& m) { EXPECT_EQ(m.sendId, "7"); }},
        {"created_at as a date-time text", R"({"created_at":"2024-03-05 09:05:07"})", {}, {},
         [](const AiMsgModel& m) { EXPECT_EQ(m.createdAt, localSeconds(2024, 3, 5, 9, 5, 7)); }},
        {"created_at in ISO form with an offset", R"({"created_at":"2024-03-05T01:05:07Z"})", {}, {},
         [](const AiMsgModel& m) {
             // The offset in the text is honoured: 01:05:07Z is the same instant in every zone,
             // unlike the text without an offset in the case above.
             EXPECT_EQ(m.createdAt, QDateTime(QDate(2024, 3, 5), QTime(1, 5, 7), Qt::UTC).toSecsSinceEpoch());
         }},
        {"created_at that is no date", R"({"created_at":"soon"})", {}, {},
         [](const AiMsgModel& m) { EXPECT_EQ(m.createdAt, 0); }},
        {"created_at as a number", R"({"created_at":1700000000})", {}, {},
         [](const AiMsgModel& m) { EXPECT_EQ(m.createdAt, 1700000000); }},
        {"the question's id wins", R"({"ai_chat_id":"server"})", {}, "q1",
         [](const AiMsgModel& m) { EXPECT_EQ(m.aiChatId, "q1"); }},
        {"the server's ai_chat_id without one", R"({"ai_chat_id":"server"})", {}, {},
         [](const AiMsgModel& m) { EXPECT_EQ(m.aiChatId, "server"); }},
        {"no user: the signed-in one", R"({})", {}, {}, [](const AiMsgModel& m) { EXPECT_EQ(m.userId, "u1"); }},
        {"a user given", R"({"user_id":"u9"})", {}, {}, [](const AiMsgModel& m) { EXPECT_EQ(m.userId, "u9"); }},
        {"a list is no text", R"({"message":["x"],"tokens":"12"})", {}, {},
         [](const AiMsgModel& m) {
             // A value of the wrong kind leaves the text null, yet a number written as text is
             // still read: "12" becomes 12.
             EXPECT_TRUE(m.message.isNull());
             EXPECT_EQ(m.tokens, 12);
         }},
    };
    for (const Case& c : cases) {
        // The checks sit in lambdas, so the trace is what names the failing case.
        SCOPED_TRACE(c.what);
        c.check(AiMsgModel::fromJson(json(c.message), std::nullopt, c.dialogueModelId, c.myAiChatId));
    }
}

// A question and an answer keep every stored field through their row form.
TEST_F(AiRecordsUserTest, TheRowFormsCarryTheFixedColumnsOnly) {
    AiMsgModel q = AiMsgModel::sendMsg("d1", "问题");
    // A question is the head of its own exchange: its ai_chat_id is its own id, the one an answer
    // later takes over.
    EXPECT_EQ(q.aiChatId, q.uniqueId);
    EXPECT_TRUE(q.uniqueId.endsWith("ns1"));
    EXPECT_EQ(q.sendId, "u1");
    EXPECT_EQ(q.createdAt, clock.clock.nowSeconds());
    const QVariantMap row = q.toDBJson();
    // A QVariantMap returns its keys sorted, so the column list is sorted before the comparison.
    EXPECT_EQ(QStringList(row.keys()), [] {
        QStringList c = AiMsgModel::dbColumns();
        c.sort();
        return c;
    }());
    EXPECT_FALSE(row.contains("id"));
    const AiMsgModel back = AiMsgModel::fromJson(row);
    // Comparing whole rows makes the check cover every stored column, so one that the reader
    // forgets shows up here.
    EXPECT_EQ(back.toDBJson(), row);

    AiChatModel d = AiChatModel::create(-1);
    EXPECT_EQ(d.llmId, -1);
    EXPECT_EQ(d.syncNetworkState, 0) << "a new dialogue is not registered yet";
    EXPECT_EQ(AiChatModel::fromJson(d.toDBJson()).toDBJson(), d.toDBJson());
    EXPECT_EQ(d.toSSocketJson().keys(), (QStringList{"is_deleted", "title", "unique_id"}));
    // The clock moves by 5 seconds so that a time stamped at creation cannot pass for the one
    // setTitle has to write.
    clock.clock.advance(5000);
    d.setTitle("标题");
    EXPECT_EQ(d.updatedAt, clock.clock.nowSeconds());
    EXPECT_EQ(d.setSyncNetwork().syncNetworkState, 1);
}

TEST(AiRecordsTest, ShowTimeHasNoLeadingZeros) {
    // Input and display both use local time, so the expected texts hold in any time zone.
    struct Case {
        std::optional<qint64> createdAt;
        QString expected;
    } cases[] = {
        {localSeconds(2024, 3, 5, 9, 5), "2024/3/5 9:5"},
        {localSeconds(2023, 12, 31, 23, 59), "2023/12/31 23:59"},
        {localSeconds(2024, 1, 1, 0, 0), "2024/1/1 0:0"},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        AiChatModel d;
        d.createdAt = c.createdAt;
        EXPECT_EQ(d.showTime(), c.expected);
    }
}

// The question's payload is shortened for the server; the stored text is not.
TEST(AiRecordsTest, TheChatPayloadShortensTheQuestion) {
    AiMsgModel q;
    q.uniqueId = "q";
    q.dialogueId = "d";
    q.type = 0;
    // This character is one UTF-16 unit but three bytes in UTF-8. The sizes here count units: 900
    // go in and 498 are sent.
    q.message = QString(900, QChar(u'字'));
    const QJsonObject sent = q.toSSocketJson(1);
    EXPECT_EQ(sent.keys(), (QStringList{"dialogue_id", "message", "regenerate", "type", "unique_id"}));
    EXPECT_EQ(sent.value("message").toString().size(), 498);
    EXPECT_EQ(sent.value("regenerate").toInt(), 1);
    q.message = QString();
    EXPECT_EQ(q.toSSocketJson(0).value("message").toString(), "");
}

TEST(AiRecordsTest, APieceCarriesUsageOnlyAsAnObjectAndStopOnlyAsAFlag) {
    const auto piece = [](const char* text) { return SyncAiChatStreamModel::fromJson(json(text)); };
    EXPECT_FALSE(piece(R"({"message":"a"})").usage);
    EXPECT_FALSE(piece(R"({"usage":null})").usage);
    EXPECT_FALSE(piece(R"({"usage":"12"})").usage);
    const auto with = piece(R"({"usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3},"is_stop":true})");
    ASSERT_TRUE(with.usage);
    EXPECT_EQ(with.usage->totalTokens, 3);
    EXPECT_TRUE(with.isLast());
    EXPECT_TRUE(piece(R"({"is_stop":1})").isLast());
    // True and the number 1 end the stream, but the text "true" does not.
    EXPECT_FALSE(piece(R"({"is_stop":"true"})").isLast());
    EXPECT_TRUE(piece(R"({"message":5})").message.isNull());

    // Applying pieces: counts replaced every time, text appended but the last's.
    AiMsgModel answer;
    answer.sendId = "0";
    answer.tokens = 9;
    answer.syncChatStream(piece(R"({"message":"he"})"));
    EXPECT_EQ(answer.message, "he");
    EXPECT_FALSE(answer.tokens) << "a piece without usage clears the counts";
    answer.syncChatStream(
        piece(R"({"message":"llo","usage":{"prompt_tokens":4,"completion_tokens":5,"total_tokens":9}})"));
    // The last piece repeats the whole text. "he" and "llo" already make "hello", so appending it
    // would give "hellohello".
    answer.syncChatStream(
        piece(R"({"message":"hello","is_stop":true,"usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3}})"));
    EXPECT_EQ(answer.message, "hello");
    // The counts land under other names: prompt_tokens 1 in tokens, total_tokens 3 in realTokens,
    // completion_tokens 2 in embeddingTokens. Three different numbers make a mix-up visible.
    EXPECT_EQ(answer.tokens, 1);
    EXPECT_EQ(answer.realTokens, 3);
    EXPECT_EQ(answer.embeddingTokens, 2);
    EXPECT_EQ(answer.progress, AiInquiryType::aiStreamEnd);
}

TEST_F(AiRecordsUserTest, AReplyKeepsOnlyTextRelatesAndAnAnswerThatNamesItself) {
    const auto reply = [](const char* text) { return SyncAiChatModel::fromJson(json(text), "local-d", "q1"); };
    // The number 2 and the empty text are dropped from the related notes, which leaves n1 and n2.
    // The local dialogue replaces the server's 42.
    const SyncAiChatModel full = reply(R"({"relates":["n1",2,"n2",""],"chat":{"unique_id":"a1","dialogue_id":42,"send_id":"0"}})");
    ASSERT_TRUE(full.chat);
    EXPECT_EQ(*full.relates, (QStringList{"n1", "n2"}));
    EXPECT_EQ(full.chat->dialogueId, "local-d");
    EXPECT_EQ(full.chat->aiChatId, "q1");
    // There is one link for each related note. Its ai_chat_id is the answer's own id "a1", not the
    // question's "q1" that the answer carries under the same name, and its unique_id holds the
    // dialogue.
    const QList<QVariantMap> links = full.chatNoteMapList();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[1].value("note_id"), "n2");
    EXPECT_EQ(links[1].value("ai_chat_id"), "a1");
    EXPECT_EQ(links[1].value("unique_id"), "local-d");
    EXPECT_EQ(links[1].value("user_id"), "u1");

    EXPECT_FALSE(reply(R"({"relates":"n1","chat":{"unique_id":"a1"}})").relates);
    // Without a unique_id the answer is dropped although it has text; links need that id to refer
    // to it.
    EXPECT_FALSE(reply(R"({"chat":{"message":"no id"}})").chat);
    EXPECT_FALSE(reply(R"({"chat":"a1"})").chat);
    EXPECT_TRUE(reply(R"({"relates":["n1"]})").chatNoteMapList().isEmpty()) << "no answer, no links";
}

TEST(AiRecordsTest, TheModelDescriptionReadsItsQuestionsOnlyFromAList) {
    const AiModelConfig c = AiModelConfig::fromJson(json(R"({"llm_id":"7","name":"N","aiHintList":[{"title":"A"},3,{"x":1}]})"));
    EXPECT_EQ(c.llmId, 7);
    ASSERT_TRUE(c.aiHintList);
    // Three entries become two: the bare 3 is no object and is skipped, while the object without a
    // title stays with a null one.
    ASSERT_EQ(c.aiHintList->size(), 2);
    EXPECT_EQ(c.aiHintList->at(0).title, "A");
    EXPECT_TRUE(c.aiHintList->at(1).title.isNull());
    EXPECT_FALSE(AiModelConfig::fromJson(json(R"({"aiHintList":{"title":"A"}})")).aiHintList);
    const AiModelConfig back = AiModelConfig::fromJson(c.toJson().toVariantMap());
    // Writing and reading again must lose nothing, the entry without a title included.
    EXPECT_EQ(back.toJson(), c.toJson());
}

}  // namespace
