#pragma once

#include <QWidget>

class QLabel;

// The banner of the sign-in window: at most 360 px wide and as tall as the
// window, on its background picture; the welcome line and the offer near
// the top, the logo at the bottom.
class LoginLeft : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    explicit LoginLeft(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_welcome;
    QLabel* m_offer;
};
