#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// A slider over a list of steps that moves only by clicks on its points: a
// track whose active part reaches the knob, one point cell per step spread
// over the width, and the knob. Moves are animated over 200 ms.
class CustomSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellWidth = 20;

    CustomSlider(double value, std::function<void(double)> onChanged, QList<double> steps,
                 std::function<QString(double)> label, QWidget* parent = nullptr);

    double value() const { return m_value; }
    QList<double> steps() const { return m_steps; }
    // Chooses a step as a click on its point does: nothing when it is the
    // current value, else the value moves there and the callback is called.
    void onPointTap(double step);
    // Where the knob's left edge ends up for the current value.
    double knobTarget() const;
    // The point cell of a step, in this widget's coordinates.
    QRect pointRect(int index) const;

    // The place of the value among the steps (of its nearest step).
    static int indexOf(const QList<double>& steps, double value);
    // The knob's left edge for a place: index × ((width − cell) ÷ (steps − 1)).
    static double knobLeft(int index, int width, int stepCount);

    QSize sizeHint() const override { return {340, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    int currentIndex() const;
    int cellAt(const QPoint& pos) const;
    void animateTo(double left);

    double m_value;
    std::function<void(double)> m_onChanged;
    QList<double> m_steps;
    std::function<QString(double)> m_label;
    double m_knobLeft = 0;
    QVariantAnimation* m_animation = nullptr;
};
