/*
 * Checks usage reporting from an event to the GET path it produces, without a network: the fixture
 * hands in a function that only records each path. Events sent directly, changes of the
 * application's state and spans of window focus all end in that one function. The manager, the
 * function and UseTime::focusStartTime are shared by the process, so they are reset before and
 * after each test.
 */
#include "constants/element_event.h"
#include "point/log_point.h"
#include "point/point_action_type.h"
#include "point/send_point_manager.h"
#include "point/use_time.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

#include <QSet>

namespace {

class PointTest : public test::DataRootTest {
protected:
    void SetUp() override {
        test::DataRootTest::SetUp();
        SendPointManager::instance().reset();
        UseTime::focusStartTime = 0;
        // The function captures this fixture, so TearDown has to take it out before the fixture is
        // destroyed; a later event would otherwise write to a dead list.
        SendPointManager::setHttpGet([this](const QString& path) { gets << path; });
    }
    void TearDown() override {
        SendPointManager::setHttpGet(nullptr);
        SendPointManager::instance().reset();
        UseTime::focusStartTime = 0;
        test::DataRootTest::TearDown();
    }
    // The recorded paths, in the order they were sent.
    QStringList gets;
};

TEST_F(PointTest, NinetySevenEventsWithTheirCodesAndTextForm) {
    const auto& all = PointActionTypes::all();
    ASSERT_EQ(all.size(), 97);
    EXPECT_EQ(all.first(), PointActionType::login);
    EXPECT_EQ(all.last(), PointActionType::openApp);

    const struct {
        PointActionType type;
        const char* name;
        int code;
    } samples[] = {
        {PointActionType::login, "login", 52},           {PointActionType::collectPage, "collectPage", -1},
        {PointActionType::copyText, "copyText", 158},    {PointActionType::locationPreview, "locationPreview", -1},
        {PointActionType::clickDelete, "clickDelete", 482}, {PointActionType::appendRecord, "appendRecord", 797},
        {PointActionType::shareWechat, "shareWechat", 517}, {PointActionType::clickVoiceTab, "clickVoiceTab", 251},
        {PointActionType::useTime, "useTime", 564},      {PointActionType::openApp, "openApp", 78},
    };
    for (const auto& s : samples) {
        EXPECT_EQ(PointActionTypes::code(s.type), s.code) << s.name;
        EXPECT_EQ(PointActionTypes::text(s.type), QStringLiteral("PointActionType.") + s.name);
    }

    // Names are distinct, and so is every real code: the service counts by code.
    QSet<QString> names;
    // A set drops repeats, so two events sharing a code would leave it smaller than the 89
    // expected from 97 events less the 8 without one.
    QSet<int> codes;
    int withoutCode = 0;
    for (PointActionType t : all) {
        names << PointActionTypes::name(t);
        const int code = PointActionTypes::code(t);
        // A negative code means the event has none. Several events share -1, so they are counted
        // here and kept out of the set.
        if (code < 0) ++withoutCode;
        else codes << code;
    }
    EXPECT_EQ(names.size(), 97);
    EXPECT_EQ(withoutCode, 8);
    EXPECT_EQ(codes.size(), 97 - withoutCode);
}

TEST_F(PointTest, SendsOneGetPerEventAndNothingWithoutACode) {
    SendPointManager::instance().sendPointActionType(PointActionType::copyText);
    // The value travels as visit_time; the event sent without one gets no query at all.
    PointActionTypeSend::send(PointActionType::useTime, 42);
    PointActionTypeSend::send(PointActionType::home);
    SendPointManager::instance().sendPointActionType(PointActionType::collectPage);  // code -1
    // Four calls but three paths: collectPage leaves no trace, not even a request with -1 in it.
    EXPECT_EQ(gets, (QStringList{"/v1/system/visitor/158", "/v1/system/visitor/564?visit_time=42",
                                 "/v1/system/visitor/64"}));

    SendPointManager::setHttpGet(nullptr);  // no transport yet: nothing happens
    SendPointManager::instance().sendPointActionType(PointActionType::copyText);
    EXPECT_EQ(gets.size(), 3);
}

TEST_F(PointTest, ReturningAfterInactivityReportsOpenApp) {
    using S = Qt::ApplicationState;
    // Only an Inactive followed at some point by an Active counts. Hidden in between does not
    // cancel it, a second Active adds nothing, and Hidden or Suspended without an Inactive do not
    // count.
    const struct {
        std::vector<S> states;
        int openApps;
    } cases[] = {
        {{Qt::ApplicationInactive, Qt::ApplicationActive}, 1},
        {{Qt::ApplicationActive}, 0},
        {{Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationActive}, 1},
        {{Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationActive}, 1},
        {{Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationInactive, Qt::ApplicationActive}, 2},
        {{Qt::ApplicationHidden, Qt::ApplicationSuspended, Qt::ApplicationActive}, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        gets.clear();
        // Clears an inactivity remembered from the case before, which would add an openApp to this
        // one.
        SendPointManager::instance().reset();
        for (S s : cases[i].states) SendPointManager::instance().didChangeAppLifecycleState(s);
        // This constructor repeats the path openApps times, so 0 gives an empty list.
        EXPECT_EQ(gets, QStringList(cases[i].openApps, "/v1/system/visitor/78")) << "case " << i;
        EXPECT_FALSE(SendPointManager::instance().wentInactive()) << "case " << i;
    }
}

TEST_F(PointTest, UseTimeReportsSpansOfThreeSecondsOrMore) {
    test::ScopedManualClock clock;
    // Sets the time outright instead of advancing it, which lets one case go back from 100 to 90.
    auto at = [&](qint64 seconds) { clock.clock.setNow(seconds * 1000); };
    // (focus-or-blur, at second); the GETs expected after the sequence.
    const struct {
        // A focus opens a span only if none is open, so 100, 105 and a blur at 110 give 10 and not
        // 5. A blur closes the span, so a second blur has nothing to report.
        std::vector<std::pair<char, qint64>> steps;
        QStringList expected;
    } cases[] = {
        {{{'f', 100}, {'b', 102}}, {}},
        {{{'f', 100}, {'b', 103}}, {"/v1/system/visitor/564?visit_time=3"}},
        {{{'f', 100}, {'f', 105}, {'b', 110}}, {"/v1/system/visitor/564?visit_time=10"}},  // first start kept
        {{{'b', 100}}, {}},
        {{{'f', 100}, {'b', 104}, {'b', 110}}, {"/v1/system/visitor/564?visit_time=4"}},
        {{{'f', 100}, {'b', 90}}, {}},  // clock set back: nothing negative is sent
        {{{'f', 100}, {'b', 110}, {'f', 200}, {'b', 205}},
         {"/v1/system/visitor/564?visit_time=10", "/v1/system/visitor/564?visit_time=5"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        gets.clear();
        UseTime::focusStartTime = 0;
        for (const auto& [kind, second] : cases[i].steps) {
            at(second);
            if (kind == 'f') UseTime::setGetFocusTime();
            else UseTime::reportUseTime();
        }
        EXPECT_EQ(gets, cases[i].expected) << "case " << i;
        // 0 means no span is open. The blur must restore it even when the span is too short or
        // negative to send, or the next focus would keep the old start.
        EXPECT_EQ(UseTime::focusStartTime, 0) << "case " << i;
    }
}

TEST_F(PointTest, BurialPointSendsNothingAndViewsHaveTheirIds) {
    // Whether an id is known, unknown or empty, no request may follow.
    for (const char* id : {"310100001", "310310005", "", "anything"}) LogPoint::logBurialPoint(id);
    EXPECT_TRUE(gets.isEmpty());

    const auto& map = logPointMap();
    EXPECT_EQ(map.size(), 9);
    EXPECT_EQ(map.value(ElementEvent::mainBtn), "310310001");
    EXPECT_EQ(map.value(ElementEvent::todoBtn), "310310002");
    EXPECT_EQ(map.value(ElementEvent::needBtn), "310310003");
    EXPECT_EQ(map.value(ElementEvent::linkBtn), "310310010");
    // These two elements have no id, so looking them up with value() would give an empty string.
    EXPECT_FALSE(map.contains(ElementEvent::scanBtn));
    EXPECT_FALSE(map.contains(ElementEvent::tagListBtn));
}

}  // namespace
