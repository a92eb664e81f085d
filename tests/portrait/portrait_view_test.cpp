// The questionnaire's dialog: what it shows as the pages change, the
// free-text row, the decline, shown once per sign-in, the window it widens,
// and the rail that opens it.
#include "portrait_fixture.h"

#include "layout/unit_rail_navigation.h"
#include "pages/content/user_portrait/text_field_item.h"
#include "pages/content/user_portrait/user_portrait_logic.h"
#include "pages/setting/setting_account.h"
#include "routes/placeholder_page.h"
#include "support/log_capture.h"
#include "utils/event_bus.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::PortraitTest;

// The ids come in the order of the chips on the page, not in the order they were tapped.
QList<qint64> selected(const UserPortraitView* view) {
    QList<qint64> out;
    for (const PortraitChip* c : view->chips())
        if (c->isSelected()) out << c->item().id;
    return out;
}

TEST_F(PortraitTest, TheDialogFollowsItsPages) {
    UserPortraitView* view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title(), "您的职业是？");
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_EQ(view->stepButton()->text(), "下一步");
    const auto centredInRow = [view] {
        const QWidget* step = view->stepButton();
        // One pixel is allowed for rounding, as QRect::center() rounds down: a button 100 wide at
        // x = 200 has its centre at 249, while half of a row 500 wide is 250.
        return qAbs(step->geometry().center().x() - step->parentWidget()->width() / 2) <= 1;
    };
    EXPECT_TRUE(centredInRow()) << "without 上一步 the button stays in the middle";
    QList<qint64> shown;
    for (const PortraitChip* c : view->chips()) shown << c->item().id;
    EXPECT_EQ(shown, (QList<qint64>{11, 12, 13})) << "the free-text answer is the row below, not a chip";
    ASSERT_TRUE(view->textField(1));
    EXPECT_EQ(view->textField(1)->hint(), "请输入您的职业");

    view->chip(11)->tap();
    EXPECT_EQ(selected(view), QList<qint64>{11});
    view->tapStep();
    EXPECT_EQ(view->title(), "您的年龄段") << "the first question of the page";
    EXPECT_EQ(view->shownQuestionTitles(), QStringList{"您感兴趣的内容"}) << "the others carry their own title";
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_EQ(view->stepButton()->text(), "下一步");
    EXPECT_TRUE(centredInRow());

    // One chip for each question on this page. A single one would not be enough to step on.
    view->chip(203)->tap();
    view->chip(301)->tap();
    view->tapStep();
    EXPECT_EQ(view->title(), "您希望多久收到一次推荐？");
    EXPECT_EQ(view->stepButton()->text(), "完成");
    // Nothing is chosen on the last page yet, so the tap only warns and the dialog stays open.
    view->tapStep();
    EXPECT_EQ(toasts, QStringList{"other:" + UserPortraitLogic::kCompleteWarning});
    EXPECT_EQ(dialogs().size(), 1);

    view->tapBack();
    EXPECT_EQ(selected(view), (QList<qint64>{203, 301})) << "back shows the page's choices again";
    // The choices shown again still count, so the step works without tapping them anew.
    view->tapStep();
    view->chip(502)->tap();
    view->tapStep();
    EXPECT_TRUE(dialogs().isEmpty()) << "完成 closes at once";
    EXPECT_EQ(result, true);
    ASSERT_TRUE(test::waitUntil([&] { return userInfoUpdates == 1; }));
    // One answer for each question met on the way: 11, 203, 301 and 502.
    EXPECT_EQ(portrait->answers(kUserId).size(), 4);
}

