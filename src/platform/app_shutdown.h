#pragma once

#include <functional>

// Ends the process in order: the database is closed (through the seam that
// the database layer installs), the key-value store is closed after its last
// write-through, then the event loop ends with exit code 0. Both the window's
// own close button and the tray's quit entry end the process here.
class AppShutdown {
public:
    AppShutdown() = delete;

    static void setDatabaseCloser(std::function<void()> closer);
    // Runs the shutdown steps and asks the event loop to end with code 0.
    // Safe to call more than once; the steps run once.
    static void quit();
    // The steps alone, without ending the loop.
    static void runSteps();
    // Replaces the end of the event loop (tests count it instead); an empty
    // function restores QCoreApplication::exit(0).
    static void setLoopEnder(std::function<void()> ender);
    static void resetForTest();
};
