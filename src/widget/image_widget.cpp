/*
 * Turns the name of an SVG asset into a pixmap and shows it in a small widget that can act as a
 * button. The name is resolved to a resource path and rendered once per size, colour and pixel
 * ratio; the pixmaps stay in one static cache, so calls belong on the GUI thread. SvgIcon asks for
 * its pixmap at each paint, which is why its setters just store a value and repaint.
 */
#include "widget/image_widget.h"

#include "widget/views_resources.h"

#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

QString ImageWidget::resourcePath(const QString& asset) {
    initViewsResources();
    if (asset.startsWith(QLatin1Char(':'))) return asset;
    QString rel = asset;
    if (rel.startsWith(QLatin1String("assets/"))) rel = rel.mid(7);
    // "assets/svg/x.svg" is tried as ":/svg/x.svg", then as ":/assets/svg/x.svg". When neither
    // exists the first is returned and the renderer fails on it.
    const QString direct = QStringLiteral(":/") + rel;
    if (QFile::exists(direct)) return direct;
    const QString prefixed = QStringLiteral(":/assets/") + rel;
    if (QFile::exists(prefixed)) return prefixed;
    return direct;
}

QPixmap ImageWidget::svgPixmap(const QString& asset, QSize size, QColor color, qreal dpr) {
    static QHash<QString, QPixmap> cache;
    // An invalid colour leaves its part empty; its name would be that of opaque black.
    const QString key = asset + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height()) + QLatin1Char('|') +
                        (color.isValid() ? color.name(QColor::HexArgb) : QString()) + QLatin1Char('|') +
                        QString::number(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    QSvgRenderer renderer(resourcePath(asset));
    if (!renderer.isValid() || size.isEmpty()) return {};
    // A 16 x 16 icon at ratio 2 is rendered as 32 x 32 pixels; the ratio set on the pixmap below
    // makes it draw at 16 x 16 again.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        renderer.render(&p, QRectF(QPointF(), QSizeF(image.size())));
        if (color.isValid()) {
            // Source-in keeps the drawing's alpha and replaces its colours.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), color);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    cache.insert(key, pixmap);
    return pixmap;
}

SvgIcon* ImageWidget::showSvg(const QString& asset, QColor color, int width, int height, std::function<void()> onTap,
                              QWidget* parent) {
    return new SvgIcon(asset, color, width, height > 0 ? height : width, std::move(onTap), parent);
}

SvgIcon::SvgIcon(const QString& asset, QColor color, int width, int height, std::function<void()> onTap,
                 QWidget* parent)
    : QWidget(parent), m_asset(asset), m_color(color), m_size(width, height), m_onTap(std::move(onTap)) {
    setFixedSize(m_size);
}

void SvgIcon::setAsset(const QString& asset) {
    if (asset == m_asset) return;
    m_asset = asset;
    update();
}

void SvgIcon::setColor(QColor color) {
    m_color = color;
    update();
}

void SvgIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, ImageWidget::svgPixmap(m_asset, m_size, m_color, devicePixelRatioF()));
}

void SvgIcon::mousePressEvent(QMouseEvent* event) {
    // Without an action the base class ignores the press, so it goes on to the parent.
    if (!m_onTap) return QWidget::mousePressEvent(event);
    m_pressed = true;
    event->accept();
}

void SvgIcon::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_onTap) return QWidget::mouseReleaseEvent(event);
    event->accept();
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap) m_onTap();
}
