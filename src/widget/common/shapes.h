#pragma once

#include <QPixmap>
#include <QWidget>

class QPainter;

// The 8 px green dot used as a bullet.
class Circle : public QWidget {
    Q_OBJECT
public:
    explicit Circle(bool shadow = false, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_shadow;
};

// A user avatar: the image clipped to a circle inside a 3 px white ring.
class CircleImage : public QWidget {
    Q_OBJECT
public:
    CircleImage(const QPixmap& image, int diameter, QWidget* parent = nullptr);
    void setImage(const QPixmap& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_image;
    int m_diameter;
};

// The card of the settings, about, recycle-bin and net-disk pages: the child
// in a light grey box with radius 6 and soft shadows, 12 px from the left and
// 3 px from the other sides.
class BaseContainer : public QWidget {
    Q_OBJECT
public:
    explicit BaseContainer(QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A square of blocks standing in for a scan code: a fixed pattern and three
// corner marks, drawn in code (nothing that decodes). The about page's
// download panels and the contact card show it where the service's own
// code picture is not supplied.
class CodeSquare {
public:
    static void paint(QPainter& p, const QRect& r, const QColor& color);
    static QPixmap picture(int side, const QColor& color, qreal dpr = 1.0);
};
