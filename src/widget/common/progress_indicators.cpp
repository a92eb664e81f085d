/*
 * Paints two progress displays, one endless and one measured. The circular one is driven by a
 * looping animation that stores its phase and repaints; the linear one takes fractions from the
 * event bus and repaints when a usable one arrives.
 */
#include "widget/common/progress_indicators.h"

#include "widget/view_theme.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

CustomCircularProgressIndicator::CustomCircularProgressIndicator(QWidget* parent) : QWidget(parent) {
    m_anim = new QVariantAnimation(this);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(kTurnMs);
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toDouble();
        update();
    });
    m_anim->start();
}

void CustomCircularProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    // The 3 px pen reaches 1.5 px outside its path, so the 2 px inset keeps the ring from being
    // cut at the edge.
    const QRectF ring(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side).adjusted(2, 2, -2, -2));
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(ring);
    // The indeterminate arc sweeps many times within each slow 20 s turn.
    const double spin = std::fmod(m_phase * 15.0, 1.0);
    // drawArc() takes sixteenths of a degree, counted anticlockwise, so the negative factor makes
    // the arc run clockwise. At phase 0.1 the angle is 36 + 180 = 216 degrees.
    const int start = int((m_phase * 360.0 + spin * 360.0) * -16);
    // The arc grows from 60 degrees at spin 0 to 260 at spin 0.5, then shrinks again.
    const int span = int((60 + 200 * std::sin(spin * M_PI)) * 16);
    p.setPen(QPen(ViewTheme::kGreen, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, start, span);
}

CustomLinearProgressIndicator::CustomLinearProgressIndicator(const QString& eventName, QWidget* parent)
    : QWidget(parent), m_event(eventName) {
    m_token = eventBus().on(m_event, this, [this](const QVariant& arg) {
        bool ok = false;
        const double f = arg.toDouble(&ok);
        // A value that is no finite number is dropped, and the bar keeps its last fraction.
        if (!ok || !std::isfinite(f)) return;
        m_fraction = qBound(0.0, f, 1.0);
        update();
    });
}

CustomLinearProgressIndicator::~CustomLinearProgressIndicator() { eventBus().off(m_event, m_token); }

void CustomLinearProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal r = height() / 2.0;
    p.setBrush(QColor(0xE5, 0xE6, 0xEB));
    p.drawRoundedRect(rect(), r, r);
    if (m_fraction > 0) {
        p.setBrush(ViewTheme::kGreen);
        p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), r, r);
    }
}
