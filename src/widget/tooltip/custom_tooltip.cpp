/*
 * Shows a built widget next to the trigger while the pointer is over it. Entering wraps the
 * builder's widget in a frame and gives that to the window's overlay host. Leaving and destruction
 * both end in removeEntry, which clears m_entry first, so a second call finds nothing to do.
 */
#include "widget/tooltip/custom_tooltip.h"

#include "widget/overlay_host.h"

#include <QVBoxLayout>

CustomTooltip::CustomTooltip(QWidget* trigger, ContentBuilder content, QWidget* parent)
    : QWidget(parent), m_trigger(trigger), m_builder(std::move(content)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (m_trigger) box->addWidget(m_trigger);
}

CustomTooltip::~CustomTooltip() { removeEntry(); }

QPoint CustomTooltip::placement(QRect trigger) {
    // A trigger at (200, 100) that is 20 px high puts the label at (120, 67): 200 - 80 and 100 -
    // 20 - 13.
    return {trigger.left() - kLeftShift, trigger.top() - trigger.height() - kGap};
}

void CustomTooltip::enterEvent(QEnterEvent*) {
    if (m_entry) {
        removeEntry();
        return;
    }
    OverlayHost* host = OverlayHost::of(this);
    if (!host || !m_builder) return;
    auto* frame = new QWidget;
    // The label never takes the pointer, so it cannot steal the hover.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_builder());
    m_entry = frame;
    host->insert(frame);
    frame->adjustSize();
    frame->move(placement(QRect(mapTo(window(), QPoint(0, 0)), size())));
    frame->show();
}

void CustomTooltip::leaveEvent(QEvent*) { removeEntry(); }

void CustomTooltip::removeEntry() {
    if (!m_entry) return;
    QWidget* entry = m_entry;
    m_entry = nullptr;
    entry->hide();
    entry->deleteLater();
}
