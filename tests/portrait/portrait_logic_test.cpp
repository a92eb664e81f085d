// The questionnaire's rules: reading the tree, walking its pages, when a page
// is complete, and what goes to the server.
#include "portrait_fixture.h"

#include "http/user_portrait_apis.h"
#include "pages/content/user_portrait/user_portrait_logic.h"
#include "point/send_point_manager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using test::PortraitTest;
using Logic = UserPortraitLogic;

QJsonObject answer(int id, int type = 0) { return {{"id", id}, {"name", QString::number(id)}, {"type", type}, {"icon", ""}}; }

// The "children" key is left out when there are none, so such a question reads as one that lacks
// the key, not as one with an empty list.
QJsonObject question(int id, QJsonArray answers, QJsonArray children = {}) {
    QJsonObject q{{"id", id}, {"name", "n"}, {"title", QStringLiteral("问题%1").arg(id)}, {"parent_id", 0},
                  {"level", 1}, {"sort", 0}, {"portraits", answers}};
    if (!children.isEmpty()) q.insert("children", children);
    return q;
}

// A tree that can't be read fails the test without stopping it, and the caller goes on with an
// empty model.
PortraitCategoryModel read(const QJsonObject& json) {
    auto tree = UserPortraitApis::readCategory(json);
    EXPECT_TRUE(tree) << QJsonDocument(json).toJson().toStdString();
    return tree ? *tree : PortraitCategoryModel();
}

QList<qint64> ids(const QList<PortraitCategoryModel>& categories) {
    QList<qint64> out;
    for (const auto& c : categories) out << c.id;
    return out;
}

// Returns a reference into `c`, so the caller has to keep `c` alive. A missing id records a
// failure and yields an empty answer, which lets the test run on without a crash.
const PortraitItem& item(const PortraitCategoryModel& c, qint64 id) {
    for (const PortraitItem& i : c.portraits)
        if (i.id == id) return i;
    static PortraitItem none;
    ADD_FAILURE() << "no answer " << id;
    return none;
}

// Looks at the last page only, which is the one on screen. A question from an earlier page can be
// found again only after going back to it.
const PortraitCategoryModel& category(const Logic& logic, qint64 id) {
    for (const auto& c : logic.questionPages.value().last().categories)
        if (c.id == id) return c;
    static PortraitCategoryModel none;
    ADD_FAILURE() << "no question " << id;
    return none;
}

// No text stands for a chip. A text that is present, even an empty one, stands for the checked
// free-text row, and the two are judged differently when the page is checked for completeness.
void choose(Logic& logic, qint64 categoryId, qint64 answerId, std::optional<QString> text = std::nullopt) {
    // The copy keeps the question, and the answer item() refers to inside it, valid through the
    // call, whatever the tap does to the pages.
    const PortraitCategoryModel c = category(logic, categoryId);
    logic.onChipItemTap(c, item(c, answerId), std::move(text));
}

