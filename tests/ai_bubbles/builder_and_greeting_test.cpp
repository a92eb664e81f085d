// The item builder's pick per message type, the plain bubbles, and the
// greeting card: its fallback texts, its questions (given, and refreshed from
// the server while it is shown) and what a click on one asks.
#include "bubbles_fixture.h"

#include "ai_helper/ai_helper_config_util.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_msg_item_builder.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_my_msg_widget.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_system_error_msg_widget.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_system_hint_widget.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_system_msg_widget.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_wait_msg_widget.h"
#include "widget/build_text/build_text.h"
#include "widget/image_widget.h"
#include "widget/view_theme.h"

#include <QEnterEvent>
#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::settle;

QString shown(const BuildText* text) { return text->document()->toPlainText(); }

// Without questions aiHintList stays unassigned, which is a different state from an empty list of
// hints.
AiModelConfig configWith(const QString& name, const QString& setting, std::optional<QStringList> questions) {
    AiModelConfig config;
    config.name = name;
    config.characterSetting = setting;
    if (questions) {
        QList<AiHintConfig> hints;
        for (const QString& q : *questions) hints << AiHintConfig{q};
        config.aiHintList = hints;
    }
    return config;
}

QStringList rowTitles(const AiSystemHintWidget* card) {
    QStringList out;
    for (const AiHintRow* row : card->rows()) out << row->label()->text();
    return out;
}

class BuilderTest : public test::BubbleListTest {
protected:
    // The builder returns a plain QWidget pointer, so each test casts it to the type it expects; a
    // null result means that the builder picked another bubble.
    QWidget* build(const AiChatItem& item) {
        QWidget* w = AiMsgItemBuilder::build(item, *controller, bubbles->list(), bubbles->column());
        bubbles->add(w);
        return w;
    }
};

TEST_F(BuilderTest, EachMessageTypeGetsItsBubble) {
    AiMsgModel question = AiMsgModel::sendMsg(QStringLiteral("d1"), QStringLiteral("问题"));
    AiMsgModel error = AiMsgModel::errorResponse(QStringLiteral("d1"), QStringLiteral("出错了"));
    AiMsgModel waiting = AiMsgModel::waiting();
    AiMsgModel empty;
    // Without a send type the message has no kind of its own, which the assertion on
    // AiMsgType::none below confirms before the builder is tried.
    empty.sendType.reset();
    const std::shared_ptr<AiMsgModel> answer = test::finishedAnswer(QStringLiteral("回答"));
    ASSERT_EQ(question.getMsgType(), AiMsgType::my_msg);
    ASSERT_EQ(empty.getMsgType(), AiMsgType::none);

    AiModelConfig config;
    auto* my = qobject_cast<AiMyMsgWidget*>(build(std::make_shared<AiMsgModel>(question)));
    ASSERT_NE(my, nullptr);
    EXPECT_EQ(shown(my->text()), QStringLiteral("问题"));
    auto* err = qobject_cast<AiSystemErrorMsgWidget*>(build(std::make_shared<AiMsgModel>(error)));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(shown(err->text()), QStringLiteral("出错了"));
    auto* wait = qobject_cast<AiWaitMsgWidget*>(build(std::make_shared<AiMsgModel>(waiting)));
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(shown(wait->text()), QStringLiteral("思考中，请稍候"));
    EXPECT_EQ(wait->icon()->asset(), AiWaitMsgWidget::kWaitIcon);
    auto* reply = qobject_cast<AiSystemMsgWidget*>(build(answer));
    ASSERT_NE(reply, nullptr);
    // Compares pointers, not contents: the bubble must hold the very answer it was given, not a
    // copy.
    EXPECT_EQ(reply->answer(), answer);
    EXPECT_FALSE(reply->isLive()) << "a stored answer only shows its text";
    EXPECT_NE(qobject_cast<AiSystemHintWidget*>(build(std::make_shared<AiModelConfig>(config))), nullptr);

    QWidget* none = build(std::make_shared<AiMsgModel>(empty));
    // A cast to QWidget would accept every bubble, so the meta object is compared to make sure
    // that this is a bare QWidget and no subclass.
    EXPECT_EQ(none->metaObject(), &QWidget::staticMetaObject);
    EXPECT_EQ(none->height(), 0) << "an empty box";
    // An item that holds neither a message nor a configuration must still give a widget, since
    // build() hands the result straight to the column.
    QWidget* nothing = build(AiChatItem{});
    EXPECT_EQ(nothing->height(), 0);
}

