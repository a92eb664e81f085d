/*
 * Drives the chat controller against the development server while the tests advance the clock that
 * times replies and pieces. A question goes from sendMsg() to a reply that creates the answer,
 * then through pieces that extend its text until an end, a stop or an error. After such steps the
 * tests compare the list shown, inquiryType, the stored rows, the toasts and the requests the
 * server received, since these must agree. A request seen by the server does not mean its reply
 * has been handled, so tests wait for the controller's state before they go on.
 */
#include "ai_fixture.h"

#include "ai_helper/ai_action_helper.h"
#include "dev_sync.h"
#include "utils/event_bus.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

const AiActionHelper& tables() { return AiActionHelper::instance(); }

// Starts with an emoji, so the shown text's UTF-16 length differs from its
// count of characters.
const QString kQuestion = QStringLiteral("😀我上周记了什么？");

// Extends the shared fixture of the same name with short ways to read the list and to hold back a
// reply.
class AiChatTest : public test::AiChatTest {
protected:
    QStringList pieces() const { return DevAiChat::piecesOf(DevAiChat::answerFor(kQuestion)); }
    // The list as names, so that one comparison checks the kinds, their order and that no waiting
    // item or greeting is left over.
    QStringList types() const {
        QStringList out;
        for (const AiChatItem& item : controller->messages()) out << enumValueName(item->getMsgType());
        return out;
    }
    // Null for an index outside the list and for an item that is not an AiMsgModel, such as the
    // greeting; compare types() before using the result.
    std::shared_ptr<AiMsgModel> shown(int index) const {
        return std::dynamic_pointer_cast<AiMsgModel>(controller->messages().value(index));
    }
    // The fault is used up by one chat request, so later questions in the same test are answered
    // without the delay.
    void delayNextChat(int ms) {
        DevWsFault f;
        f.event = "chat";
        f.remaining = 1;
        f.delayMs = ms;
        server->ws().addFault(f);
    }
};

TEST_F(AiChatTest, APieceByPieceAnswerIsStoredAsTheirConcatenationWithTheLastUsage) {
    EXPECT_EQ(types(), QStringList{"system_hint"}) << "a new dialogue shows the greeting";
    const std::shared_ptr<AiMsgModel> answer = askAndWaitForAnswer(kQuestion);
    ASSERT_TRUE(answer);
    EXPECT_EQ(types(), (QStringList{"my_msg", "system_msg"})) << "the greeting and the waiting item are gone";
    EXPECT_EQ(controller->inquiryType.value(), AiInquiryType::aiReply);
    EXPECT_EQ(answer->aiChatId, shown(0)->uniqueId) << "the answer takes its question's id";
    ASSERT_TRUE(answer->liveText);
    QStringList announced;
    // Listening starts before the first piece, so that the count of announcements below is
    // complete.
    answer->liveText->listen(&owner, [&](const QString& text) { announced << text; });

    QString expected;
    for (const QString& piece : pieces()) {
        expected += piece;
        // The wait is for the whole text so far, not for the piece: with pieces "a", "b" and "c"
        // it would be "a", "ab" and "abc".
        nextPiece([&] { return answer->liveText->value() == expected; });
        EXPECT_FALSE(answer->tokens) << "pieces before the last carry no usage";
    }
    nextPiece([&] { return controller->inquiryType.value() == AiInquiryType::none; });
    // The number stands for three pieces and the end, so it must change if DevAiChat::kPieces
    // does.
    EXPECT_EQ(announced.size(), 4) << "each piece, then the end once more, unchanged";
    EXPECT_EQ(announced.last(), expected);
    EXPECT_EQ(answer->message, expected) << "the last piece's text (the whole answer) is not appended";
    EXPECT_EQ(answer->progress, AiInquiryType::none);
    EXPECT_FALSE(answer->liveText) << "a finished answer no longer streams";
    EXPECT_FALSE(controller->pendingAnswer());

    const QList<AiMsgModel> stored = storedMessages();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].message, kQuestion);
    EXPECT_EQ(stored[1].message, expected);
    // Sizes are in UTF-16 units: the emoji takes two and the other eight characters one each, so
    // prompt is 10. The stored row keeps the prompt in tokens, the completion in embeddingTokens
    // and their sum in realTokens.
    const qint64 prompt = kQuestion.size();
    const qint64 completion = DevAiChat::answerFor(kQuestion).size();
    EXPECT_EQ(stored[1].tokens, prompt);
    EXPECT_EQ(stored[1].embeddingTokens, completion);
    EXPECT_EQ(stored[1].realTokens, prompt + completion);
    EXPECT_TRUE(requests("stop_chat").isEmpty()) << "an answer that ended is not stopped";
    // The default of -1 makes a request without the field fail, where a plain toInt() would give
    // 0.
    EXPECT_EQ(requests("chat").first().value("regenerate").toInt(-1), 0);
}

