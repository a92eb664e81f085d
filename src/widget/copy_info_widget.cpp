/*
 * Shows an icon, with or without a label beside it, in one colour at a time and runs a callback on
 * a left click. Construction, hover changes and a new normal colour all end in applyColor, which
 * renders the SVG again in the given colour and restyles the label when there is one. m_current
 * holds the colour on show.
 */
#include "widget/copy_info_widget.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace {
constexpr int kIconWidth = 16;
constexpr int kSidePadding = 5;
constexpr int kIconLabelGap = 4;
constexpr int kLabelPixelSize = 12;

// Asset paths are written as "assets/svg/x.svg"; they live in the resources.
QString resourcePath(const QString& path) {
    // A resource path or the path of an existing file is used as it is; otherwise
    // "assets/svg/x.svg" becomes ":/svg/x.svg".
    if (path.startsWith(QLatin1Char(':')) || QFile::exists(path)) return path;
    QString inResources = path;
    if (inResources.startsWith(QLatin1String("assets/"))) inResources = inResources.mid(7);
    return QStringLiteral(":/") + inResources;
}

QPixmap tintedIcon(const QString& path, const QColor& color, qreal ratio) {
    QSvgRenderer renderer(resourcePath(path));
    const QSizeF natural = renderer.isValid() ? renderer.defaultSize() : QSizeF(kIconWidth, kIconWidth);
    // The height follows the drawing's proportions at the fixed width: 24 by 12 gives 16 * 12 / 24
    // = 8. The test on the width avoids a division by zero.
    const qreal height = natural.width() > 0 ? kIconWidth * natural.height() / natural.width() : kIconWidth;
    QPixmap pixmap(QSize(kIconWidth, int(height)) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    // An SVG that fails to load leaves a transparent square, so the row keeps its layout.
    if (!renderer.isValid()) return pixmap;
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, kIconWidth, height));
    // SourceIn keeps the fill only where render() has already drawn, so it tints the shape and not
    // its surroundings; it must come after the drawing.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, kIconWidth, height), color);
    return pixmap;
}
}  // namespace

CopyInfoWidget::CopyInfoWidget(const QColor& hoverColor, const QColor& normalColor, const QString& label,
                               const QString& iconPath, std::function<void()> onTap, bool iconOnly, QWidget* parent)
    : QWidget(parent), m_hoverColor(hoverColor), m_normalColor(normalColor), m_current(normalColor),
      m_iconPath(iconPath), m_onTap(std::move(onTap)), m_iconOnly(iconOnly) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    row->setSpacing(kIconLabelGap);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    if (m_iconOnly) {
        m_icon->setToolTip(label);
    } else {
        m_text = new QLabel(label, this);
        QFont font = m_text->font();
        font.setPixelSize(kLabelPixelSize);
        font.setWeight(QFont::Normal);
        m_text->setFont(font);
        row->addWidget(m_text);
    }
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    applyColor(m_current);
}

void CopyInfoWidget::setNormalColor(const QColor& color) {
    if (color == m_normalColor) return;
    m_normalColor = color;
    applyColor(color);
}

void CopyInfoWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    applyColor(m_hoverColor);
}

void CopyInfoWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    applyColor(m_normalColor);
}

void CopyInfoWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the widget, so dragging off before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CopyInfoWidget::applyColor(const QColor& color) {
    m_current = color;
    m_icon->setPixmap(tintedIcon(m_iconPath, color, devicePixelRatioF()));
    // HexArgb carries the alpha into the style sheet; m_text is null in the icon-only form.
    if (m_text) m_text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}
