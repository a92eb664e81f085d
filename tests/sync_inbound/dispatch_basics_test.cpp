/*
 * Checks the handling of incoming pushes in three parts: the names of their kinds, the queue that
 * runs one handler at a time, and the relay that hands results to waiting requesters. The queue
 * tests keep a push open by holding its Completion and reach the time limit with a manual clock.
 * The relay tests listen on the event bus. Both record what ran in a string list, so order and
 * absence are checked together.
 */
#include "support/manual_clock.h"
#include "support/test_env.h"
#include "utils/event_bus.h"
#include "web_socket_data/push_queue.h"
#include "web_socket_data/push_relay.h"
#include "web_socket_data/sync_event_type.h"

#include <QStringList>
#include <stdexcept>

namespace {

TEST(SyncEventTypeTest, EveryKindRoundTripsThroughItsWireName) {
    // Compared by index, so a new kind must be added here at the same position as in values().
    const QStringList expected{
        "sync_insert_block", "sync_update_block", "sync_update_content", "sync_update_todo",
        "sync_update_collect", "sync_update_status", "sync_update_tag", "sync_update_attach",
        "sync_update_user_info", "sync_delete_tag", "sync_manager_tag", "asr_result",
        "sync_relates", "sync_parse", "sync_stop_parse", "sync_user_portrait"};
    const auto& all = SyncEventTypeExtension::values();
    // Fatal, since the loop below indexes both lists by the same i.
    ASSERT_EQ(all.size(), static_cast<size_t>(expected.size()));
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(SyncEventTypeExtension::wireName(all[i]), expected[int(i)]);
        EXPECT_EQ(SyncEventTypeExtension::fromString(expected[int(i)]), all[i]);
    }
}

TEST(SyncEventTypeTest, NamesMatchExactlyOrNotAtAll) {
    for (const char* name : {"SYNC_UPDATE_TODO", "Sync_update_todo", "", " sync_update_todo", "sync_audio_asr"}) {
        EXPECT_FALSE(SyncEventTypeExtension::fromString(QString::fromUtf8(name)).has_value()) << name;
    }
}

class PushQueueTest : public test::DataRootTest {
protected:
    // Installed before SetUp and thus before a test builds its queue; the queue is local to the
    // test body and dies before the clock.
    test::ScopedManualClock clock;
    QStringList log;
};

TEST_F(PushQueueTest, AsynchronousHandlersRunOneAfterAnotherInArrivalOrder) {
    PushQueue queue(nullptr, 30000);
    Completion<> firstDone;
    // Keeping a copy of done lets the handler return while its push stays open, which holds b
    // back.
    queue.enqueue("a", [&](Completion<> done) { log << "a start"; firstDone = done; });
    queue.enqueue("b", [&](Completion<> done) { log << "b"; done(); });
    EXPECT_EQ(log, QStringList{"a start"});
    // The running push counts too: a in progress and b waiting make 2.
    EXPECT_EQ(queue.pending(), 2);
    firstDone();
    EXPECT_EQ(log, (QStringList{"a start", "b"}));
    EXPECT_EQ(queue.pending(), 0);
}

TEST_F(PushQueueTest, ALateSecondCompletionDoesNotReleaseTheNextPush) {
    PushQueue queue(nullptr, 30000);
    Completion<> aDone;
    Completion<> bDone;
    queue.enqueue("a", [&](Completion<> done) { aDone = done; });
    queue.enqueue("b", [&](Completion<> done) { log << "b"; bDone = done; });
    queue.enqueue("c", [&](Completion<> done) { log << "c"; done(); });
    aDone();
    // b is still running now; if this call counted, c would start before bDone().
    aDone();  // a handler that reports twice
    EXPECT_EQ(log, QStringList{"b"});
    bDone();
    EXPECT_EQ(log, (QStringList{"b", "c"}));
}

TEST_F(PushQueueTest, AThrowingHandlerAndAStalledHandlerDoNotBlockTheQueue) {
    PushQueue queue(nullptr, 5000);
    // Never reports done, yet the next handler starts with no time advanced: the exception itself
    // ends this push.
    queue.enqueue("throws", [](Completion<>) { throw std::runtime_error("boom"); });
    queue.enqueue("stalls", [&](Completion<>) { log << "stalls"; });
    queue.enqueue("after", [&](Completion<> done) { log << "after"; done(); });
    EXPECT_EQ(log, QStringList{"stalls"});
    clock.clock.advance(4999);
    EXPECT_EQ(log, QStringList{"stalls"});
    // Brings the total to 5001, just past the limit of 5000, so the check does not depend on what
    // happens at exactly 5000.
    clock.clock.advance(2);
    EXPECT_EQ(log, (QStringList{"stalls", "after"}));
}

TEST_F(PushQueueTest, ManySynchronousHandlersDrainWithoutRecursion) {
    PushQueue queue(nullptr, 30000);
    int count = 0;
    // Each handler reports done within its own call, so the full count is there without running an
    // event loop.
    for (int i = 0; i < 20000; ++i) queue.enqueue("n", [&](Completion<> done) { ++count; done(); });
    EXPECT_EQ(count, 20000);
}

class PushRelayTest : public test::DataRootTest {
protected:
    void TearDown() override {
        // The relay's table is static; ids left in it would still be awaited in the next test.
        PushRelay::clear();
        test::DataRootTest::TearDown();
    }
    QObject owner;
    QStringList got;
};

TEST_F(PushRelayTest, RelaysOnlyIdsThatARequesterStillAwaitsForTheirKind) {
    eventBus().on("asr_1", &owner, [this](const QVariant& v) { got << "asr_1:" + v.toString(); });
    // Listens to an event name that was never expected, to show that a push carrying it as its id
    // cannot raise that event.
    eventBus().on("tokenInvalid", &owner, [this](const QVariant&) { got << "tokenInvalid"; });
    PushRelay::expect(SyncEventType::asrResult, "asr_1");

    EXPECT_FALSE(PushRelay::relay(SyncEventType::syncRelates, "asr_1", "x"));      // wrong kind
    EXPECT_FALSE(PushRelay::relay(SyncEventType::asrResult, "tokenInvalid", "x"));  // not ours
    EXPECT_FALSE(PushRelay::relay(SyncEventType::asrResult, "", "x"));
    EXPECT_TRUE(PushRelay::relay(SyncEventType::asrResult, "asr_1", "text"));
    // Ends the wait, so the same id and kind that were just relayed are now refused and "late"
    // never reaches got.
    PushRelay::forget("asr_1");
    EXPECT_FALSE(PushRelay::relay(SyncEventType::asrResult, "asr_1", "late"));
    EXPECT_EQ(got, QStringList{"asr_1:text"});
}

TEST_F(PushRelayTest, TheTableKeepsOnlyTheNewestRequests) {
    // Ten requests over the limit push out the oldest: id 0 is gone, while the last one,
    // maxAwaited + 9, is still awaited.
    for (int i = 0; i < PushRelay::maxAwaited + 10; ++i) PushRelay::expect(SyncEventType::syncRelates, QString::number(i));
    EXPECT_FALSE(PushRelay::isAwaited(SyncEventType::syncRelates, "0"));
    EXPECT_TRUE(PushRelay::isAwaited(SyncEventType::syncRelates, QString::number(PushRelay::maxAwaited + 9)));
}

}  // namespace
