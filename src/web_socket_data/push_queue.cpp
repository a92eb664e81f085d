#include "web_socket_data/push_queue.h"

#include "utils/clock.h"
#include "utils/log_utils.h"

#include <QPointer>
#include <exception>

PushQueue::PushQueue(QObject* parent, int stallTimeoutMs)
    : QObject(parent), m_stallTimeoutMs(stallTimeoutMs) {
    m_watchdog = Clock::instance().createTimer(this);
    m_watchdog->setSingleShot(true);
    m_watchdog->setCallback([this] {
        if (!m_running) return;
        LogUtils::e(QStringLiteral("推送处理超时，继续下一条 =======> ") + m_currentLabel);
        finish(m_ticket);
    });
}

PushQueue::~PushQueue() = default;

void PushQueue::enqueue(QString label, Job job) {
    m_jobs.push_back(Entry{std::move(label), std::move(job)});
    drain();
}

int PushQueue::pending() const {
    return static_cast<int>(m_jobs.size()) + (m_running ? 1 : 0);
}

void PushQueue::drain() {
    // A handler that completes synchronously would otherwise recurse once
    // per queued push; the loop keeps the stack flat.
    if (m_draining) return;
    m_draining = true;
    while (!m_running && !m_jobs.empty()) {
        Entry entry = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        const quint64 ticket = ++m_ticket;
        m_currentLabel = entry.label;
        m_watchdog->start(m_stallTimeoutMs);
        QPointer<PushQueue> self(this);
        Completion<> done = [self, ticket] {
            if (self) self->finish(ticket);
        };
        try {
            entry.job(done);
        } catch (const std::exception& e) {
            LogUtils::e(QStringLiteral("推送处理出错 =======> ") + entry.label + QStringLiteral(" ") +
                        QString::fromUtf8(e.what()));
            finish(ticket);
        } catch (...) {
            LogUtils::e(QStringLiteral("推送处理出错 =======> ") + entry.label);
            finish(ticket);
        }
    }
    m_draining = false;
}

void PushQueue::finish(quint64 ticket) {
    // A second completion of the same push, or a late one after the stall
    // time-out, must not release the push that runs now.
    if (!m_running || ticket != m_ticket) return;
    m_running = false;
    m_watchdog->stop();
    drain();
}