TEST_F(AiChatTest, AStopInMidStreamTellsTheServerTheShownLengthAndKeepsTheShownText) {
    int stopAnnouncements = 0;
    eventBus().on(AiHelperController::kSystemMsgTypeEvent, &owner, [&](const QVariant& v) {
        // The comparison adds 1 for a stop and 0 for other values sent with the same event.
        stopAnnouncements += v.toInt() == int(AiInquiryType::aiTypeStop);
    });
    const std::shared_ptr<AiMsgModel> answer = askAndWaitForAnswer(kQuestion);
    const QString first = pieces().first();
    // The emoji must be in the first piece, or the length check below could not tell UTF-16 units
    // from characters: an emoji and two letters are 4 units but 3 characters.
    ASSERT_TRUE(first.contains(QStringLiteral("😀")));
    nextPiece([&] { return answer->message == first; });

    controller->stopAIMsg(AiHelperController::kStopText);
    EXPECT_EQ(stopAnnouncements, 1);
    EXPECT_EQ(controller->inquiryType.value(), AiInquiryType::none);
    ASSERT_TRUE(waitRequests("stop_chat", 1));
    const QJsonObject stop = requests("stop_chat").first();
    EXPECT_EQ(stop.value("unique_id").toString(), controller->chatModel().uniqueId);
    EXPECT_EQ(stop.value("stop_index").toInt(), first.size()) << "UTF-16 units";
    EXPECT_NE(first.size(), first.toUcs4().size());
    // The request being logged is not enough; this waits until the chat service itself has
    // recorded the stop, before asking whether it still streams.
    ASSERT_TRUE(waitUntil([&] { return aiChat->stops().size() == 1; }));
    EXPECT_FALSE(aiChat->isStreaming(controller->chatModel().uniqueId));

    // A bubble that finishes the answer again changes nothing.
    controller->stopShowTxt(answer, first + "more");
    // Time and a round trip give a second stop_chat or a late piece the chance to show up, so the
    // checks below mean "none" and not "not yet".
    clock->clock.advance(1000);
    roundTrip();
    EXPECT_EQ(requests("stop_chat").size(), 1);
    EXPECT_EQ(storedMessages().last().message, first);
    EXPECT_EQ(answer->message, first);
}

TEST_F(AiChatTest, AStopBeforeTheReplyShowsTheStopTextAndTheLateReplyIsIgnored) {
    delayNextChat(1000);
    controller->sendMsg(kQuestion);
    ASSERT_TRUE(waitRequests("chat", 1));
    EXPECT_EQ(types(), (QStringList{"my_msg", "wait_hint"}));
    controller->stopAIMsg(AiHelperController::kStopText);
    EXPECT_EQ(types(), (QStringList{"my_msg", "system_error_msg"}));
    EXPECT_EQ(shown(1)->message, "您已手动停止！");
    // A stop before the reply leaves aiTypeStop, while a stop in mid-stream leaves none, as the
    // test above shows.
    EXPECT_EQ(controller->inquiryType.value(), AiInquiryType::aiTypeStop);
    EXPECT_TRUE(controller->pendingRequestId().isEmpty());

    // The reply and its pieces now arrive, and change nothing.
    clock->clock.advance(1000 + DevAiChat::kPieceIntervalMs * (DevAiChat::kPieces + 2));
    roundTrip();
    EXPECT_EQ(types(), (QStringList{"my_msg", "system_error_msg"}));
    EXPECT_EQ(storedText(storedMessages()), "my_msg:" + kQuestion + " | system_error_msg:您已手动停止！");
    // No answer existed at the stop, so there was no shown length to tell the server.
    EXPECT_TRUE(requests("stop_chat").isEmpty());
    EXPECT_EQ(controller->inquiryType.value(), AiInquiryType::aiTypeStop);
}

