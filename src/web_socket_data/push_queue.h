#pragma once

#include "utils/async.h"

#include <QObject>
#include <deque>
#include <functional>
#include <memory>

class AppTimer;

// Applies pushes one at a time, in arrival order. A push's handler runs to
// the end of its writes (it calls its completion) before the next one
// starts, so two pushes for one note in a burst both take effect instead of
// the later one overwriting a row it read before the earlier one wrote it.
//
// A handler that never completes must not stall the channel for good: after
// `stallTimeoutMs` the queue logs it and goes on with the next push.
class PushQueue : public QObject {
public:
    using Job = std::function<void(Completion<> done)>;

    explicit PushQueue(QObject* parent = nullptr, int stallTimeoutMs = 30000);
    ~PushQueue() override;

    void enqueue(QString label, Job job);
    // Pushes waiting or running.
    int pending() const;
    bool isRunning() const { return m_running; }

private:
    struct Entry {
        QString label;
        Job job;
    };
    void drain();
    void finish(quint64 ticket);

    std::deque<Entry> m_jobs;
    std::unique_ptr<AppTimer> m_watchdog;
    QString m_currentLabel;
    quint64 m_ticket = 0;
    int m_stallTimeoutMs;
    bool m_running = false;
    bool m_draining = false;
};