TEST(PortraitTree, AMalformedTreeIsRefused) {
    QJsonObject deep = question(100, {answer(1)});
    // Each turn wraps the tree so far as the only child of a new question, so the nesting ends
    // clearly above the limit. The next loop does the same through an answer's relation, since the
    // depth has to be limited along both paths.
    for (int i = 0; i < PortraitCategoryModel::kMaxDepth + 5; ++i) deep = question(i, {answer(1)}, {deep});
    QJsonObject relationDeep = question(100, {answer(1)});
    for (int i = 0; i < PortraitCategoryModel::kMaxDepth + 5; ++i) {
        QJsonObject a = answer(i);
        a.insert("relation", relationDeep);
        relationDeep = question(i, {a});
    }
    // From here on each tree is a valid question with one thing spoiled, so a refusal can be put
    // down to that one fault.
    QJsonObject textId = question(1, {answer(1)});
    textId["id"] = "1";
    QJsonObject childNotObject = question(1, {answer(1)});
    childNotObject["children"] = QJsonArray{1};
    QJsonObject answerNotObject = question(1, {answer(1)});
    answerNotObject["portraits"] = QJsonArray{"a"};
    QJsonObject badRelation = answer(2);
    badRelation.insert("relation", QJsonObject{{"id", 3}});
    QJsonObject noName = answer(2);
    noName.remove("name");

    const struct {
        const char* what;
        QJsonValue data;
    } cases[] = {
        {"no data", QJsonValue()},
        {"data that is not an object", QJsonArray{question(1, {answer(1)})}},
        {"a text id", textId},
        {"no answers list", QJsonObject{{"id", 1}, {"name", "n"}, {"title", "t"}, {"parent_id", 0}, {"level", 1}, {"sort", 0}}},
        {"a root without answers", question(1, {})},
        {"a child without answers", question(1, {answer(1)}, {question(2, {})})},
        {"a relation without answers", question(1, {[] { QJsonObject a = answer(1); a["relation"] = question(2, {}); return a; }()})},
        {"a child that is not an object", childNotObject},
        {"an answer that is not an object", answerNotObject},
        {"an answer without its name", question(1, {noName})},
        {"a broken relation", question(1, {badRelation})},
        {"children nested too deep", deep},
        {"relations nested too deep", relationDeep},
    };
    for (const auto& c : cases) EXPECT_FALSE(UserPortraitApis::readCategory(c.data)) << c.what;

    // The counterpart to the table: a reader that refused everything would pass all the cases
    // above.
    const auto tree = UserPortraitApis::readCategory(DevPortrait::defaultTree());
    ASSERT_TRUE(tree);
    EXPECT_EQ(ids(tree->children), (QList<qint64>{20, 30}));
    EXPECT_EQ(tree->inputTitle, "请输入您的职业");
    EXPECT_TRUE(tree->portraits[1].relation);
    EXPECT_EQ(UserPortraitApis::readCategory(tree->toJson())->toJson(), tree->toJson()) << "the JSON form reads back";
}

TEST_F(PortraitTest, NextAndBackWalkTheThreeLevels) {
    Logic logic(defaultTree());
    ASSERT_EQ(logic.questionPages.value().size(), 1);
    EXPECT_FALSE(logic.isLastPage());

    // A refused step returns false, shows the warning and leaves the pages as they were.
    EXPECT_FALSE(logic.onNextStepTap()) << "nothing chosen";
    EXPECT_EQ(toasts, QStringList{"other:" + Logic::kNextWarning});
    EXPECT_EQ(logic.questionPages.value().size(), 1);

    choose(logic, 1, 11);
    ASSERT_TRUE(logic.onNextStepTap());
    EXPECT_EQ(ids(logic.currentCategoryModels()), (QList<qint64>{20, 30})) << "the root's children, together";
    EXPECT_TRUE(logic.currentSelectRecords().isEmpty());

    choose(logic, 20, 201);
    EXPECT_FALSE(logic.onNextStepTap()) << "one of two answered";
    EXPECT_EQ(logic.questionPages.value().size(), 2);
    // Both questions of the page are answered now, and the way on comes from the last question,
    // 30. It is the place on the page that counts and not the order of the taps: the posting test
    // below answers 30 before 20 and still reaches 50.
    choose(logic, 30, 302);
    ASSERT_TRUE(logic.onNextStepTap());
    EXPECT_EQ(ids(logic.currentCategoryModels()), (QList<qint64>{50})) << "the page's last question's children";
    EXPECT_TRUE(logic.isLastPage());

    logic.onPreStepTap();
    ASSERT_EQ(logic.questionPages.value().size(), 2);
    EXPECT_EQ(logic.choiceFor(20)->item.id, 201) << "back keeps the page's choices";
    EXPECT_EQ(logic.choiceFor(30)->item.id, 302);
    // Two more steps back from the second page: the first reaches page one, the second has nowhere
    // to go and must change nothing.
    logic.onPreStepTap();
    logic.onPreStepTap();
    ASSERT_EQ(logic.questionPages.value().size(), 1) << "the first page stays";
    EXPECT_EQ(logic.choiceFor(1)->item.id, 11);

    // The most recent choice decides: an answer with a relation leads to its question.
    choose(logic, 1, 12);
    ASSERT_TRUE(logic.onNextStepTap());
    EXPECT_EQ(ids(logic.currentCategoryModels()), (QList<qint64>{40}));
    EXPECT_TRUE(logic.isLastPage());
    logic.onPreStepTap();
    // Answer 12 had led to question 40. Choosing 13, which has no relation, must forget that and
    // lead to the root's children again.
    choose(logic, 1, 13);
    ASSERT_TRUE(logic.onNextStepTap());
    EXPECT_EQ(ids(logic.currentCategoryModels()), (QList<qint64>{20, 30})) << "choosing again replaces the relation";
}