TEST_F(AiChatTest, RegenerateRemovesBothRowsAndTheirLinksAndAsksAgainLast) {
    test::storeAiNote("n1", kUserId);
    // This gives the first answer one link row; without it the count of 0 at the end would prove
    // nothing.
    aiChat->setNextRelates({"n1"});
    const std::shared_ptr<AiMsgModel> first = askAndWaitForAnswer(kQuestion);
    ASSERT_EQ(first->aiMsgNoteList->size(), 1);
    streamToEnd();
    const QString oldQuestion = shown(0)->uniqueId;
    EXPECT_EQ(test::countRows("SELECT COUNT(*) FROM TABLE_AI_CHAT_RELATION_NOTE WHERE ai_chat_id = ?",
                                        {first->uniqueId}),
              1);

    // Offline the request is refused with a toast only, and the same answer can still be
    // regenerated once the network is back.
    setOnline(false);
    controller->resetMessage(first);
    EXPECT_EQ(toasts.last(), "other:" + AiHelperController::kNetworkText);
    setOnline(true);

    controller->resetMessage(first);
    EXPECT_EQ(controller->inquiryType.value(), AiInquiryType::aiInquiry);
    // The call before has already made the controller busy, so this one only shows a toast and
    // sends no third question.
    controller->resetMessage(first);
    EXPECT_EQ(toasts.last(), "other:询问或回复中请稍后！");
    ASSERT_TRUE(waitRequests("chat", 2));
    EXPECT_EQ(requests("chat").last().value("regenerate").toInt(), 1);
    EXPECT_EQ(requests("chat").last().value("message").toString(), kQuestion);
    // The server has the question, but the reply may still be on its way; the pieces can only be
    // streamed once the controller awaits the new answer.
    ASSERT_TRUE(waitUntil([&] { return controller->pendingAnswer() != nullptr; }));
    streamToEnd();

    EXPECT_EQ(types(), (QStringList{"my_msg", "system_msg"}));
    // The question is stored again under a new id although its text is the same.
    EXPECT_NE(shown(0)->uniqueId, oldQuestion);
    EXPECT_EQ(shown(0)->message, kQuestion);
    const QList<AiMsgModel> stored = storedMessages();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].uniqueId, shown(0)->uniqueId);
    EXPECT_EQ(stored[1].uniqueId, shown(1)->uniqueId);
    // The list no longer holds the old answer, but the shared pointer does, so its id can still be
    // looked up.
    EXPECT_EQ(test::countRows("SELECT COUNT(*) FROM TABLE_AI_CHAT_RELATION_NOTE WHERE ai_chat_id = ?",
                                        {first->uniqueId}),
              0)
        << "the old answer's links went with it";
}

