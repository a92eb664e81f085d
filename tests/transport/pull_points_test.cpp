/*
 * Runs pulls and usage reports against the fixture's test server and checks both what the client
 * decodes and what the server receives. The pull tests fill the server's store, fetch pages
 * through DioManager and compare the decoded records with the times handed to the pull-time sink.
 * The usage tests move a manual clock and read back the request paths the server recorded. The
 * sink, the HTTP getter and the focus start time are shared beyond a single test, so the fixtures
 * set or clear them around the tests.
 */
#include "db/proto/pk_block_list.pb.h"
#include "http/dio_manager.h"
#include "http/point_http.h"
#include "point/send_point_manager.h"
#include "point/use_time.h"
#include "transport_fixture.h"

#include <QJsonArray>

namespace {

using test::waitUntil;

class PullTest : public test::TransportTest {
protected:
    void TearDown() override {
        // The tests install sinks that capture their own local lists by reference. The singleton
        // outlives those lists, so the sink is cleared first.
        DioManager::getInstance().setPullTimeSink({});
        TransportTest::TearDown();
    }
    // Turns the callback into a plain return value by running the wait until it fires. An empty
    // result means the callback delivered nothing, or the wait ran out, which is also recorded as
    // a failure.
    std::optional<APIResponse> pull(const QString& path, UploadMaxTimeType type, int page) {
        bool done = false;
        std::optional<APIResponse> out;
        DioManager::getInstance().getProtobufData(path, {{"page", page}, {"page_size", 299}, {"pull_align_time", 1711334255}},
                                                  type, &owner, [&](std::optional<APIResponse> r) {
                                                      out = std::move(r);
                                                      done = true;
                                                  });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return out;
    }
};

TEST_F(PullTest, ANotePullAndATagPullDecodeIntoRecords) {
    // One note more than the page size of 299, so the second page holds exactly one. Ids are
    // zero-padded and update times rise by one second, from 1711334300 for n000 to 1711334599 for
    // n299.
    QJsonArray notes;
    for (int i = 0; i < 300; ++i) {
        notes.append(QJsonObject{{"unique_id", QString("n%1").arg(i, 3, 10, QChar('0'))},
                                 {"content", R"([{"insert":"第一条 #工作\n"}])"},
                                 {"tags", QJsonArray{"工作"}},
                                 {"attachment", QJsonArray{QJsonObject{{"file_id", "f1"}, {"name", "a.png"}, {"size", 12}}}},
                                 {"type", 1}, {"status", 1},
                                 {"create_time", 1711334300 + i}, {"update_time", 1711334300 + i}});
    }
    for (const QJsonValue& n : notes) server->store().putNote(kUserId, n.toObject());
    // Another user's note, newer than the rest. If it leaked into the pull, the count and the time
    // of the second page would both change.
    server->store().putNote("someone-else", QJsonObject{{"unique_id", "x"}, {"update_time", 1711400000}});
    server->store().putTag(kUserId, {{"name", "工作"}, {"is_pinned", 1}, {"update_time", 1711334400}, {"create_time", 1711334300}});
    server->store().putTag(kUserId, {{"name", "生活"}, {"update_time", 1711334500}});

    QStringList sunk;
    DioManager::getInstance().setPullTimeSink([&](UploadMaxTimeType t, const QString& s) {
        sunk << QString::number(int(t)) + ":" + s;
    });
    const auto first = pull("/v1/pull/block", UploadMaxTimeType::block, 1);
    ASSERT_TRUE(first && first->hasData);
    ASSERT_EQ(first->blocks.size(), 299);
    const ContentBean& note = first->blocks.first();
    EXPECT_EQ(note.uniqueId, "n000");
    EXPECT_EQ(note.tags, QStringList{"工作"});
    ASSERT_EQ(note.attachment.size(), 1);
    EXPECT_EQ(note.attachment.first().name, "a.png");
    ASSERT_FALSE(note.content.isEmpty());
    EXPECT_TRUE(note.content.first().insert.startsWith("第一条"));
    EXPECT_EQ(note.updateTime, 1711334300);

    const auto second = pull("/v1/pull/block", UploadMaxTimeType::block, 2);
    ASSERT_TRUE(second && second->hasData);
    ASSERT_EQ(second->blocks.size(), 1);
    EXPECT_EQ(second->blocks.first().uniqueId, "n299");

    const auto tags = pull("/v1/pull/tag", UploadMaxTimeType::tag, 1);
    ASSERT_TRUE(tags && tags->hasData);
    ASSERT_EQ(tags->tags.size(), 2);
    EXPECT_EQ(tags->tags[0].name, "工作");
    EXPECT_EQ(tags->tags[0].isPinned, 1);
    EXPECT_EQ(tags->tags[1].name, "生活");
    // Entries are type and time. Page one ends at n298, 1711334300 + 298 = 1711334598; page two
    // adds n299; the tag pull reports the later of its two tags.
    EXPECT_EQ(sunk, (QStringList{"0:1711334598", "0:1711334599", "1:1711334500"}));
}

TEST_F(PullTest, AFailedPullStillStoresItsTimeAndAnUnreadableOneGivesNothing) {
    // The failure code is inside a well-formed message that also carries a time. That time must
    // reach the sink even though the result has no data.
    pk_block_list::PkBlockList failed;
    failed.set_code(500);
    failed.set_max_update_time(1711339999);
    const std::string bytes = failed.SerializeAsString();
    // The length is passed explicitly because serialized protobuf is binary and may contain zero
    // bytes.
    server->addHttpFault({"/v1/pull/block", 1, false, false, 0, 0, QByteArray(bytes.data(), qsizetype(bytes.size())), {}});
    QStringList sunk;
    DioManager::getInstance().setPullTimeSink([&](UploadMaxTimeType, const QString& s) { sunk << s; });
    const auto r = pull("/v1/pull/block", UploadMaxTimeType::block, 1);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->hasData);
    EXPECT_EQ(sunk, QStringList{"1711339999"});

    for (int status : {200, 404}) {
        // These bytes all have the varint continuation bit set, so the first field tag never ends
        // and parsing fails whatever the HTTP status.
        server->addHttpFault({"/v1/pull/block", 1, false, false, 0, status, QByteArray("\xff\xff\xff"), {}});
        EXPECT_FALSE(pull("/v1/pull/block", UploadMaxTimeType::block, 1).has_value()) << status;
    }
}

class UsageEventsTest : public test::TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        PointHttp::install();
        // Both hold state across tests; a leftover inactive state or running span would change
        // which reports are sent.
        SendPointManager::instance().reset();
        UseTime::focusStartTime = 0;
    }
    void TearDown() override {
        SendPointManager::setHttpGet({});
        TransportTest::TearDown();
    }
    QStringList visits() const {
        QStringList out;
        for (const auto& r : server->store().received("api")) out << r.path;
        return out;
    }
};

