/*
 * Picks one value from a list of steps drawn as points on a track. A click is mapped to a cell by
 * cellAt and passed to onPointTap, which stores the step, starts the knob's move and then reports
 * the value. knobLeft supplies the geometry for painting, hit testing and the animation's target,
 * so they agree. m_knobLeft is where the knob is drawn now and lags behind m_value during a move.
 */
#include "widget/custom_slider.h"

#include "widget/view_theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>
#include <cmath>

namespace {
const QColor kInactive{0xE5, 0xE6, 0xEB};
constexpr int kKnobSize = 20;
}  // namespace

CustomSlider::CustomSlider(double value, std::function<void(double)> onChanged, QList<double> steps,
                           std::function<QString(double)> label, QWidget* parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged)), m_steps(std::move(steps)),
      m_label(std::move(label)) {
    setObjectName(QStringLiteral("CustomSlider"));
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    setMinimumHeight(24);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(200);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_knobLeft = v.toDouble();
        update();
    });
    m_knobLeft = knobTarget();
}

// A later step wins only when it is closer by more than 1e-9, so ties keep the earlier one: steps
// 1 and 2 with value 1.5 give 0. An empty list also gives 0.
int CustomSlider::indexOf(const QList<double>& steps, double value) {
    int best = 0;
    for (int i = 1; i < steps.size(); ++i)
        if (std::abs(steps[i] - value) < std::abs(steps[best] - value) - 1e-9) best = i;
    return best;
}

// The last cell ends at the right edge: width 340 and 5 steps put the cells (340 - 20) / 4 = 80
// apart, so index 4 starts at 320. Fewer than two steps would divide by zero or less.
double CustomSlider::knobLeft(int index, int width, int stepCount) {
    if (stepCount < 2) return 0;
    return index * (double(width - kCellWidth) / (stepCount - 1));
}

int CustomSlider::currentIndex() const { return indexOf(m_steps, m_value); }

double CustomSlider::knobTarget() const {
    return knobLeft(currentIndex(), width(), int(m_steps.size()));
}

QRect CustomSlider::pointRect(int index) const {
    const int left = qRound(knobLeft(index, width(), int(m_steps.size())));
    return {left, 0, kCellWidth, height()};
}

void CustomSlider::onPointTap(double step) {
    // A value that lies between steps equals none of them, so tapping even its nearest point sets
    // and reports that step.
    if (step == m_value) return;
    m_value = step;
    animateTo(knobTarget());
    if (m_onChanged) m_onChanged(step);
}

void CustomSlider::animateTo(double left) {
    m_animation->stop();
    // Starting from the drawn position lets a click during a move redirect the knob without a
    // jump.
    m_animation->setStartValue(m_knobLeft);
    m_animation->setEndValue(left);
    m_animation->start();
}

void CustomSlider::resizeEvent(QResizeEvent*) {
    // The old target no longer fits the new width, so a running move is dropped and the knob
    // placed at once.
    m_animation->stop();
    m_knobLeft = knobTarget();
}

int CustomSlider::cellAt(const QPoint& pos) const {
    for (int i = 0; i < m_steps.size(); ++i)
        if (pointRect(i).contains(pos)) return i;
    return -1;
}

void CustomSlider::mouseReleaseEvent(QMouseEvent* event) {
    const int cell = event->button() == Qt::LeftButton ? cellAt(event->position().toPoint()) : -1;
    if (cell >= 0) onPointTap(m_steps[cell]);
}

void CustomSlider::mouseMoveEvent(QMouseEvent* event) {
    setCursor(cellAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool CustomSlider::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && m_label) {
        auto* help = static_cast<QHelpEvent*>(e);
        // The knob is tested before the cells, so over it the tooltip describes m_value, which
        // need not be a step.
        const QRectF knob(m_knobLeft, 0, kKnobSize, height());
        const int cell = cellAt(help->pos());
        if (knob.contains(help->pos())) QToolTip::showText(help->globalPos(), m_label(m_value), this);
        else if (cell >= 0) QToolTip::showText(help->globalPos(), m_label(m_steps[cell]), this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void CustomSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    const double half = kCellWidth / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(kInactive);
    p.drawRoundedRect(QRectF(half, mid - 2, width() - kCellWidth, 4), 2, 2);
    p.setBrush(ViewTheme::kGreen);
    // The active part starts at the first cell's middle and ends at the knob's centre: m_knobLeft
    // 80 gives 10 + 80 = 90.
    p.drawRoundedRect(QRectF(half, mid - 2, m_knobLeft, 4), 2, 2);
    for (int i = 0; i < m_steps.size(); ++i) {
        p.setBrush(m_steps[i] < m_value ? ViewTheme::kGreen : kInactive);
        p.drawEllipse(QPointF(pointRect(i).center().x() + 0.5, mid), 4, 4);
    }
    p.setBrush(Qt::white);
    p.setPen(QPen(ViewTheme::kGreen, 2));
    p.drawEllipse(QRectF(m_knobLeft + 2, mid - half + 2, kKnobSize - 4, kKnobSize - 4));
}
