// Rules of the convergence run itself: when a client's clock step may end,
// and which values of a note count as chosen by a user.
#include "convergence_facts.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientClockStep, EndsOnceEveryRequestItSentIsAnswered) {
    struct Case {
        const char* name;
        QStringList before, now;
        bool ends;
    };
    const Case cases[] = {
        {"nothing sent", {}, {}, true},
        {"the tick's ping still out", {}, {"ping-1"}, false},
        {"the ping answered", {}, {}, true},
        {"an older request still out", {"subscribe-1"}, {"subscribe-1"}, true},
        // The older request's answer came in the same step as the tick's
        // ping went out: as many wait as before, but the ping is the step's.
        {"an older request answered, the ping still out", {"subscribe-1"}, {"ping-2"}, false},
        {"both answered", {"subscribe-1"}, {}, true},
        {"an older one timed out, the ping answered", {"edit-1", "ping-1"}, {"edit-1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convergence::stepAnswered(c.before, c.now), c.ends);
    }
}

}  // namespace

namespace {

// What the run's check takes as a value a user chose for a note's field.
// Traced in the short mode's seed 12 under load: device 0's edit (operation
// 104) reached the service first; device 1's older star (operation 102),
// replayed at the same moment, was pushed to device 0 after its answer and
// shown there (operation 105), then device 1 sent device 0's form again, as
// the newer one it had been pushed while its own send was out. The note
// ended as device 0's edit, the later change, which device 0 made and saw.
TEST(RunCheck, TheLatestChangeOfANoteIsAValueAUserChose) {
    using convergence::SeenValue;
    struct Case {
        const char* name;
        QList<SeenValue> views;
        std::optional<SeenValue> latest;
        QStringList chosen;
    };
    const Case cases[] = {
        {"last views only", {{"a", 3}, {"b", 5}}, std::nullopt, {"a", "b"}},
        {"the latest change is a last view", {{"a", 3}, {"b", 5}}, SeenValue{"b", 5}, {"a", "b"}},
        {"an older form shown over the latest change", {{"58", 105}, {"58", 102}}, SeenValue{"104", 104}, {"58", "104"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convergence::endValues(c.views, c.latest), c.chosen);
    }
}

}  // namespace
