#pragma once

#include "utils/clock.h"

#include <QPointer>
#include <vector>

namespace test {

// A clock that moves only when told. Its timers fire, in time order, as
// advance() passes their due time; nothing waits for real time.
class ManualClock : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000) : m_now(startMs) {}
    ~ManualClock() override;

    qint64 nowMs() const override { return m_now + m_wallShiftMs; }
    // Timers and the monotonic reading run on the time advanced, whatever
    // the wall clock's jumps did.
    qint64 monotonicMs() const override { return m_now; }
    std::unique_ptr<AppTimer> createTimer(QObject* context) override;

    void setNow(qint64 ms) { m_now = ms - m_wallShiftMs; }
    // The wall clock jumps by ms, either way (the system time set by hand
    // or corrected): no timer fires and the monotonic reading stays.
    void jump(qint64 ms) { m_wallShiftMs += ms; }
    // Moves time forward by ms, firing every timer that falls due on the way.
    void advance(qint64 ms);
    int activeTimers() const;

    class Timer;

private:
    friend class Timer;
    qint64 m_now;
    qint64 m_wallShiftMs = 0;
    std::vector<Timer*> m_timers;
};

// Installs a ManualClock for the lifetime of the guard.
class ScopedManualClock {
public:
    explicit ScopedManualClock(qint64 startMs = 1'700'000'000'000) : clock(startMs) { Clock::setInstance(&clock); }
    ~ScopedManualClock() { Clock::setInstance(nullptr); }
    ManualClock clock;
};

}  // namespace test