TEST_F(PortraitTest, TheLastPageNeverOffersAStepThatLeadsNowhere) {
    QJsonObject related = answer(2);
    related.insert("relation", question(9, {answer(90)}));
    // Only answer 2 leads on, to question 9, and the root has no children. Whether this is the
    // last page therefore changes with each choice.
    Logic logic(read(question(1, {answer(1), related})));
    EXPECT_TRUE(logic.isLastPage()) << "with nothing chosen, nothing would follow";
    choose(logic, 1, 2);
    EXPECT_FALSE(logic.isLastPage()) << "this answer leads on";
    choose(logic, 1, 1);
    EXPECT_TRUE(logic.isLastPage()) << "another answer has a relation, but not the chosen one: 完成";
    EXPECT_TRUE(logic.onCompleteTap());
    // The requests go on after onCompleteTap() has returned, so the test waits for the reload to
    // be announced before it moves on.
    ASSERT_TRUE(test::waitUntil([&] { return userInfoUpdates == 1; }));

    Logic flat(read(question(1, {answer(1), answer(2)})));
    EXPECT_TRUE(flat.isLastPage()) << "no children, no relations: 完成 on the first page";
}

TEST_F(PortraitTest, ACompletePageHasOneNonBlankChoicePerQuestion) {
    Logic logic(defaultTree());
    EXPECT_FALSE(logic.onCompleteTap());
    EXPECT_EQ(toasts, QStringList{"other:" + Logic::kCompleteWarning});

    // QString() here is a text that is present and empty, unlike std::nullopt: the row is checked
    // but not filled in. Blanks are ignored for the check only, and the stored text keeps its
    // spaces.
    const struct {
        const char* what;
        std::optional<QString> text;
        bool complete;
    } freeTexts[] = {
        {"checked, nothing typed", QString(), false},
        {"blanks only", QStringLiteral("  \t "), false},
        {"a word", QStringLiteral(" 设计师 "), true},
    };
    for (const auto& c : freeTexts) {
        // Each round replaces the choice of the round before, as a question holds one at a time.
        // That is why the size is 1 at the end, after four choices and one cancel.
        choose(logic, 1, 14, c.text);
        EXPECT_EQ(logic.isCurrentPageCompleted(), c.complete) << c.what;
    }
    EXPECT_EQ(logic.choiceFor(1)->text, QStringLiteral(" 设计师 ")) << "kept as typed";
    logic.cancelSelectItem(category(logic, 1));
    EXPECT_FALSE(logic.isCurrentPageCompleted());
    EXPECT_FALSE(logic.choiceFor(1));
    choose(logic, 1, 11);
    EXPECT_TRUE(logic.isCurrentPageCompleted()) << "a chip needs no text";
    EXPECT_EQ(logic.currentSelectRecords().size(), 1) << "one choice per question";
}