// Each failed reply: a toast, and an error bubble that is stored.
TEST_F(AiChatTest, FailedRepliesShowTheirToastAndStoreAnErrorRow) {
    // One way to fail: arrange sets it up just before the question is sent. Only the 429 case
    // brings its own message into both toast and bubble; the others show a general toast and the
    // network error text.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString toast;
        QString errorText;
    };
    const QString networkError = AiHelperController::kNetworkErrorText;
    const Case cases[] = {
        {"429", [&] { aiChat->failNextChat(429, "请求过于频繁"); }, "error:请求过于频繁", "请求过于频繁"},
        {"another code without a message", [&] { aiChat->failNextChat(500, ""); }, "error:消息异常", networkError},
        {"no reply in time (-2)", [&] { aiChat->silenceNextChat(); }, "error:消息异常", networkError},
        {"not connected (-1)", [&] { channel->closeSocket(); }, "error:消息异常", networkError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->newAIChat();
        toasts.clear();
        // Requests add up over the cases, so the wait below is for one more than before: with two
        // already logged it waits for three.
        const int asked = int(requests("chat").size());
        c.arrange();
        controller->sendMsg(kQuestion);
        // The description also steers the test: the case that must run out of time is recognized
        // by the "-2" in it, so that text must stay.
        if (QString(c.what).contains("-2")) {
            ASSERT_TRUE(waitRequests("chat", asked + 1));
            // Only the silenced question is to run out: the new dialogue's
            // requests are answered first (a sweep drops one overdue request).
            ASSERT_TRUE(waitUntil([&] { return channel->pendingCount() == 1; }));
            // One millisecond past the default timeout makes the request overdue, and the
            // heartbeat then does the sweep that ends it.
            clock->clock.advance(SocketManagerUtil::Intervals().replyTimeoutMs + 1);
            channel->heartbeat(false);
        }
        ASSERT_TRUE(waitUntil([&] { return controller->inquiryType.value() == AiInquiryType::aiTypeStop; }));
        EXPECT_EQ(toasts, QStringList{c.toast});
        EXPECT_EQ(types(), (QStringList{"my_msg", "system_error_msg"}));
        EXPECT_EQ(shown(1)->message, c.errorText);
        EXPECT_EQ(storedText(storedMessages()), "my_msg:" + kQuestion + " | system_error_msg:" + c.errorText);
        // Each case asks in a dialogue of its own.
        AiChatModel done = controller->chatModel();
        ASSERT_TRUE(tables().deleteDialogue(done));
    }
}

// The channel's 401 answers every waiting request without a request id: the
// waiting question still ends, with its error bubble, and the pane is free.
TEST_F(AiChatTest, A401FromTheChannelEndsTheWaitingQuestionWithItsError) {
    aiChat->silenceNextChat();
    controller->sendMsg(kQuestion);
    ASSERT_TRUE(waitRequests("chat", 1));
    ASSERT_TRUE(controller->inquiryAwait());
    server->ws().sendRaw(R"({"code":401,"message":"登录已失效"})");
    ASSERT_TRUE(waitUntil([&] { return controller->inquiryType.value() == AiInquiryType::aiTypeStop; }));
    EXPECT_FALSE(controller->inquiryAwait());
    EXPECT_EQ(toasts, QStringList{"error:登录已失效"});
    EXPECT_EQ(types(), (QStringList{"my_msg", "system_error_msg"}));
    // The text is taken from the bubble, so this checks that bubble and stored row agree, whatever
    // the wording is.
    EXPECT_EQ(storedText(storedMessages()), "my_msg:" + kQuestion + " | system_error_msg:" + shown(1)->message);
}

TEST_F(AiChatTest, A429HoldsSendingForAWhile) {
    EXPECT_TRUE(controller->isClickSendBtn());
    aiChat->failNextChat(429, "请求过于频繁");
    controller->sendMsg(kQuestion);
    ASSERT_TRUE(waitUntil([&] { return controller->rateLimitTime().has_value(); }));
    // The stored time is when the 429 came, not when the wait ends. Sending is free again as soon
    // as kRateLimitWaitMs has passed: with a 429 at 5,000 and a wait of 1,000 that would be at
    // 6,000 exactly.
    EXPECT_EQ(*controller->rateLimitTime(), clock->clock.nowMs());
    EXPECT_FALSE(controller->isClickSendBtn());
    clock->clock.advance(AiHelperController::kRateLimitWaitMs);
    EXPECT_TRUE(controller->isClickSendBtn());
}

