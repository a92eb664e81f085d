#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

// A label on a rounded box that runs an action when clicked: the buttons of
// the dialogs. Its font follows the text scale.
class TextButton : public QWidget {
    Q_OBJECT
public:
    TextButton(const QString& text, double fontPx, QColor textColor, QColor background, int radius,
               std::function<void()> onTap, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setPadding(QMargins padding);
    void setFontWeight(QFont::Weight weight);
    // Runs the action as a click would.
    void click();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    double m_px;
    QFont::Weight m_weight = QFont::Normal;
    QColor m_fg;
    QColor m_bg;
    int m_radius;
    QMargins m_padding{16, 6, 16, 6};
    std::function<void()> m_onTap;
    bool m_pressed = false;
};
