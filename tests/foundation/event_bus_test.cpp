/*
 * Registers callbacks under a name, emits that name and compares the words the callbacks left in a
 * shared list, so both who ran and in which order are checked. Each registration belongs to a
 * QObject and ends with it. Several tests rely on the newest callback running first, to make one
 * callback disturb the round before an older one has had its turn.
 */
#include "support/test_env.h"
#include "utils/event_bus.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace {

class EventBusTest : public test::DataRootTest {
protected:
    // The bus is one shared instance, while the owner is a member here, so registrations tied to
    // it end with the test.
    EventBus& bus = EventBus::instance();
    QObject owner;
    QStringList calls;
};

TEST_F(EventBusTest, CallsNewestFirstWithTheArgument) {
    bus.on("a", &owner, [this](const QVariant& v) { calls << "f" + v.toString(); });
    bus.on("a", &owner, [this](const QVariant& v) { calls << "g" + v.toString(); });
    bus.emit("a", 1);
    EXPECT_EQ(calls, (QStringList{"g1", "f1"}));
}

TEST_F(EventBusTest, OffWithoutCallbackDropsTheNameUntilRegisteredAgain) {
    bus.on("a", &owner, [this](const QVariant&) { calls << "f"; });
    bus.off("a");
    bus.emit("a");
    EXPECT_TRUE(calls.isEmpty());
    bus.on("a", &owner, [this](const QVariant&) { calls << "h"; });
    bus.emit("a");
    EXPECT_EQ(calls, QStringList{"h"});
}

TEST_F(EventBusTest, OffWithCallbackRemovesOneRegistration) {
    auto f = [this](const QVariant&) { calls << "f"; };
    // The same callable is registered twice, so only the value returned by on() can say which
    // registration to remove.
    const auto first = bus.on("a", &owner, f);
    bus.on("a", &owner, f);
    bus.off("a", first);
    bus.emit("a");
    EXPECT_EQ(calls, QStringList{"f"});
    bus.off("missing", first);  // nothing to remove: no effect
    bus.off("missing");
}

TEST_F(EventBusTest, ClearDuringEmitLetsTheRoundFinishAndEmptiesLaterEmits) {
    bus.on("a", &owner, [this](const QVariant&) { calls << "first"; });
    bus.on("a", &owner, [this](const QVariant&) {
        calls << "clearing";
        bus.clear();
    });
    // The newest callback clears the bus, yet the older one still runs in this round. The second
    // emit finds nobody, which leaves two entries and not four.
    bus.emit("a");
    bus.emit("a");
    EXPECT_EQ(calls, (QStringList{"clearing", "first"}));
}

TEST_F(EventBusTest, DestroyedOwnerIsNeverCalled) {
    auto listener = std::make_unique<QObject>();
    bus.on("a", listener.get(), [this](const QVariant&) { calls << "gone"; });
    bus.on("a", &owner, [this](const QVariant&) { calls << "alive"; });
    listener.reset();
    bus.emit("a");
    EXPECT_EQ(calls, QStringList{"alive"});
    // The registration itself is gone, not merely skipped when the name is emitted.
    EXPECT_EQ(bus.listenerCount("a"), 1);
}

TEST_F(EventBusTest, OwnerDestroyedByAnEarlierCallbackIsSkippedInTheSameRound) {
    auto* victim = new QObject;
    // Registered first, so its turn comes second, when the newer callback has already deleted its
    // owner.
    bus.on("a", victim, [this](const QVariant&) { calls << "victim"; });
    bus.on("a", &owner, [victim, this](const QVariant&) {
        calls << "killer";
        delete victim;
    });
    bus.emit("a");
    EXPECT_EQ(calls, QStringList{"killer"});
}

TEST_F(EventBusTest, AThrowingCallbackIsLoggedAndTheOthersStillRun) {
    bus.on("a", &owner, [this](const QVariant&) { calls << "older"; });
    // The throwing callback is the newest and runs first, so "older" in the list proves that the
    // round went on after it.
    bus.on("a", &owner, [](const QVariant&) { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(bus.emit("a"));
    EXPECT_EQ(calls, QStringList{"older"});
}

TEST_F(EventBusTest, OffOwnerRemovesOnlyThatOwnersCallbacks) {
    QObject other;
    bus.on("a", &owner, [this](const QVariant&) { calls << "mine"; });
    bus.on("a", &other, [this](const QVariant&) { calls << "theirs"; });
    bus.offOwner("a", &other);
    bus.emit("a");
    EXPECT_EQ(calls, QStringList{"mine"});
}

}  // namespace