TEST_F(AiChatTest, ALostNetworkStopsOnlyWhatRuns) {
    const QString shownGreeting = types().join(",");
    // The event carries the new state: false for a lost network, true for a regained one.
    eventBus().emit("netRecover", false);
    eventBus().emit("netRecover", true);
    EXPECT_EQ(types().join(","), shownGreeting) << "idle: nothing changes";
    EXPECT_EQ(controller->inquiryType.value(), AiInquiryType::none);
    EXPECT_TRUE(storedMessages().isEmpty());

    // While the reply is awaited: an error with the network text.
    delayNextChat(1000);
    controller->sendMsg(kQuestion);
    eventBus().emit("netRecover", true);
    EXPECT_EQ(controller->inquiryType.value(), AiInquiryType::aiInquiry) << "regaining changes nothing";
    // The state changes before the event is sent, so that a handler that looks it up finds the
    // network gone.
    setOnline(false);
    eventBus().emit("netRecover", false);
    EXPECT_EQ(types(), (QStringList{"my_msg", "system_error_msg"}));
    EXPECT_EQ(shown(1)->message, AiHelperController::kNetworkText);
    setOnline(true);
    // The 1000 is the delay set above, and the kPieces + 2 intervals are more than the pieces
    // need, so the late answer would have arrived in full.
    clock->clock.advance(1000 + DevAiChat::kPieceIntervalMs * (DevAiChat::kPieces + 2));
    roundTrip();
    EXPECT_TRUE(toasts.isEmpty()) << "the late reply adds nothing";

    // While the answer streams: it stops at the text shown, and nothing is
    // sent while offline.
    controller->newAIChat();
    const std::shared_ptr<AiMsgModel> answer = askAndWaitForAnswer(kQuestion);
    nextPiece([&] { return answer->message == pieces().first(); });
    setOnline(false);
    eventBus().emit("netRecover", false);
    EXPECT_EQ(controller->inquiryType.value(), AiInquiryType::none);
    EXPECT_EQ(storedMessages().last().message, pieces().first());
    setOnline(true);
    // The round trip follows the return of the network, so a stop that was merely put off would be
    // seen here.
    roundTrip();
    EXPECT_TRUE(requests("stop_chat").isEmpty());
}

// Pieces count only for the answer that is awaited, in the dialogue shown.
TEST_F(AiChatTest, PiecesOfAnotherAnswerOrDialogueAreDropped) {
    const std::shared_ptr<AiMsgModel> answer = askAndWaitForAnswer(kQuestion);
    const QString dialogue = controller->chatModel().uniqueId;
    // Sends a piece directly from the server, outside its own stream, so that ids can be combined
    // freely.
    const auto cue = [&](const QJsonValue& content) { DevSync::cue(*server, "sync_stream_chat", content); };
    // Each of the first two matches in one id only: this one has the right dialogue but another
    // answer, the next the right answer but another dialogue. Both ids must match for a piece to
    // count.
    cue(QJsonObject{{"unique_id", "other"}, {"dialogue_id", dialogue}, {"message", "x"}});
    cue(QJsonObject{{"unique_id", answer->uniqueId}, {"dialogue_id", "d9"}, {"message", "y"}});
    cue(QJsonObject{{"unique_id", answer->uniqueId}, {"dialogue_id", dialogue}, {"is_stop", true}});
    // The content is a string holding a JSON array where an object is expected, and it must change
    // nothing.
    cue(QJsonValue(QStringLiteral("[1,2]")));
    roundTrip();
    // The third one is this answer's end: it ended with no text yet.
    EXPECT_EQ(controller->inquiryType.value(), AiInquiryType::none);
    EXPECT_EQ(answer->message, "");
    clock->clock.advance(DevAiChat::kPieceIntervalMs * (DevAiChat::kPieces + 2));
    roundTrip();
    EXPECT_EQ(answer->message, "") << "pieces after the end are dropped";
    EXPECT_EQ(storedMessages().last().message, "");
}

TEST_F(AiChatTest, BusyRefusesNewDialoguesTheHistoryAndASecondQuestion) {
    // The answer is left streaming on purpose, which keeps the controller busy for all the calls
    // below.
    askAndWaitForAnswer(kQuestion);
    const QString dialogue = controller->chatModel().uniqueId;
    toasts.clear();
    controller->newAIChat();
    controller->openHistoryDialog();
    controller->selectHistoryChat(AiChatModel());
    controller->sendMsg("second");
    setOnline(false);
    // Busy is checked before the network: even offline this gives the busy toast and not the
    // network one.
    controller->sendMsg("second, offline");
    setOnline(true);
    // One toast for each of the five refused calls: the new dialogue, opening the history,
    // choosing from it and the two questions.
    EXPECT_EQ(toasts, QStringList(5, "other:" + AiHelperController::kBusyText));
    EXPECT_EQ(controller->chatModel().uniqueId, dialogue);
    EXPECT_FALSE(controller->historyShow.value());
    EXPECT_EQ(requests("chat").size(), 1);
    EXPECT_EQ(types(), (QStringList{"my_msg", "system_msg"}));
}