TEST_F(PortraitTest, CompletingPostsEveryPagesChoicesThenReloadsTheUser) {
    QStringList events;
    SendPointManager::setHttpGet([&](const QString& path) { events << path; });
    Logic logic(defaultTree());
    choose(logic, 1, 14, QStringLiteral(" 设计师 "));
    ASSERT_TRUE(logic.onNextStepTap());
    // Question 30 is answered before 20 on purpose, so that the expected order 304, 202 tells the
    // order of the choices from the order of the questions. Only choices with a text carry
    // "custom_portrait".
    choose(logic, 30, 304, QStringLiteral("摄影"));
    choose(logic, 20, 202);
    ASSERT_TRUE(logic.onNextStepTap());
    choose(logic, 50, 501);
    ASSERT_TRUE(logic.onCompleteTap());

    ASSERT_TRUE(test::waitUntil([&] { return userInfoUpdates == 1; }));
    const QJsonArray expected{QJsonObject{{"portrait_id", 14}, {"custom_portrait", " 设计师 "}},
                              QJsonObject{{"portrait_id", 304}, {"custom_portrait", "摄影"}},
                              QJsonObject{{"portrait_id", 202}}, QJsonObject{{"portrait_id", 501}}};
    EXPECT_EQ(portrait->answers(kUserId), expected) << "page by page, in the order the choices were made";
    QByteArray body;
    for (const auto& r : server->store().received("api"))
        if (r.path == "/v1/user/portrait") body = r.body;
    // The whole body is compared, so its single key has to be sent exactly as it is written here.
    EXPECT_EQ(QJsonDocument::fromJson(body).object(), (QJsonObject{{"potraits", expected}}));
    const QStringList seen = requests();
    // indexOf() gives -1 for a request that was never made, which would also count as earlier. The
    // body check above has already shown that the post was there.
    EXPECT_LT(seen.indexOf("POST /v1/user/portrait"), seen.indexOf("GET /v1/user/info")) << "the reload follows the post";
    EXPECT_EQ(events, QStringList{"/v1/system/visitor/201"}) << "the usage event saveUserPortrait";
    // The hook refers to `events`, so it is taken out before that list goes out of scope.
    SendPointManager::setHttpGet(nullptr);
}

TEST_F(PortraitTest, AFailedCallStillReloadsTheUser) {
    const struct {
        const char* fail;
        bool decline;
        const char* request;
    } cases[] = {
        {"save", false, "POST /v1/user/portrait"},
        {"ignore", true, "PUT /v1/user/portrait/ignore"},
        {"", true, "PUT /v1/user/portrait/ignore"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request + std::string(" failing: ") + c.fail);
        // The record and the counter start afresh in each round. Otherwise the order check would
        // find requests of an earlier round, and the wait for exactly 1 would be met at once or
        // never.
        server->store().clearReceived();
        userInfoUpdates = 0;
        portrait->setFailing(*c.fail ? QSet<QString>{c.fail} : QSet<QString>{});
        Logic logic(defaultTree());
        if (c.decline) {
            logic.onCancelTap();
        } else {
            // Answer 12 leads straight to question 40, which is a last page, so two choices are
            // enough to complete.
            choose(logic, 1, 12);
            ASSERT_TRUE(logic.onNextStepTap());
            choose(logic, 40, 402);
            ASSERT_TRUE(logic.onCompleteTap());
        }
        ASSERT_TRUE(test::waitUntil([&] { return userInfoUpdates == 1; }));
        const QStringList seen = requests();
        // Needed before the order check, because a missing request has index -1 and would pass it.
        EXPECT_TRUE(seen.contains(c.request));
        EXPECT_LT(seen.indexOf(c.request), seen.indexOf("GET /v1/user/info"));
    }
    // Two rounds decline and one of them is made to fail, which leaves 1.
    EXPECT_EQ(portrait->ignores(kUserId), 1) << "the failing decline is not counted";
}

}  // namespace
