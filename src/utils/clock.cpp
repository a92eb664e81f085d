#include "utils/clock.h"

#include "utils/server_time.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {
Clock* g_override = nullptr;

class QtAppTimer : public AppTimer {
public:
    explicit QtAppTimer(QObject* context) : m_context(context) {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this]() {
            if (m_context) fire();
        });
    }
    void start(int intervalMs) override { m_timer.start(intervalMs); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }

private:
    QTimer m_timer;
    QPointer<QObject> m_context;
};
}  // namespace

Clock& Clock::instance() {
    static SystemClock system;
    return g_override ? *g_override : system;
}

void Clock::setInstance(Clock* clock) { g_override = clock; }

namespace {
// How far what was learnt may be from a stamp of the service's time now and
// still stand: the rest of the second the stamp names, and some seconds for
// the frame's way and for this clock reading late (an event loop busy
// between its ticks). Learning anew from every frame would carry each
// frame's delay into the stamps made after it; clocks minutes apart, or a
// jump, are well beyond this.
constexpr qint64 kAgreesWithinMs = 10'000;
// Learnt anew, the service's clock is taken half a second into that second.
constexpr qint64 kIntoSecondMs = 500;

bool isTime(qint64 seconds) { return seconds > 0 && seconds <= ServerTime::maxSeconds; }
}  // namespace

void Clock::learnServiceTime(qint64 seconds) {
    if (!isTime(seconds)) return;
    const qint64 stamped = seconds * 1000 - nowMs();
    if (m_serviceOffsetMs >= stamped - kAgreesWithinMs && m_serviceOffsetMs <= stamped + kAgreesWithinMs) return;
    m_serviceOffsetMs = stamped + kIntoSecondMs;
}

void Clock::learnServiceTimeAtLeast(qint64 seconds) {
    if (!isTime(seconds)) return;
    const qint64 stamped = seconds * 1000 - nowMs();
    if (m_serviceOffsetMs < stamped - kAgreesWithinMs) m_serviceOffsetMs = stamped + kIntoSecondMs;
}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::monotonicMs() const {
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

std::unique_ptr<AppTimer> SystemClock::createTimer(QObject* context) {
    return std::make_unique<QtAppTimer>(context);
}

namespace {
// Parks a one-shot timer on an object that dies with the context, or after
// the timer has fired.
class SingleShotHolder : public QObject {
public:
    explicit SingleShotHolder(QObject* parent) : QObject(parent) {}
    std::unique_ptr<AppTimer> timer;
};
}  // namespace

void AppTimer::singleShot(int intervalMs, QObject* context, std::function<void()> callback) {
    auto* holder = new SingleShotHolder(context);
    QPointer<SingleShotHolder> guard(holder);
    holder->timer = Clock::instance().createTimer(holder);
    holder->timer->setSingleShot(true);
    holder->timer->setCallback([guard, cb = std::move(callback)]() {
        if (!guard) return;
        guard->deleteLater();
        cb();
    });
    holder->timer->start(intervalMs);
}
