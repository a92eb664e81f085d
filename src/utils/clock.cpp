#include "utils/clock.h"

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
