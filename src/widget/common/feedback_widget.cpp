/*
 * Wraps a child widget and plays a shrink-and-grow animation on it when tapped. tap() starts the
 * forward run, each animation step stores its value and passes childScale() to the effect, and the
 * finished handler starts the way back. One QVariantAnimation serves both directions, and
 * m_forward tells the handler which run has just ended.
 */
#include "widget/common/feedback_widget.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Draws its widget scaled about its centre.
class ScaleEffect : public QGraphicsEffect {
public:
    explicit ScaleEffect(QObject* parent) : QGraphicsEffect(parent) {}
    void setScale(double s) {
        m_scale = s;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QRectF r(offset, pixmap.deviceIndependentSize());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaling works about the origin, so the centre is moved there and back: at 0.9 a 40 px
        // wide child is drawn 36 px wide, 2 px in from each side.
        painter->translate(r.center());
        painter->scale(m_scale, m_scale);
        painter->translate(-r.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double m_scale = 1.0;
};
}  // namespace

FeedbackWidget::FeedbackWidget(QWidget* child, std::function<void()> onTap, FeedMode, double scale, int durationMs,
                               QWidget* parent)
    : QWidget(parent), m_child(child), m_onTap(std::move(onTap)), m_scale(scale), m_duration(durationMs) {
    setCursor(Qt::PointingHandCursor);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // Without a child the effect stays owned by this widget, so the lambda below still has an
    // object to call.
    auto* effect = new ScaleEffect(this);
    if (m_child) {
        box->addWidget(m_child);
        m_child->setGraphicsEffect(effect);
    }
    m_anim = new QVariantAnimation(this);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this, effect](const QVariant& v) {
        m_value = v.toDouble();
        effect->setScale(childScale());
    });
    connect(m_anim, &QVariantAnimation::finished, this, [this] {
        // Ends the cycle after the way back; otherwise the animation would keep restarting itself.
        if (!m_forward) return;
        // The forward run is done: grow back over the same time.
        m_forward = false;
        m_anim->setStartValue(m_value);
        m_anim->setEndValue(0.0);
        m_anim->setDuration(m_duration);
        m_anim->start();
    });
}

// With a scale of 0.9, the value 0.5 gives 0.95.
double FeedbackWidget::childScale() const { return 1.0 - (1.0 - m_scale) * m_value; }

void FeedbackWidget::tap() {
    // A tap while animating runs forward again from where it stands.
    m_anim->stop();
    m_forward = true;
    m_anim->setStartValue(m_value);
    m_anim->setEndValue(1.0);
    // The time matches the distance left: from value 0.4 a 150 ms run takes 90 ms. The floor of 1
    // covers a tap at value 1.0, where the product is 0.
    m_anim->setDuration(qMax(1, qRound(m_duration * (1.0 - m_value))));
    m_anim->start();
    if (m_onTap) m_onTap();
}

void FeedbackWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void FeedbackWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}