TEST_F(AiChatTest, AStoredUntitledDialogueIsReusedAndTheFirstQuestionNamesIt) {
    const AiChatModel first = controller->chatModel();
    EXPECT_TRUE(first.isSynced());
    EXPECT_EQ(requests("create_dialogue").size(), 1);
    // A new controller on the same tables stands for a restart; it must find the untitled dialogue
    // there and not create another.
    controller = startController();
    EXPECT_EQ(controller->chatModel().uniqueId, first.uniqueId) << "reused";
    controller->newAIChat();
    EXPECT_EQ(controller->chatModel().uniqueId, first.uniqueId);
    EXPECT_EQ(test::countRows("SELECT COUNT(*) FROM TABLE_AI_CHAT_DIALOGUE"), 1);
    EXPECT_EQ(requests("create_dialogue").size(), 1) << "an accepted dialogue is not registered again";

    const QString longQuestion = QString(600, QChar(u'问'));
    askAndWaitForAnswer(longQuestion);
    // The first request registered the dialogue without a title, the second sends the title that
    // the first question gave it. Later questions send none, so the count is still 2 at the end.
    ASSERT_TRUE(waitRequests("create_dialogue", 2));
    EXPECT_EQ(requests("create_dialogue").last().value("title").toString(), longQuestion) << "the full text";
    EXPECT_EQ(tables().queryDialogueList().first().title, longQuestion);
    EXPECT_EQ(controller->chatModel().updatedAt, clock->clock.nowSeconds());
    streamToEnd();

    askAndWaitForAnswer("second");
    streamToEnd();
    roundTrip();
    EXPECT_EQ(requests("create_dialogue").size(), 2);
    EXPECT_EQ(tables().queryDialogueList().first().title, longQuestion);
    // Only an untitled dialogue counts as the current one to reuse, so once it is named none is
    // found.
    EXPECT_FALSE(tables().queryCurDialogue());
}

// The server never accepts the dialogue: it is kept here all the same, its
// questions and answers with it, and registered at a later send.
TEST_F(AiChatTest, ADialogueTheServerNeverAcceptedIsKeptAndRegisteredLater) {
    // The fixture's controller already has an accepted dialogue; it is deleted so that the next
    // controller must register a new one while the server refuses.
    ASSERT_TRUE(tables().deleteDialogue(controller->chatModel()));
    DevWsFault refuse;
    refuse.event = "create_dialogue";
    refuse.code = 500;
    refuse.message = "down";
    server->ws().addFault(refuse);
    controller = startController();
    // The first of the two requests is the fixture's own, the second the refused one.
    ASSERT_TRUE(waitRequests("create_dialogue", 2));
    const QString id = controller->chatModel().uniqueId;
    ASSERT_TRUE(tables().queryCurDialogue());
    EXPECT_EQ(tables().queryCurDialogue()->uniqueId, id) << "stored at once";
    EXPECT_FALSE(tables().queryCurDialogue()->isSynced());

    askAndWaitForAnswer(kQuestion);
    streamToEnd();
    const QList<AiChatModel> history = tables().queryDialogueList();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().uniqueId, id);
    EXPECT_FALSE(history.first().isSynced());
    EXPECT_EQ(tables().queryChatList(id).size(), 2);

    // The refusal lasts until here, so the registration tried with the first question failed as
    // well.
    server->ws().clearFaults();
    const int sent = int(requests("create_dialogue").size());
    askAndWaitForAnswer("again");
    ASSERT_TRUE(waitRequests("create_dialogue", sent + 1)) << "sent again with the next question";
    // The request reaching the server does not make the dialogue synced; that takes the reply,
    // which needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return controller->chatModel().isSynced(); }));
    EXPECT_TRUE(tables().queryDialogueList().first().isSynced());
    // The late registration carries the title from the first question, not from the one that
    // triggered it.
    EXPECT_EQ(aiChat->dialogues(kUserId).value(id).value("title").toString(), kQuestion);
}