TEST_F(UsageEventsTest, UseTimeAndReturnAfterInactivityReachTheServer) {
    // The first span lasts 2 s and is dropped. The second starts at 102'000 and ends at 105'000,
    // giving visit_time=3. Restarting it at 103'000 would make it 2 s and send nothing; keeping
    // the first span would give 5.
    test::ScopedManualClock clock(100'000);
    UseTime::setGetFocusTime();
    clock.clock.setNow(102'000);
    UseTime::reportUseTime();  // under 3 s: nothing
    UseTime::setGetFocusTime();
    clock.clock.setNow(103'000);
    UseTime::setGetFocusTime();  // a running span is not restarted
    clock.clock.setNow(105'000);
    UseTime::reportUseTime();
    // Waiting here settles the order of the two requests before the second is triggered.
    ASSERT_TRUE(waitUntil([&] { return visits().size() == 1; }));

    SendPointManager::instance().didChangeAppLifecycleState(Qt::ApplicationActive);  // no inactive before: nothing
    SendPointManager::instance().didChangeAppLifecycleState(Qt::ApplicationInactive);
    SendPointManager::instance().didChangeAppLifecycleState(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return visits().size() == 2; }));
    // Nothing is awaited; the 50 ms let a surplus request arrive before the exact comparison.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(visits(), (QStringList{"/v1/system/visitor/564?visit_time=3", "/v1/system/visitor/78"}));
    EXPECT_TRUE(toasts.isEmpty());
}

}  // namespace