// A question leans right, an error and the waiting item left; short texts
// make narrow bubbles.
TEST_F(BuilderTest, QuestionsSitRightAndErrorsLeftAsWideAsTheirText) {
    auto* my = qobject_cast<AiMyMsgWidget*>(
        build(std::make_shared<AiMsgModel>(AiMsgModel::sendMsg(QStringLiteral("d1"), QStringLiteral("短")))));
    auto* err = qobject_cast<AiSystemErrorMsgWidget*>(
        build(std::make_shared<AiMsgModel>(AiMsgModel::errorResponse(QStringLiteral("d1"), QStringLiteral("短")))));
    ASSERT_TRUE(my && err);
    const QRect mine = my->bubble()->geometry();
    const QRect theirs = err->bubble()->geometry();
    // QRect::right() is the last column inside the rectangle, one less than left plus width. In
    // the 420 wide window with margins of 12 the row is 396 wide, so the bubble's right edge is at
    // 395.
    EXPECT_EQ(mine.right(), my->width() - 1) << "at the right edge";
    EXPECT_EQ(theirs.left(), 0) << "at the left edge";
    EXPECT_LT(mine.width(), my->width() / 2);
    EXPECT_LT(theirs.width(), err->width() / 2);
    EXPECT_GT(mine.height(), 0);

    // One character 200 times over, with no blanks, so the lines have to break between characters.
    const QString longText = QString(200, QChar(0x5B57));
    auto* wide = qobject_cast<AiMyMsgWidget*>(
        build(std::make_shared<AiMsgModel>(AiMsgModel::sendMsg(QStringLiteral("d1"), longText))));
    // Worked out from this row's own width, because a scroll bar that has appeared meanwhile would
    // make it narrower than the earlier rows. The bubble may fall up to 20 short of the limit, as
    // a wrapped line seldom fills it exactly.
    const int widest = wide->width() - AiBubbleParts::kSideGap;
    EXPECT_LE(wide->bubble()->width(), widest) << "a long text wraps at the gap";
    EXPECT_GT(wide->bubble()->width(), widest - 20);
    EXPECT_GT(wide->height(), mine.height() * 2) << "and the row takes its wrapped height";
}

// ---- the greeting card ----------------------------------------------------------

