/*
 * Tests the feedback page, the update log and the about pages against the fixture's server. The
 * page tests open a route through the fixture, act on the widgets and then check what reached the
 * server, which toasts appeared and where the router stands. As replies arrive through the event
 * loop, they wait for a visible sign such as a signal, a log line or a new location before they
 * check. The parsing and width rules are static functions and are tested without a window.
 */
#include "about_pages_fixture.h"

#include "config/global.h"
#include "pages/setting/about_page.h"
#include "pages/setting/set_base.h"
#include "pages/setting/tell_us_page.h"
#include "pages/setting/update_log.h"
#include "support/log_capture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using test::waitUntil;

class FeedbackTest : public test::AboutPagesTest {
protected:
    TellUsPage* openFeedback() {
        QWidget* base = open(QStringLiteral("/setting/tellUs"));
        auto* page = base->findChild<TellUsPage*>();
        EXPECT_NE(page, nullptr);
        // Drops what opening the page may have raised, so the tests can compare the whole list
        // with the toasts of the submit alone.
        toasts.clear();
        return page;
    }
    void submit(TellUsPage* page, const QString& text) {
        page->field()->setPlainText(text);
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    }
};

TEST_F(FeedbackTest, SendsTheTextAsTypedFromTheWindowClientAndGoesBack) {
    // Blanks around the text, and a text of blanks only, are sent unchanged.
    for (const QString& text : {QStringLiteral("  列表滚动有点卡 \n"), QStringLiteral("   ")}) {
        TellUsPage* page = openFeedback();
        // The server keeps the entries of both rounds, so the check is for one more than before,
        // not for a fixed number.
        const int before = feedback->feedback().size();
        submit(page, text);
        // Going back is the last visible step of a successful submit, so the request has been
        // answered once the location changes.
        ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/setting"); }));
        ASSERT_EQ(feedback->feedback().size(), before + 1);
        EXPECT_EQ(feedback->feedback().last(), (QJsonObject{{"content", text},
                                                            {"os_version", "Windows 11"},
                                                            {"server_version", "1.2.3"},
                                                            {"source", "window"}}));
        EXPECT_TRUE(toasts.contains(QStringLiteral("other:提交成功"))) << toasts.join(' ').toStdString();
    }
}

TEST_F(FeedbackTest, AnEmptyTextIsRefusedWithoutARequest) {
    TellUsPage* page = openFeedback();
    submit(page, QString());
    // Gives a request sent by mistake the chance to go out before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts, QStringList{QStringLiteral("other:请填写反馈内容")});
    EXPECT_EQ(apiRequests(QStringLiteral("/v1/feedback")), 0);
    EXPECT_EQ(router->location(), QStringLiteral("/setting/tellUs"));
}