TEST_F(PortraitTest, TheFreeTextRowTakesOverTheChoiceAndGivesItBack) {
    UserPortraitView* view = open();
    ASSERT_TRUE(view);
    TextFieldItem* row = view->textField(1);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->field()->isEnabled()) << "not checked: no typing";

    view->chip(13)->tap();
    // Checking the row makes it the question's choice, with an empty text. That choice exists, as
    // the check of its text shows, but it doesn't complete the page.
    row->toggle();
    EXPECT_TRUE(selected(view).isEmpty()) << "the row replaced the chip";
    EXPECT_TRUE(row->isChecked());
    EXPECT_TRUE(row->field()->isEnabled());
    EXPECT_EQ(view->logic()->choiceFor(1)->text, QString(""));
    view->tapStep();
    EXPECT_EQ(toasts, QStringList{"other:" + UserPortraitLogic::kNextWarning}) << "checked and empty is unanswered";

    // The typed text reaches the choice as it is entered, with no separate step to confirm it.
    test::typeText(row->field(), QStringLiteral("设计"));
    EXPECT_EQ(view->logic()->choiceFor(1)->text, QStringLiteral("设计"));
    EXPECT_TRUE(view->logic()->isCurrentPageCompleted());

    row->toggle();
    EXPECT_FALSE(view->logic()->choiceFor(1)) << "unchecking removes the choice";
    // The row is checked and filled once more so that the chip has something to displace: the text
    // must leave the field along with the check mark.
    row->toggle();
    test::typeText(row->field(), QStringLiteral("x"));
    view->chip(12)->tap();
    EXPECT_FALSE(row->isChecked()) << "a chip of the same question unchecks the row";
    EXPECT_TRUE(row->field()->text().isEmpty()) << "and clears it";
    EXPECT_EQ(view->logic()->choiceFor(1)->item.id, 12);
    EXPECT_EQ(view->stepButton()->text(), "下一步") << "12 leads to a question of its own";
}

TEST_F(PortraitTest, DecliningReportsItAndReloadsTheUser) {
    UserPortraitView* view = open();
    ASSERT_TRUE(view);
    view->tapDecline();
    EXPECT_TRUE(dialogs().isEmpty()) << "the link closes the dialog first";
    // `result` is an optional, so false here means that the callback ran, and not merely that
    // nothing has happened yet.
    EXPECT_EQ(result, false);
    ASSERT_TRUE(test::waitUntil([&] { return userInfoUpdates == 1; }));
    EXPECT_EQ(portrait->ignores(kUserId), 1);
    const QStringList seen = requests();
    EXPECT_LT(seen.indexOf("PUT /v1/user/portrait/ignore"), seen.indexOf("GET /v1/user/info"));
    // A decline sends no answers, only the ignore request and the reload.
    EXPECT_FALSE(seen.contains("POST /v1/user/portrait"));
}

TEST_F(PortraitTest, ShownOnceUntilSignOut) {
    ASSERT_TRUE(open());
    dialogs().first()->tapDecline();
    // Cleared so that the false below can only come from the second, refused call.
    result.reset();
    // A refused call returns null but still reports false through the callback, so a caller that
    // waits for an outcome gets one.
    EXPECT_FALSE(open()) << "a second push after the decline";
    EXPECT_EQ(result, false) << "answered at once";
    EXPECT_TRUE(dialogs().isEmpty());
    // A token expiry shows the sign-in page: that is no sign-out.
    delete Pages::build(QStringLiteral("/login"), nullptr, nullptr);
    EXPECT_TRUE(UserPortraitView::wasShown());
    EXPECT_FALSE(open());
    UserPortraitView::allowAgain();  // as the sign-out does (SettingAccount::goLoginPage)
    EXPECT_TRUE(open());
    EXPECT_EQ(dialogs().size(), 1);
    // Runs the real sign-out after the direct call above. A dialog has just been shown, so the
    // flag was set and the check below sees it change.
    SettingAccount::goLoginPage(nullptr);
    EXPECT_FALSE(UserPortraitView::wasShown()) << "the sign-out lets it be asked again";
}

TEST_F(PortraitTest, ANarrowWindowIsWidenedTo920) {
    // The limit lies between 900 and 901: widths up to 900 become 920, and anything wider is left
    // alone. A window of 901 therefore stays narrower than one that was widened.
    const struct {
        int width;
        int expected;
    } cases[] = {{880, 920}, {900, 920}, {901, 901}, {1000, 1000}};
    for (const auto& c : cases) {
        // The dialog of the round before has used up the one showing, so without this open() would
        // return null from the second round on.
        UserPortraitView::allowAgain();
        window->resize(c.width, 640);
        UserPortraitView* view = open();
        ASSERT_TRUE(view);
        EXPECT_EQ(window->width(), c.expected) << c.width;
        EXPECT_EQ(window->height(), 640) << "the height stays";
        // The panel gets its size from the layout, which has to run after the window was resized.
        QCoreApplication::processEvents();
        const QSize panel = view->panel()->size();
        EXPECT_GE(panel.width(), UserPortraitView::kMinWidth);
        EXPECT_LE(panel.width(), UserPortraitView::kMaxWidth);
        EXPECT_GE(panel.height(), UserPortraitView::kMinHeight);
        EXPECT_LE(panel.height(), UserPortraitView::kMaxHeight);
        view->pop();
    }
}

