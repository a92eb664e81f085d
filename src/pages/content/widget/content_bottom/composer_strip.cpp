#include "pages/content/widget/content_bottom/composer_strip.h"

#include "widget/image_widget.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kClose = 14;

// The remove button: a white cross on a translucent black circle.
class RemoveDot : public QWidget {
public:
    RemoveDot(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("stripRemove"));
        setFixedSize(kClose, kClose);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0x80));
        p.drawEllipse(rect());
        const QPixmap cross =
            ImageWidget::svgPixmap(QStringLiteral("assets/svg/ic_close.svg"), QSize(10, 10), Qt::white, devicePixelRatioF());
        p.drawPixmap(QRectF(2, 2, 10, 10), cross, QRectF(cross.rect()));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// One strip entry: the thumbnail, rounded, with the remove button over its
// top right corner.
class StripEntry : public QWidget {
public:
    StripEntry(QPixmap picture, std::function<void()> onRemove, QWidget* parent)
        : QWidget(parent), m_picture(std::move(picture)) {
        setFixedSize(ComposerStrip::kThumb + kClose / 2, ComposerStrip::kThumb + kClose / 2);
        (new RemoveDot(std::move(onRemove), this))->move(width() - kClose, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, kClose / 2, ComposerStrip::kThumb, ComposerStrip::kThumb);
        QPainterPath rounded;
        rounded.addRoundedRect(box, 4, 4);
        p.fillPath(rounded, QColor(0xEE, 0xEF, 0xF2));
        if (m_picture.isNull()) return;
        p.setClipPath(rounded);
        p.drawPixmap(box.toRect(), m_picture);
    }

private:
    QPixmap m_picture;
};
}  // namespace

ComposerStrip::ComposerStrip(std::function<void(int)> onRemove, QWidget* parent)
    : QWidget(parent), m_onRemove(std::move(onRemove)) {
    setObjectName(QStringLiteral("ComposerStrip"));
    setFixedHeight(kHeight);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(15, 0, 15, 0);
    m_row->setSpacing(8);
    m_row->addStretch(1);
    hide();
}

void ComposerStrip::setPaths(const QStringList& paths) {
    m_paths = paths;
    while (m_row->count() > 1) {
        QLayoutItem* item = m_row->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < paths.size(); ++i) m_row->insertWidget(i, entry(paths[i], i));
    setVisible(!paths.isEmpty());
}

QWidget* ComposerStrip::entry(const QString& path, int index) {
    return new StripEntry(thumbnail(path, kThumb), [this, index] {
        if (m_onRemove) m_onRemove(index);
    }, this);
}

QPixmap ComposerStrip::thumbnail(const QString& path, int size) {
    if (path.contains(QLatin1String("http"))) return {};
    const QFileInfo file(path);
    // A name of the application's own pictures, such as the video fallback.
    QImageReader reader(file.isFile() && file.isReadable() ? path : ImageWidget::resourcePath(path));
    const QSize full = reader.size();
    if (full.isValid()) reader.setScaledSize(full.scaled(size, size, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull()) return {};
    const QRect square((image.width() - size) / 2, (image.height() - size) / 2, size, size);
    return QPixmap::fromImage(image.copy(square));
}
