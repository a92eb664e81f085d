#pragma once

#include <functional>

// SIGTERM (a desktop logout, a service stop) and SIGINT (Ctrl+C) end the
// process through its own close path, not by the default action that kills it
// mid-write: the signal handler only writes a byte to a pipe, and the event
// loop then runs the close once, however many signals arrive. Where the
// platform has no such signals, install does nothing.
class TerminationSignals {
public:
    TerminationSignals() = delete;

    // `onSignal` runs on the event loop of the calling thread, once.
    static bool install(std::function<void()> onSignal);
    // Restores the default actions (tests).
    static void uninstall();
};
