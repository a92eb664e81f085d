#pragma once

// Linked into the start-up benchmark's child programs only: once the first
// window has painted its first frame, prints
// "frame <CLOCK_MONOTONIC ns> <width> <height> <process CPU ns>" and ends
// the process (the CPU time of all its threads so far: on a loaded machine
// the wall time also holds the time the process waited for a core). It
// hooks in as the application object is made, so the program under test
// runs unchanged.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace startup_probe {

// Set before the application object is made to keep the process running
// after the first frame's line, for a later probe of the program's own to
// report and end it.
inline bool& keepRunning() {
    static bool keep = false;
    return keep;
}

inline long long clockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

class FirstFrame : public QObject {
protected:
    // A window paints and flushes its frame while it handles its first
    // expose; what is posted here runs once that is done, before anything
    // the program itself posts after the frame.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_seen || event->type() != QEvent::Expose || !watched->isWindowType()) return false;
        auto* window = static_cast<QWindow*>(watched);
        if (!window->isExposed()) return false;
        m_seen = true;
        QTimer::singleShot(0, [size = window->size()] {
            std::printf("frame %lld %d %d %lld\n", clockNs(CLOCK_MONOTONIC), size.width(), size.height(),
                        clockNs(CLOCK_PROCESS_CPUTIME_ID));
            std::fflush(stdout);
            if (!keepRunning()) ::_exit(0);
        });
        return false;
    }

private:
    bool m_seen = false;
};

}  // namespace startup_probe

static void installFirstFrameProbe() { QCoreApplication::instance()->installEventFilter(new startup_probe::FirstFrame); }
Q_COREAPP_STARTUP_FUNCTION(installFirstFrameProbe)
