#pragma once

#include <functional>

namespace test {

// Runs the real event loop until the condition holds or `limitMs` of real
// time passed (no scaling for the sanitizers, unlike waitUntil). Between
// events it sleeps in the event loop instead of spinning, so that the other
// processes of a test (a server, a client program) get the cores; the
// condition is looked at after every event and at least every few
// milliseconds. Deferred deletions are flushed on the way.
bool waitForEvents(const std::function<bool()>& condition, int limitMs);

}  // namespace test
