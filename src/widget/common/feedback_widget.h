#pragma once

#include <QWidget>
#include <functional>

class QVariantAnimation;

// Tap feedback of the navigation rail's icons: a tap runs the action at once
// and the child shrinks to 90 % over 150 ms and grows back over 150 ms.
class FeedbackWidget : public QWidget {
    Q_OBJECT
public:
    enum class FeedMode { scale };
    FeedbackWidget(QWidget* child, std::function<void()> onTap, FeedMode mode = FeedMode::scale, double scale = 0.9,
                   int durationMs = 150, QWidget* parent = nullptr);

    // The controller's value v (0 idle, 1 fully pressed); the child is drawn
    // at 1 − (1 − scale) × v.
    double value() const { return m_value; }
    double childScale() const;
    QVariantAnimation* animation() const { return m_anim; }
    void tap();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_child;
    std::function<void()> m_onTap;
    double m_scale;
    int m_duration;
    double m_value = 0.0;
    bool m_forward = false;
    QVariantAnimation* m_anim;
};
