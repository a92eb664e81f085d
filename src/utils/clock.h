#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>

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

    static Clock& instance();
    // Installs a clock (tests); nullptr restores the system clock.
    static void setInstance(Clock* clock);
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
    std::unique_ptr<AppTimer> createTimer(QObject* context) override;
};
