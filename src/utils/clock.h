#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;

// The one source of time and timers. Production code asks Clock::instance();
// tests install a manual clock and advance it, so nothing waits for real time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    qint64 nowSeconds() const { return nowMs() / 1000; }
    // Milliseconds that only ever grow, whatever happens to the wall clock:
    // for measuring how long something took (a recording's length). Only
    // differences mean anything. A clock that cannot go back answers nowMs.
    virtual qint64 monotonicMs() const { return nowMs(); }
    // A timer driven by this clock. Its callback is dropped when `context`
    // is destroyed.
    virtual std::unique_ptr<AppTimer> createTimer(QObject* context) = 0;

    // Milliseconds that only ever grow and count the time the machine slept
    // too: what the service's time is kept on, so that neither a jump of the
    // wall clock nor a night's sleep moves it. Only differences mean anything.
    virtual qint64 steadyMs() const { return monotonicMs(); }

    // The service's time now, in whole seconds: this clock moved by what the
    // service's own stamps taught (below). Every stamp the client weighs
    // against the service's (a note's or a tag's update time) is taken from
    // here, so a machine whose clock runs minutes apart from the service's,
    // or jumped, still orders its changes among the other device's forms by
    // when they were made. Once learnt it runs on the steady reading, not the
    // wall clock, and it is kept in the key-value store across starts: a start
    // begins with the last one learnt (moved by how far the wall clock went
    // since), until a push tells it anew. Never learnt: this clock's.
    qint64 serviceSeconds();
    // The service's time now is `seconds` (a push's time). Its second may
    // have run on while the frame travelled: what was learnt stays while it
    // agrees within some seconds, and is learnt anew otherwise (the service's
    // clock was set, or it was never told). Not a time (0 or less, or too
    // large): nothing.
    void learnServiceTime(qint64 seconds);
    // The service stamped something `seconds` a moment ago (the answer to a
    // change it took, which may have come late): its time is at least that.
    void learnServiceTimeAtLeast(qint64 seconds);
    // Back to this clock's own time, as before the service told any; the
    // kept offset goes too.
    void forgetServiceTime();

    static Clock& instance();
    // Installs a clock (tests); nullptr restores the system clock.
    static void setInstance(Clock* clock);

private:
    qint64 serviceMs();
    void takeServiceOffset(qint64 fromSteadyMs);
    void restoreServiceTime();
    void keepServiceOffset(qint64 serviceMs);

    // The service's time minus steadyMs(); unset until learnt or restored.
    std::optional<qint64> m_serviceFromSteadyMs;
    // The service's time minus this wall clock, as last written to the store.
    qint64 m_keptOffsetMs = 0;
    bool m_restored = false;  // the store was read (once it is open)
};

class AppTimer {
public:
    virtual ~AppTimer() = default;
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    void setCallback(std::function<void()> callback) { m_callback = std::move(callback); }

    // One-shot convenience on the installed clock; the timer lives until it
    // fires or its context is destroyed.
    static void singleShot(int intervalMs, QObject* context, std::function<void()> callback);

protected:
    void fire() {
        if (m_callback) m_callback();
    }
    std::function<void()> m_callback;
};

class SystemClock : public Clock {
public:
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
    qint64 steadyMs() const override;
    std::unique_ptr<AppTimer> createTimer(QObject* context) override;
};
