#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

// An SVG icon at a fixed size, tinted when a colour is given, running an
// action when tapped.
class SvgIcon : public QWidget {
    Q_OBJECT
public:
    SvgIcon(const QString& asset, QColor color, int width, int height, std::function<void()> onTap,
            QWidget* parent = nullptr);

    QString asset() const { return m_asset; }
    void setAsset(const QString& asset);
    QColor color() const { return m_color; }
    void setColor(QColor color);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_asset;
    QColor m_color;
    QSize m_size;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// Every icon of the views is drawn through here.
class ImageWidget {
public:
    // The asset ("assets/svg/x.svg", or a resource path) drawn at the given
    // size, tinted in source-in mode when `color` is valid, inside a tap
    // detector when `onTap` is given. Height 0 means square.
    static SvgIcon* showSvg(const QString& asset, QColor color = QColor(), int width = 16, int height = 0,
                            std::function<void()> onTap = {}, QWidget* parent = nullptr);

    // The same drawing as a pixmap, for views that paint themselves. An
    // unknown asset gives a null pixmap.
    static QPixmap svgPixmap(const QString& asset, QSize size, QColor color = QColor(), qreal dpr = 1.0);

    // The resource path of an asset path as the views name it.
    static QString resourcePath(const QString& asset);
};
