// The development server's polish: its answer and its fault controls.
#include "dev_polish.h"
#include "dev_server.h"

#include "support/test_env.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// The inner request travels as JSON text in a string field, not as a nested object, so it has to
// be parsed separately from the frame.
QJsonObject frame(const QJsonObject& request) {
    return {{"request_id", "polish1f1"}, {"event", "polish"},
            {"request", QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))}};
}

class DevPolishTest : public test::DataRootTest {};

TEST_F(DevPolishTest, AnswersThePolishedTextOrTheFaultItIsSetTo) {
    DevServer server;
    DevPolish polish(server);
    // The spaces around the text are missing from the expected answer, which shows that it is
    // trimmed before the suffix is added.
    const QJsonObject ok = frame({{"unique_id", "f1"}, {"result", "  今天开会 "}, {"category", 3}});
    QJsonObject answer = polish.onPolish(ok);
    EXPECT_EQ(answer.value("code").toInt(), 200);
    EXPECT_EQ(answer.value("content").toString(), QStringLiteral("今天开会（润色）"));
    EXPECT_EQ(polish.onPolish(frame({{"result", "x"}})).value("code").toInt(), 400) << "no file id";
    polish.setEmpty(true);
    answer = polish.onPolish(ok);
    EXPECT_EQ(answer.value("code").toInt(), 200);
    EXPECT_EQ(answer.value("content").toString(), QString());
    // The empty answer is still switched on here, so the fail code takes precedence over it.
    // Setting 0 turns the failure off again.
    polish.setFailCode(503);
    EXPECT_EQ(polish.onPolish(ok).value("code").toInt(), 503);
    polish.setFailCode(0);
    polish.setEmpty(false);
    EXPECT_EQ(polish.onPolish(ok).value("content").toString(), QStringLiteral("今天开会（润色）"));
    // Refused and failed requests count too: two normal, one without an id, one empty and one 503.
    EXPECT_EQ(polish.requests(), 5);
}

}  // namespace