TEST_F(AiChatTest, TheHistoryOpensADialogueAndDeletesOneOnTheServerFirst) {
    askAndWaitForAnswer(kQuestion);
    streamToEnd();
    const AiChatModel asked = controller->chatModel();
    controller->newAIChat();
    EXPECT_NE(controller->chatModel().uniqueId, asked.uniqueId);

    controller->openHistoryDialog();
    EXPECT_TRUE(controller->historyShow.value());
    const QList<AiChatModel> history = tables().queryDialogueList();
    // The new dialogue is not in the history, because it has no title yet; only the asked one is
    // listed.
    ASSERT_EQ(history.size(), 1);
    controller->selectHistoryChat(history.first());
    EXPECT_FALSE(controller->historyShow.value());
    EXPECT_EQ(types(), (QStringList{"my_msg", "system_msg"})) << "no greeting";
    // An answer read back from the tables has no progress set, unlike one that has just streamed
    // to its end, whose progress is AiInquiryType::none.
    EXPECT_FALSE(shown(1)->progress) << "shown finished";

    // Offline the server cannot be asked: nothing is deleted.
    channel->closeSocket();
    // Being optional, it tells "not called" from "called with false". With the socket closed the
    // callback runs before deleteHistoryChat() returns, so there is no wait.
    std::optional<bool> deleted;
    controller->deleteHistoryChat(history.first(), [&](bool ok) { deleted = ok; });
    ASSERT_TRUE(deleted.has_value());
    EXPECT_FALSE(*deleted);
    EXPECT_EQ(toasts.last(), "error:删除操作失败！");
    EXPECT_EQ(tables().queryDialogueList().size(), 1);
}

TEST_F(AiChatTest, DeletingTheDialogueShownStartsANewOne) {
    askAndWaitForAnswer(kQuestion);
    streamToEnd();
    const AiChatModel asked = controller->chatModel();
    std::optional<bool> deleted;
    controller->deleteHistoryChat(asked, [&](bool ok) { deleted = ok; });
    // Online the result comes only after the server's reply, so it has to be waited for; the local
    // rows are checked after that.
    ASSERT_TRUE(waitUntil([&] { return deleted.has_value(); }));
    EXPECT_TRUE(*deleted);
    EXPECT_EQ(requests("delete_chat").last().value("unique_id").toString(), asked.uniqueId);
    EXPECT_TRUE(aiChat->dialogues(kUserId).value(asked.uniqueId).isEmpty());
    EXPECT_TRUE(tables().queryChatList(asked.uniqueId).isEmpty());
    EXPECT_NE(controller->chatModel().uniqueId, asked.uniqueId);
    EXPECT_EQ(types(), QStringList{"system_hint"});
}

}  // namespace

namespace {

// The number of pieces is fixed, so "x" and the empty answer must give some empty pieces, which
// still join to the answer.
TEST(DevAiChatTest, PiecesJoinToTheAnswerAndNeverSplitACharacter) {
    for (const QString& answer : {QStringLiteral("abcdef"), QStringLiteral("a😀b"), QStringLiteral("😀😀"),
                                  QStringLiteral("x"), QStringLiteral("")}) {
        const QStringList pieces = DevAiChat::piecesOf(answer);
        EXPECT_EQ(pieces.size(), DevAiChat::kPieces);
        EXPECT_EQ(pieces.join(QString()), answer);
        // A piece that ends in a high surrogate has cut a pair: "a😀b" is 4 units, and a cut after
        // the second would leave half an emoji. Empty pieces are passed over because back() needs
        // at least one character.
        for (const QString& p : pieces)
            if (!p.isEmpty()) { EXPECT_FALSE(p.back().isHighSurrogate()) << qPrintable(answer); }
    }
}

}  // namespace
