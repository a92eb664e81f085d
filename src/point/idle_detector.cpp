/*
 * Turns input on watched objects into calls to UseTime and reports the use time when a one-shot
 * timer runs out. The timer starts on construction; accepted input records the focus time and
 * starts the timer again only if it has already run out. Input during a running period therefore
 * does not move its end.
 */
#include "point/idle_detector.h"

#include "point/use_time.h"
#include "utils/clock.h"

#include <QEvent>
#include <QMouseEvent>

IdleDetector::IdleDetector(Scope scope, QObject* parent)
    : QObject(parent), m_scope(std::move(scope)), m_timer(Clock::instance().createTimer(this)) {
    m_timer->setSingleShot(true);
    m_timer->setCallback([] { UseTime::reportUseTime(); });
    m_timer->start(kIdleMs);
}

IdleDetector::~IdleDetector() = default;

void IdleDetector::watch(QObject* target) {
    if (target) target->installEventFilter(this);
}

bool IdleDetector::isTimerRunning() const { return m_timer->isActive(); }

void IdleDetector::onInput(Input input) {
    if (input == Input::hover) {
        const qint64 now = Clock::instance().nowMs();
        // Hover events come in floods, so those within kHoverMs of the last accepted one are
        // dropped. If the clock was set back, say from 1000 to 900, the event is accepted and the
        // mark moves back with it.
        if (m_lastHoverMs && now - *m_lastHoverMs < kHoverMs && now >= *m_lastHoverMs) return;
        m_lastHoverMs = now;
    }
    UseTime::setGetFocusTime();
    if (!m_timer->isActive()) m_timer->start(kIdleMs);
}

std::optional<IdleDetector::Input> IdleDetector::inputOf(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        return Input::press;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
        return Input::release;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return Input::key;
    case QEvent::HoverMove:
        return Input::hover;
    case QEvent::MouseMove:
        // A move with a button held is a drag under way: only its end counts.
        if (static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton) return std::nullopt;
        return Input::hover;
    default:
        return std::nullopt;
    }
}

bool IdleDetector::eventFilter(QObject* watched, QEvent* event) {
    // Without a scope function no input counts. The event itself is not consumed and still reaches
    // its target.
    if (const auto input = inputOf(event); input && m_scope && m_scope(watched)) onInput(*input);
    return QObject::eventFilter(watched, event);
}