// The rail fetches the questions on "showUserPortrait" and opens the dialog
// 500 ms after they came.
class PortraitRailTest : public PortraitTest {
protected:
    // The rail comes after the base set-up because it is built on the window made there.
    void SetUp() override {
        PortraitTest::SetUp();
        rail = new UnitRailNavigation([](Rail::ActionType) {}, 0, UnitRailNavigation::deskNavBarMenus(), window.get());
    }
    // Announces the push and waits until the reply arrived (its log line:
    // the rail's callback runs in the same turn of the loop).
    void announce() {
        // Old log lines have to go first: a reply from an earlier call would satisfy the wait at
        // once, before the new one had come. A failed ASSERT in here leaves only this helper, and
        // the test itself goes on.
        server->store().clearReceived();
        test::LogCapture::lines().clear();
        EventBus::instance().emit(QStringLiteral("showUserPortrait"));
        ASSERT_TRUE(test::waitUntil([&] {
            return test::LogCapture::lines().filter(QStringLiteral("GET /v1/portrait_category -> ")).size() == 1;
        }));
        QCoreApplication::processEvents();
    }
    test::LogCapture log{true};
    UnitRailNavigation* rail = nullptr;
};

TEST_F(PortraitRailTest, TheDialogOpensHalfASecondAfterTheQuestions) {
    announce();
    // The clock is moved by hand, so the limit can be checked to the millisecond: nothing at 499
    // ms, the dialog at 500 ms.
    clock.clock.advance(UnitRailNavigation::kPortraitDelayMs - 1);
    EXPECT_TRUE(dialogs().isEmpty());
    clock.clock.advance(1);
    ASSERT_EQ(dialogs().size(), 1);
    EXPECT_EQ(dialogs().first()->title(), "您的职业是？");

    dialogs().first()->tapDecline();
    // The questions are fetched again even after a decline, or this wait would fail. It is the
    // showing that is held back.
    announce();
    clock.clock.advance(1000);
    EXPECT_TRUE(dialogs().isEmpty()) << "shown once";
}

TEST_F(PortraitRailTest, NoQuestionsNoDialog) {
    const struct {
        const char* what;
        QSet<QString> fail;
        QJsonValue tree;
    } cases[] = {
        {"the request fails", {"category"}, DevPortrait::defaultTree()},
        {"no data", {}, QJsonValue()},
        {"a malformed tree", {}, QJsonObject{{"id", "one"}, {"portraits", QJsonArray()}}},
        {"a question without answers", {}, [] {
             // Only the children are replaced, so the root stays valid and the refusal must come
             // from the child without answers.
             QJsonObject tree = DevPortrait::defaultTree();
             tree["children"] = QJsonArray{QJsonObject{{"id", 2}, {"name", "n"}, {"title", "t"}, {"parent_id", 1},
                                                       {"level", 2}, {"sort", 0}, {"portraits", QJsonArray()}}};
             return tree;
         }()},
    };
    for (const auto& c : cases) {
        // Both settings are made anew in each round, so the failing request of the first case
        // doesn't hide what the later trees do.
        portrait->setFailing(c.fail);
        portrait->setTree(c.tree);
        announce();
        clock.clock.advance(1000);
        EXPECT_TRUE(dialogs().isEmpty()) << c.what;
        // A try that shows nothing must not use up the one showing. It also keeps the cases apart:
        // with the flag set, later rounds would show no dialog for the wrong reason.
        EXPECT_FALSE(UserPortraitView::wasShown()) << c.what;
    }
}

TEST_F(PortraitRailTest, AGoneRailOpensNothing) {
    EventBus::instance().emit(QStringLiteral("showUserPortrait"));
    // The rail goes while its request is still on the way, which is why the event is sent directly
    // here: announce() would wait for the reply first.
    delete rail;
    rail = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return sawRequest("GET /v1/portrait_category"); }));
    // The server having seen the request doesn't mean that the reply is back. These turns give it
    // time to arrive, and the clock then passes the 500 ms in which a dialog would open.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    clock.clock.advance(1000);
    EXPECT_TRUE(dialogs().isEmpty());
    // A listener that was still registered would send a second request, so the count has to stay
    // at 1.
    EventBus::instance().emit(QStringLiteral("showUserPortrait"));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(requests().count("GET /v1/portrait_category"), 1) << "its listener went with it";
}

}  // namespace
