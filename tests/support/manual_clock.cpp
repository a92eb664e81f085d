/*
 * Simulates time for timers. Each timer registers itself with its clock, and advance() steps from
 * one due time to the next, firing as it goes. The caller owns the timers and the clock holds only
 * raw pointers, so whichever side dies first unhooks itself from the other.
 */
#include "support/manual_clock.h"

#include <algorithm>
#include <limits>

namespace test {

class ManualClock::Timer : public AppTimer {
public:
    Timer(ManualClock* clock, QObject* context) : m_clock(clock), m_context(context), m_hasContext(context) {
        m_clock->m_timers.push_back(this);
    }
    ~Timer() override {
        if (m_clock) std::erase(m_clock->m_timers, this);
    }
    void start(int intervalMs) override {
        // A timer that outlived its clock never runs again.
        if (!m_clock) return;
        m_interval = std::max(0, intervalMs);
        m_due = m_clock->m_now + m_interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }

    qint64 due() const { return m_due; }
    // A QPointer turns null when its object dies, so m_hasContext tells a dead context from one
    // never given.
    bool alive() const { return !m_hasContext || m_context; }
    void trigger() {
        if (m_singleShot) {
            m_active = false;
        } else {
            // Counted from the last due time: an interval of 100 fires at 100, 200 and 300 within
            // advance(350). At least 1 is added, or a zero interval would keep advance() looping
            // forever.
            m_due += std::max(1, m_interval);
        }
        if (alive()) fire();
    }
    void detach() { m_clock = nullptr; }

private:
    ManualClock* m_clock;
    QPointer<QObject> m_context;
    bool m_hasContext;
    int m_interval = 0;
    qint64 m_due = 0;
    bool m_active = false;
    bool m_singleShot = false;
};

ManualClock::~ManualClock() {
    for (Timer* t : m_timers) t->detach();
}

std::unique_ptr<AppTimer> ManualClock::createTimer(QObject* context) { return std::make_unique<Timer>(this, context); }

void ManualClock::advance(qint64 ms) {
    const qint64 target = m_now + ms;
    for (;;) {
        Timer* next = nullptr;
        qint64 best = std::numeric_limits<qint64>::max();
        // Searched afresh each round, since a callback may start, stop or destroy timers. On equal
        // due times the one created first wins.
        for (Timer* t : m_timers) {
            if (t->isActive() && t->due() <= target && t->due() < best) {
                best = t->due();
                next = t;
            }
        }
        if (!next) break;
        // A due time already behind the clock, as after setNow(), must not turn time back.
        m_now = std::max(m_now, best);
        next->trigger();
    }
    m_now = target;
}

int ManualClock::activeTimers() const {
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](Timer* t) { return t->isActive(); }));
}

}  // namespace test