TEST_F(BuilderTest, TheGreetingFallsBackToItsOwnTexts) {
    struct Case {
        QString name, setting, title, content;
    };
    // Name and setting fall back separately: giving one must not keep the other from taking its
    // default.
    const Case cases[] = {
        {QString(), QString(), AiSystemHintWidget::kDefaultTitle, AiSystemHintWidget::kDefaultContent},
        {QStringLiteral("小助手"), QString(), QStringLiteral("小助手"), AiSystemHintWidget::kDefaultContent},
        {QString(), QStringLiteral("我会读笔记"), AiSystemHintWidget::kDefaultTitle, QStringLiteral("我会读笔记")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Made without an ask function or a parent and never shown, so the texts have to be in
        // place once the constructor returns.
        AiSystemHintWidget card({}, configWith(c.name, c.setting, std::nullopt), nullptr, false);
        EXPECT_EQ(card.hintTitleTxt(), c.title);
        EXPECT_EQ(card.titleLabel()->text(), c.title);
        EXPECT_EQ(card.hintContentTxt(), c.content);
        EXPECT_EQ(shown(card.content()), c.content) << "shown as plain read-only text";
        EXPECT_TRUE(card.dataList().isEmpty());
        EXPECT_TRUE(card.rows().isEmpty()) << "no questions, no rows";
    }
    // The cases above compare the card with these same constants and would pass whatever they
    // said, so their wording is checked here.
    EXPECT_EQ(AiSystemHintWidget::kDefaultTitle, QStringLiteral("👋 您好，我是Vexa，您的个人助理"));
    EXPECT_EQ(AiSystemHintWidget::kDefaultContent,
              QStringLiteral("无论您需要阅读笔记还是获取灵感，我都在这里帮您！您可以这样问我"));
}

TEST_F(BuilderTest, AClickedQuestionSendsExactlyItsTitle) {
    struct Sent {
        QString text;
        int regenerate;
        bool finish;
    };
    QList<Sent> sent;
    // The first title has blanks around it to show that nothing is trimmed on sending. The last
    // two are equal, which the hover check below needs.
    const QStringList questions{QStringLiteral("  我上周记了什么？ "), QStringLiteral("同一个"), QStringLiteral("同一个")};
    AiSystemHintWidget card(
        [&](const QString& text, int regenerate, std::function<void()> finish) {
            // Keeps only whether a finish callback was passed, as a question from the greeting is
            // expected to come without one.
            sent << Sent{text, regenerate, bool(finish)};
        },
        configWith(QStringLiteral("助手"), QString(), questions), nullptr, false);
    card.resize(360, 400);
    card.show();
    settle();
    ASSERT_EQ(rowTitles(&card), questions);
    QTest::mouseClick(card.rows().first(), Qt::LeftButton);
    EXPECT_TRUE(sent.isEmpty()) << "asked on the next turn, not under the click";
    settle();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].text, questions.first()) << "blanks and all";
    EXPECT_EQ(sent[0].regenerate, 0);
    EXPECT_FALSE(sent[0].finish);

    // Rows of one title light up together.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // The hovered question is kept as a title, not as a row number. Entering row 1 therefore also
    // turns row 2 green, while row 0 has another title and stays dark.
    QCoreApplication::sendEvent(card.rows().at(1), &enter);
    EXPECT_EQ(card.hoveredQuestion.value(), QStringLiteral("同一个"));
    EXPECT_EQ(card.rows().at(2)->color(), ViewTheme::kGreen);
    EXPECT_EQ(card.rows().at(0)->color(), ViewTheme::kDark);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card.rows().at(1), &leave);
    EXPECT_FALSE(card.hoveredQuestion.value());
    EXPECT_EQ(card.rows().at(2)->color(), ViewTheme::kDark);

    // Three rows give way to one, and the titles are read without running events, so the rows must
    // be rebuilt within the call.
    card.setHintList({AiHintConfig{QStringLiteral("新的问题")}});
    EXPECT_EQ(rowTitles(&card), QStringList{QStringLiteral("新的问题")});
}

// Against the server: the card refreshes its questions when it is made, and a
// click asks the controller, which replaces the greeting with the question.
class GreetingServerTest : public test::AiChatTest {};

TEST_F(GreetingServerTest, TheServersQuestionsAppearAndAClickAsksTheController) {
    // Set before the card is built, because the card asks for its questions when it is made.
    aiChat->setPromptWords(QJsonArray{QJsonObject{{"title", "整理本周待办"}}, QJsonObject{{"title", "最近的灵感"}}});
    // This fixture has no column of its own. As a local, the window is destroyed when the body
    // ends, before the fixture's tear-down, so the card does not outlast the controller it uses.
    test::BubbleList bubbles;
    ASSERT_EQ(controller->messages().size(), 1);
    QWidget* built = AiMsgItemBuilder::build(controller->messages().first(), *controller, bubbles.list(),
                                             bubbles.column());
    bubbles.add(built);
    auto* card = qobject_cast<AiSystemHintWidget*>(built);
    ASSERT_NE(card, nullptr);
    // The questions arrive with a server reply, so the rows are read anew on each try until both
    // are there.
    ASSERT_TRUE(test::waitUntil([&] { return card->rows().size() == 2; }));
    EXPECT_EQ(rowTitles(card), (QStringList{"整理本周待办", "最近的灵感"}));

    QTest::mouseClick(card->rows().at(1), Qt::LeftButton);
    // Asking replaces the greeting, so from here on the test looks only at the requests and the
    // controller's messages and no longer touches the card.
    ASSERT_TRUE(waitRequests("chat", 1));
    EXPECT_EQ(requests("chat").first().value("message").toString(), QStringLiteral("最近的灵感"));
    // value(0) gives an empty item if the list has none, and the cast gives null for that as well
    // as for a greeting still in first place. Either way the assertion below fails instead of the
    // test crashing.
    const auto question = std::dynamic_pointer_cast<AiMsgModel>(controller->messages().value(0));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->getMsgType(), AiMsgType::my_msg);
    EXPECT_EQ(question->message, QStringLiteral("最近的灵感"));
}

}  // namespace
