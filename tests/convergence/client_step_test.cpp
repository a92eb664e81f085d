// The clock step of a convergence client: it may end only once the requests
// it sent are answered (or held back, which the client tells apart itself).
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
