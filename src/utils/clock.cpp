#include "utils/clock.h"

#include "utils/app_storage_util.h"
#include "utils/log_utils.h"
#include "utils/server_time.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <ctime>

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
bool agrees(qint64 learnt, qint64 stamped) { return learnt >= stamped - kAgreesWithinMs && learnt <= stamped + kAgreesWithinMs; }

// The service's time minus this wall clock, kept in the key-value store
// across starts.
const QString kOffsetKey = QStringLiteral("serviceTimeOffsetMs");

// A kept offset as read back: a whole number of milliseconds that puts the
// service's time now at a time. Anything else (a hand-edited or damaged
// store) is not an offset, and the start goes on with this clock's time.
std::optional<qint64> keptOffset(const QJsonValue& value, qint64 nowMs) {
    if (!value.isDouble()) return std::nullopt;
    const double v = value.toDouble();
    constexpr double kWhole = 9'007'199'254'740'992.0;  // 2^53: every integer below is exact
    if (!std::isfinite(v) || std::trunc(v) != v || std::fabs(v) >= kWhole) return std::nullopt;
    const qint64 offset = qint64(v);
    if (!isTime((nowMs + offset) / 1000)) return std::nullopt;
    return offset;
}
}  // namespace

qint64 Clock::serviceSeconds() { return serviceMs() / 1000; }

qint64 Clock::serviceMs() {
    restoreServiceTime();
    if (!m_serviceFromSteadyMs) return nowMs();
    const qint64 service = steadyMs() + *m_serviceFromSteadyMs;
    // The wall clock jumped since the offset was kept: kept anew, so that a
    // start after this one does not begin off by the jump.
    if (!agrees(service - nowMs(), m_keptOffsetMs)) keepServiceOffset(service);
    return service;
}

void Clock::learnServiceTime(qint64 seconds) {
    if (!isTime(seconds)) return;
    restoreServiceTime();
    const qint64 stamped = seconds * 1000 - steadyMs();
    // Never told, this clock's own time is what a push may agree with.
    const qint64 learnt = m_serviceFromSteadyMs.value_or(nowMs() - steadyMs());
    if (agrees(learnt, stamped)) {
        if (!m_serviceFromSteadyMs) takeServiceOffset(learnt);
        return;
    }
    takeServiceOffset(stamped + kIntoSecondMs);
}

void Clock::learnServiceTimeAtLeast(qint64 seconds) {
    if (!isTime(seconds)) return;
    restoreServiceTime();
    const qint64 stamped = seconds * 1000 - steadyMs();
    const qint64 learnt = m_serviceFromSteadyMs.value_or(nowMs() - steadyMs());
    if (learnt < stamped - kAgreesWithinMs) takeServiceOffset(stamped + kIntoSecondMs);
    else if (!m_serviceFromSteadyMs) takeServiceOffset(learnt);
}

void Clock::forgetServiceTime() {
    m_serviceFromSteadyMs.reset();
    m_keptOffsetMs = 0;
    m_restored = false;
    if (AppStorageUtil::isOpen()) AppStorageUtil::remove(kOffsetKey);
}

void Clock::takeServiceOffset(qint64 fromSteadyMs) {
    m_serviceFromSteadyMs = fromSteadyMs;
    keepServiceOffset(steadyMs() + fromSteadyMs);
}

// Read once, as soon as the store is open: what a push or an answer of
// this run taught wins over it.
void Clock::restoreServiceTime() {
    if (m_restored || !AppStorageUtil::isOpen()) return;
    m_restored = true;
    if (m_serviceFromSteadyMs) return keepServiceOffset(steadyMs() + *m_serviceFromSteadyMs);
    const QJsonValue stored = AppStorageUtil::get(kOffsetKey);
    if (stored.isUndefined() || stored.isNull()) return;
    const std::optional<qint64> offset = keptOffset(stored, nowMs());
    if (!offset) {
        LogUtils::e(QStringLiteral("the kept offset of the service's time is no offset; this clock's time is used"));
        AppStorageUtil::remove(kOffsetKey);
        return;
    }
    m_serviceFromSteadyMs = nowMs() + *offset - steadyMs();
    m_keptOffsetMs = *offset;
}

// Written only when it changed by more than the agreement's seconds (a push
// that taught anew, a jump of the wall clock), so a stamp costs no write.
void Clock::keepServiceOffset(qint64 serviceMs) {
    m_keptOffsetMs = serviceMs - nowMs();
    if (AppStorageUtil::isOpen()) AppStorageUtil::put(kOffsetKey, double(m_keptOffsetMs));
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

// Linux's monotonic clock stops while the machine sleeps; the boot-time
// clock goes on, as the wall clock and the service's do.
qint64 SystemClock::steadyMs() const {
#ifdef CLOCK_BOOTTIME
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0) return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
#endif
    return monotonicMs();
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