TEST_F(FeedbackTest, AFailedPostSaysSoAndKeepsThePageAndTheText) {
    test::LogCapture log(true);
    feedback->setFailing({QStringLiteral("feedback")});
    TellUsPage* page = openFeedback();
    submit(page, QStringLiteral("写了很久的意见"));
    // A failed post leaves the page where it is, so the logged status 500 is the sign that the
    // answer has come. The processEvents after it lets the page react before the toasts are read.
    ASSERT_TRUE(waitUntil([&] { return !test::LogCapture::lines().filter(QStringLiteral("http failure code 500")).isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(toasts.contains(QStringLiteral("other:提交成功")));
    // Compares the whole list, so a second toast for the same failure, from the page or from
    // elsewhere, would fail the test.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("error:提交失败，请稍后重试")}) << "said once, by the page";
    EXPECT_EQ(router->location(), QStringLiteral("/setting/tellUs"));
    EXPECT_EQ(page->field()->toPlainText(), QStringLiteral("写了很久的意见"));
    EXPECT_TRUE(feedback->feedback().isEmpty());
}

class UpdateLogTest : public test::AboutPagesTest {
protected:
    // Builds the page and, when it asks the server, waits for the answer.
    UpdateLog* openLog(bool expectFetch) {
        QWidget* base = open(QStringLiteral("/setting/updataLog"));
        auto* page = base->findChild<UpdateLog*>();
        EXPECT_NE(page, nullptr);
        if (expectFetch) {
            // The spy is attached only after the page is built, which works because the answer
            // needs the event loop to arrive. The signal also comes after a failed or malformed
            // reply, so the tests of those cases can wait here too.
            QSignalSpy spy(page, &UpdateLog::fetched);
            EXPECT_TRUE(waitUntil([&] { return spy.count() == 1; }));
        }
        return page;
    }
    static QStringList titles(UpdateLog* page) {
        QStringList out;
        for (InfoPanel* p : page->panels()) out << p->title();
        return out;
    }
};

TEST_F(UpdateLogTest, IsFetchedOnceWhileNoUpdateIsOffered) {
    // The fixture has emptied the list, so this first page has to ask.
    UpdateLog* first = openLog(true);
    EXPECT_EQ(titles(first), (QStringList{"Parvok 1.2.0 ", "Parvok 1.1.0 ", "Parvok 1.0.0 "}));
    EXPECT_EQ(first->panels().first()->text(), QStringLiteral("○  新增更新日志页面\n○  优化笔记列表的滚动\n"));
    EXPECT_EQ(apiRequests(QStringLiteral("/v1/sys/version/list")), 1);
    EXPECT_TRUE(server->store().received(QStringLiteral("api")).last().path.contains(QStringLiteral("os=windows")));

    // The server would now answer with one other version. A second page that still shows three
    // titles has therefore taken them from the kept list.
    feedback->setVersions(QJsonArray{QJsonObject{{"version", "9.9.9"}, {"change_blog", "不该出现。"}, {"date", ""}}});
    UpdateLog* second = openLog(false);
    EXPECT_EQ(titles(second).size(), 3);
    // With an update on offer the list is asked again; the request of the
    // second page, had there been one, was sent before this one.
    Global::isUpataSys = true;
    UpdateLog* third = openLog(true);
    EXPECT_EQ(titles(third), QStringList{"Parvok 9.9.9 "});
    // Two requests in all: the first page's and the third's.
    EXPECT_EQ(apiRequests(QStringLiteral("/v1/sys/version/list")), 2);
}

TEST_F(UpdateLogTest, EitherUpdateFlagFetchesEveryTime) {
    // The flags take turns and each is cleared at the end of its round, so each is shown to be
    // enough by itself. The list is filled beforehand; otherwise its being empty could be the
    // reason for the request.
    for (bool* flag : {&Global::isUpataSys, &Global::isForceUpataSys}) {
        UpdateLog::infoList() = {{QStringLiteral("0.1"), QStringLiteral("旧的。")}};
        *flag = true;
        const int before = apiRequests(QStringLiteral("/v1/sys/version/list"));
        UpdateLog* page = openLog(true);
        EXPECT_EQ(apiRequests(QStringLiteral("/v1/sys/version/list")), before + 1);
        // Three entries show that the reply has replaced the single old one.
        EXPECT_EQ(titles(page).size(), 3);
        *flag = false;
    }
}

TEST_F(UpdateLogTest, AFailedOrMalformedReplyKeepsThePreviousList) {
    // Forces a request although the list already has an entry; without it the failing replies
    // below would never be asked for.
    Global::isForceUpataSys = true;
    UpdateLog::infoList() = {{QStringLiteral("0.1"), QStringLiteral("旧的。")}};
    feedback->setFailing({QStringLiteral("versions")});
    EXPECT_EQ(titles(openLog(true)), QStringList{"Parvok 0.1 "});
    feedback->setFailing({});
    // Neither reply is an array: one is a single version object outside a list, the other a
    // number.
    for (const QJsonValue& bad : {QJsonValue(QJsonObject{{"version", "2.0"}}), QJsonValue(42)}) {
        feedback->setVersions(bad);
        EXPECT_EQ(titles(openLog(true)), QStringList{"Parvok 0.1 "});
    }
    // The failures stay silent: the old list is shown and no error toast appears.
    EXPECT_TRUE(toasts.filter(QStringLiteral("error:")).isEmpty()) << toasts.join(' ').toStdString();
}

// The log is cut at each "。", the pieces are trimmed and the empty ones dropped. "新增A。 优化B 。"
// gives "新增A", " 优化B " and an empty rest, hence two lines. Text without a full stop still makes
// one line, and text of stops and blanks alone makes none.
TEST(UpdateLogText, OneLinePerSentenceAndNoEmptyLine) {
    const struct {
        const char* log;
        const char* text;
    } cases[] = {{"修复问题。", "○  修复问题\n"},
                 {"新增A。 优化B 。", "○  新增A\n○  优化B\n"},
                 {"一。。二", "○  一\n○  二\n"},
                 {"没有句号", "○  没有句号\n"},
                 {"。 \n 。", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(UpdateLog::changeLogText(QString::fromUtf8(c.log)), QString::fromUtf8(c.text)) << c.log;
}

// Anything but an array gives no value, which differs from an empty list. Inside the array the
// number 3 is skipped, while the empty object counts as an entry with empty fields, so three
// elements give two entries.
TEST(UpdateLogList, OnlyAListIsReadAndOnlyItsMaps) {
    EXPECT_FALSE(UpdateLog::parseList(QJsonObject{}).has_value());
    EXPECT_FALSE(UpdateLog::parseList(QJsonValue()).has_value());
    EXPECT_FALSE(UpdateLog::parseList(QStringLiteral("x")).has_value());
    const auto list = UpdateLog::parseList(
        QJsonArray{QJsonObject{{"version", "1.0"}, {"change_blog", "a。"}, {"date", "2026-01-01"}}, 3, QJsonObject{}});
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->at(0).version, QStringLiteral("1.0"));
    EXPECT_EQ(list->at(0).changeLog, QStringLiteral("a。"));
    EXPECT_TRUE(list->at(1).version.isEmpty());
}

class AboutRoutesTest : public test::AboutPagesTest {};

TEST_F(AboutRoutesTest, EachRouteBuildsItsPage) {
    const struct {
        const char* location;
        const char* page;
        const char* title;
    } cases[] = {{"/setting/tellUs", "TellUsPage", "意见反馈"},
                 {"/setting/updataLog", "UpdateLog", "更新日志"},
                 {"/setting/aboutUs", "AboutPage", "关于我们"}};
    // SetBase is the common frame of these three pages: its child carries the page's name and its
    // title widget the heading. The page is deleted at the end of each round, so none is left in
    // the window for the next.
    for (const auto& c : cases) {
        QWidget* page = open(QString::fromLatin1(c.location));
        auto* base = qobject_cast<SetBase*>(page);
        ASSERT_NE(base, nullptr) << c.location;
        EXPECT_EQ(base->child()->objectName(), QString::fromLatin1(c.page));
        auto* title = base->findChild<TitleWidget*>();
        ASSERT_NE(title, nullptr) << c.location;
        EXPECT_EQ(title->title(), QString::fromUtf8(c.title));
        // The title goes back to the settings page.
        title->back();
        EXPECT_EQ(router->location(), QStringLiteral("/setting")) << c.location;
        delete page;
    }
    EXPECT_NE(qobject_cast<AboutParvok*>(open(QStringLiteral("/aboutparvok"))), nullptr);
}

// From 971 px the content is 872 wide, from 677 it is 578 and from 383 it is 284; both the limits
// and the widths lie 294 apart. At 382 and below the current width is kept, whatever it is: 284
// stays 284, 0 stays 0, and 578 stays even in a window of 100.
TEST(AboutParvokWidth, StepsOfTheWindowWidth) {
    const struct {
        int window, current, content;
    } cases[] = {{1600, 0, 872}, {971, 0, 872}, {970, 872, 578}, {800, 0, 578}, {677, 0, 578}, {676, 578, 284},
                 {500, 0, 284},  {383, 0, 284}, {382, 284, 284}, {382, 0, 0},   {100, 578, 578}};
    for (const auto& c : cases)
        EXPECT_EQ(AboutParvok::contentWidthFor(c.window, c.current), c.content) << c.window << " " << c.current;
}

TEST_F(AboutRoutesTest, QrPanelsWrapToTheWindowWidth) {
    auto* page = qobject_cast<AboutParvok*>(open(QStringLiteral("/aboutparvok")));
    ASSERT_NE(page, nullptr);
    const struct {
        int width;
        QList<int> rows;  // the row of each panel
    } cases[] = {{1000, {0, 0, 0}}, {800, {0, 0, 1}}, {500, {0, 1, 2}}};
    // The three widths fall into the three steps: 872 holds all panels in one row, 578 holds two
    // and wraps the third, 284 holds one per row.
    for (const auto& c : cases) {
        window->resize(c.width, 900);
        page->resize(window->size());
        // Passing 0 as the current width is harmless here, since it matters only at 382 px and
        // below.
        ASSERT_TRUE(waitUntil([&] { return page->contentWidth() == AboutParvok::contentWidthFor(c.width, 0); }));
        QCoreApplication::processEvents();
        const QStringList assets{"assets/app_brands/ios_bg.png", "assets/app_brands/android_bg.png",
                                 "assets/app_brands/xiaochengxu_bg.png"};
        QList<int> tops;
        // Each picture's label carries its asset path as object name. Mapping to the page makes
        // the tops comparable even if the labels have different parents.
        for (const QString& a : assets) tops << page->findChild<QLabel*>(a)->mapTo(page, QPoint()).y();
        // Only neighbours are compared. At 800 px the rows 0, 0, 1 mean equal tops for the first
        // pair and different ones for the second.
        for (int i = 1; i < 3; ++i) {
            const bool sameRow = c.rows[i] == c.rows[i - 1];
            EXPECT_EQ(tops[i] == tops[i - 1], sameRow) << c.width << " panel " << i;
        }
    }
}

}  // namespace
