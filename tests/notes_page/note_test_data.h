#pragma once

#include "beans/content_item.h"
#include "beans/tag_list.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace test {

// A tag as the tag list offers it, not stored anywhere.
inline TagList listedTag(qint64 id, const QString& name) {
    TagList t;
    t.id = id;
    t.name = name;
    return t;
}

// One operation of a note's content: plain text, or with `list` ("checked",
// "unchecked", ...) the line end that makes the line before it a list item.
inline ContentItem textOp(const QString& text, const QString& list = {}) {
    ContentItem item;
    item.insert = text;
    item.attributes.list = list;
    return item;
}

// A picture of one colour, encoded as PNG.
inline QByteArray pngBytes(QColor color, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// A small landscape in `color` (sky, sun and a hill) for the pictures of
// screenshots, so that they show what a user sees.
inline QImage landscape(QColor color, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, color.lighter(160));
    sky.setColorAt(1, color);
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xF4, 0xD6));
    const int r = qMin(size.width(), size.height()) / 8;
    p.drawEllipse(QPoint(size.width() * 2 / 3, size.height() / 4), r, r);
    p.setBrush(color.darker(140));
    p.drawEllipse(QRect(-size.width() / 4, size.height() * 3 / 5, size.width(), size.height()));
    p.end();
    return image;
}

}  // namespace test
