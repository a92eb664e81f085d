#include "pages/content/widget/content_list/pull_indicator_state.h"

using Phase = PullIndicatorState::Phase;

QString PullIndicatorState::text(Kind kind, Phase phase) {
    if (kind == Kind::header) {
        switch (phase) {
        case Phase::inactive: return {};
        case Phase::dragging: return QStringLiteral("上拉刷新");
        case Phase::armed: return QStringLiteral("松手刷新");
        case Phase::ready:
        case Phase::processing: return QStringLiteral("正在刷新");
        case Phase::done: return QStringLiteral("刷新成功");
        case Phase::noMore: return QStringLiteral("没有更多数据");
        case Phase::failed: return QStringLiteral("刷新失败");
        }
        return {};
    }
    switch (phase) {
    case Phase::ready: return QStringLiteral("Loading...");
    case Phase::processing: return QStringLiteral("正在加载");
    case Phase::noMore: return QStringLiteral("已经到顶了");
    case Phase::failed: return QStringLiteral("Failed");
    default: return {};
    }
}

// A pull starts from rest, from a pull under way, or after a result; never
// while a task runs, nor on a footer that has reached the oldest note.
bool PullIndicatorState::canPull() const {
    if (busy()) return false;
    return !(m_kind == Kind::footer && m_phase == Phase::noMore);
}

void PullIndicatorState::drag(double distance) {
    if (!canPull()) return;
    m_distance = qMax(0.0, distance);
    if (m_distance <= 0) {
        if (m_phase == Phase::dragging || m_phase == Phase::armed) m_phase = Phase::inactive;
        return;
    }
    m_resultUntil = 0;
    m_phase = m_distance >= kTriggerPx ? Phase::armed : Phase::dragging;
}

bool PullIndicatorState::release() {
    const bool armed = m_phase == Phase::armed;
    m_distance = 0;
    if (armed) {
        m_phase = Phase::ready;
        return true;
    }
    if (m_phase == Phase::dragging) m_phase = Phase::inactive;
    return false;
}

bool PullIndicatorState::nearEnd(double distance) {
    if (m_kind != Kind::footer || distance > kAutoLoadPx) return false;
    // A failed load is tried again as the list comes near the end once more;
    // only the oldest note reached ends the loading.
    if (m_phase != Phase::inactive && m_phase != Phase::done && m_phase != Phase::failed) return false;
    m_phase = Phase::ready;
    return true;
}

void PullIndicatorState::start() {
    if (m_phase == Phase::ready) m_phase = Phase::processing;
}

void PullIndicatorState::finish(Result result, qint64 nowMs) {
    if (!busy()) return;
    m_distance = 0;
    switch (result) {
    case Result::success: m_phase = Phase::done; break;
    case Result::noMore: m_phase = Phase::noMore; break;
    case Result::failed: m_phase = Phase::failed; break;
    }
    if (m_kind == Kind::header) {
        m_resultUntil = nowMs + kResultMs;
    } else if (m_phase == Phase::done) {
        // The footer holds no result: it is ready for the next page at once.
        m_phase = Phase::inactive;
    }
}

void PullIndicatorState::advance(qint64 nowMs) {
    if (m_resultUntil == 0 || nowMs < m_resultUntil) return;
    m_resultUntil = 0;
    if (m_phase == Phase::done || m_phase == Phase::noMore || m_phase == Phase::failed) m_phase = Phase::inactive;
}

void PullIndicatorState::reset() {
    if (busy()) return;
    m_phase = Phase::inactive;
    m_distance = 0;
    m_resultUntil = 0;
}
