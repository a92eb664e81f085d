/*
 * Shows a PullIndicatorState as a line of text over the list. The state sends no signal, so
 * whoever changes it through state() must call refresh() afterwards. That call settles visibility,
 * schedules a repaint and keeps one reusable timer in step with the result's deadline.
 */
#include "pages/content/widget/content_list/pull_indicator.h"

#include "utils/clock.h"
#include "widget/view_theme.h"

#include <QPainter>

PullIndicator::PullIndicator(PullIndicatorState::Kind kind, QWidget* parent) : QWidget(parent), m_state(kind) {
    setObjectName(kind == PullIndicatorState::Kind::header ? QStringLiteral("refreshHeader")
                                                           : QStringLiteral("loadFooter"));
    // Presses and wheel turns over the indicator reach the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

// Defined here because unique_ptr needs the complete AppTimer to delete it.
PullIndicator::~PullIndicator() = default;

void PullIndicator::setInView(bool inView) {
    if (m_inView == inView) return;
    m_inView = inView;
    refresh();
}

void PullIndicator::refresh() {
    setVisible(m_inView && !text().isEmpty());
    if (isVisible()) raise();
    update();
    const qint64 until = m_state.resultUntilMs();
    if (until <= 0) {
        if (m_resultTimer) m_resultTimer->stop();
        return;
    }
    if (!m_resultTimer) {
        m_resultTimer = Clock::instance().createTimer(this);
        m_resultTimer->setSingleShot(true);
        // Should it fire early, advance() changes nothing and refresh() rearms for the remainder:
        // deadline 5000, now 4990, 10 ms more.
        m_resultTimer->setCallback([this] {
            m_state.advance(Clock::instance().nowMs());
            refresh();
        });
    }
    // A deadline already past gives 0, not a negative interval.
    m_resultTimer->start(int(qMax<qint64>(0, until - Clock::instance().nowMs())));
}

void PullIndicator::paintEvent(QPaintEvent*) {
    const QString shown = text();
    if (shown.isEmpty()) return;
    QPainter painter(this);
    painter.setFont(ViewTheme::font(13));
    painter.setPen(ViewTheme::kGrey);
    const QRect area = rect();
    if (m_state.kind() == PullIndicatorState::Kind::header) {
        painter.drawText(area, Qt::AlignCenter, shown);
        return;
    }
    const int textWidth = painter.fontMetrics().horizontalAdvance(shown);
    const int gap = 10;
    const int y = area.center().y();
    // With centre x 200 and text 80 wide, the rules span 90 to 150 and 250 to 310.
    const int left = area.center().x() - textWidth / 2 - gap;
    const int right = area.center().x() + textWidth / 2 + gap;
    painter.drawLine(left - kRuleWidth, y, left, y);
    painter.drawLine(right, y, right + kRuleWidth, y);
    painter.drawText(area, Qt::AlignCenter, shown);
}
