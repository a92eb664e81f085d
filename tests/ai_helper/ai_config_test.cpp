/*
 * Runs the configuration helper against the development server over HTTP and checks what it loads,
 * what it keeps when a reply is unusable, and what survives a storage restart. The tests script
 * replies through aiChat, wait for the helper's completion callback, then read its configuration
 * and the request paths the server recorded. The helper is one shared instance, so its cache is
 * dropped before and after each test. The last test posts to the server's control route directly,
 * without the helper.
 */
#include "ai_fixture.h"

#include "ai_helper/ai_helper_config_util.h"
#include "utils/app_storage_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

class AiConfigTest : public test::TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        // Built on *server, so it is made after the base set-up and released before the base
        // tear-down.
        aiChat = std::make_unique<DevAiChat>(*server);
        config().forgetCache();
    }
    void TearDown() override {
        config().forgetCache();
        aiChat.reset();
        TransportTest::TearDown();
    }
    static AiHelperConfigUtil& config() { return AiHelperConfigUtil::instance(); }
    // Turns the asynchronous load into a blocking step. On a timeout ASSERT_TRUE leaves only this
    // function; the calling test goes on.
    void load() {
        bool done = false;
        config().getAiConfig([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    QStringList paths() const {
        QStringList out;
        for (const auto& r : server->store().received("api")) out << r.path;
        return out;
    }
    // A missing list and an empty one both come out as no titles.
    static QStringList titles(const AiModelConfig& c) {
        QStringList out;
        for (const AiHintConfig& h : c.aiHintList.value_or(QList<AiHintConfig>())) out << h.title;
        return out;
    }
    std::unique_ptr<DevAiChat> aiChat;
};

TEST_F(AiConfigTest, TheDescriptionThenItsQuestionsAreLoadedAndKept) {
    EXPECT_FALSE(config().aiConfig().llmId) << "nothing stored: an empty description";
    aiChat->setConfig(QJsonArray{QJsonObject{{"llm_id", 7}, {"name", "助手"}}, QJsonObject{{"llm_id", 8}}});
    aiChat->setPromptWords(QJsonArray{QJsonObject{{"title", "问题一"}}, QJsonObject{{"title", "问题二"}}});
    load();
    // The second path carries the llm_id from the first reply, so the questions can only be asked
    // for once the description has arrived.
    EXPECT_EQ(paths(), (QStringList{"/v1/llm/handler", "/v1/llm/prompt_words/7"}));
    EXPECT_EQ(config().aiConfig().llmId, 7) << "a list gives its first element";
    EXPECT_EQ(config().aiConfig().name, "助手");
    EXPECT_EQ(titles(config().aiConfig()), (QStringList{"问题一", "问题二"}));

    // Kept in the store: a new run reads it back.
    config().forgetCache();
    restartStorage();
    EXPECT_EQ(config().aiConfig().llmId, 7);
    EXPECT_EQ(titles(config().aiConfig()), (QStringList{"问题一", "问题二"}));
}

// A reply of another shape keeps what is known, and the questions are asked
// for all the same.
TEST_F(AiConfigTest, UnusableRepliesKeepTheDescriptionAndItsQuestions) {
    aiChat->setConfig(QJsonObject{{"llm_id", 3}});
    aiChat->setPromptWords(QJsonArray{QJsonObject{{"title", "旧问题"}}});
    load();
    // None of these four holds an object at the place where the description is read, and the
    // questions come as an object instead of a list, so both old values must stay.
    for (const QJsonValue& reply : {QJsonValue(5), QJsonValue(QJsonArray{}), QJsonValue(QJsonArray{1, 2}), QJsonValue("x")}) {
        aiChat->setConfig(reply);
        aiChat->setPromptWords(QJsonObject{{"title", "不是列表"}});
        load();
        EXPECT_EQ(config().aiConfig().llmId, 3);
        EXPECT_EQ(titles(config().aiConfig()), QStringList{"旧问题"});
    }
    // One good load and four unusable ones make five requests, each still using the kept id 3.
    EXPECT_EQ(paths().count("/v1/llm/prompt_words/3"), 5);

    // The greeting card's refresh: a list replaces the questions, and only a
    // non-empty one is handed on.
    QList<AiHintConfig> handed;
    bool done = false;
    aiChat->setPromptWords(QJsonArray{});
    config().getAiHintConfig([&](const QList<AiHintConfig>& list) { handed = list; }, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_TRUE(titles(config().aiConfig()).isEmpty());
    aiChat->setPromptWords(QJsonArray{QJsonObject{{"title", "新"}}});
    // Without the reset the next wait would end at once on the first call's result.
    done = false;
    config().getAiHintConfig([&](const QList<AiHintConfig>& list) { handed = list; }, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.first().title, "新");
}

TEST_F(AiConfigTest, WithoutAModelIdTheQuestionsOfModelZeroAreAsked) {
    aiChat->setConfig(QJsonObject{{"name", "无编号"}});
    load();
    EXPECT_EQ(paths().last(), "/v1/llm/prompt_words/0");
    // A failed request is silent and keeps the description.
    server->addCodeFault("/v1/llm/handler", 500);
    // The completion callback must run after a failed request too, or load() would time out here.
    load();
    EXPECT_EQ(config().aiConfig().name, "无编号");
    EXPECT_TRUE(toasts.isEmpty());
}

// The control route a script uses to script the next "chat".
TEST_F(AiConfigTest, TheChatControlRouteNeedsTheKey) {
    QNetworkAccessManager nam;
    const auto post = [&](const QByteArray& key) {
        QNetworkRequest req(QUrl(server->httpBase() + "/__control/ai-chat"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!key.isEmpty()) req.setRawHeader(DevServer::kControlKeyHeader, key);
        // The attribute is read once the reply has finished; without an HTTP answer it converts to
        // 0, which matches neither expected status.
        QNetworkReply* reply = nam.post(req, QJsonDocument(QJsonObject{{"relates", QJsonArray{"n1"}}}).toJson());
        EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    };
    EXPECT_EQ(post("wrong"), 403);
    EXPECT_EQ(post(server->controlKey().toLatin1()), 200);
}

}  // namespace
