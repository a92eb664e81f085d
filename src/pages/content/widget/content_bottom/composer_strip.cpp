/*
 * Shows the files waiting to be sent as a row of small previews. setPaths() rebuilds the row with
 * one entry per path, and an entry shows an empty box until loadThumbnail() delivers its picture.
 * A tap on a remove button only reports the entry's index to the callback: the row itself changes
 * when the owner hands a new list to setPaths().
 */
#include "pages/content/widget/content_bottom/composer_strip.h"

#include "utils/worker.h"
#include "widget/common/tap_widget.h"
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
class RemoveDot : public TapWidget {
public:
    RemoveDot(std::function<void()> onTap, QWidget* parent) : TapWidget(std::move(onTap), parent) {
        setObjectName(QStringLiteral("stripRemove"));
        setFixedSize(kClose, kClose);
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
};

// One strip entry: the thumbnail, rounded, with the remove button over its
// top right corner.
class StripEntry : public QWidget {
public:
    StripEntry(std::function<void()> onRemove, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("stripEntry"));
        // The extra 7 px at the top and right put the button's centre on the thumbnail's corner:
        // the entry is 47 px square, the button starts at x = 33, and its middle is at (40, 7).
        setFixedSize(ComposerStrip::kThumb + kClose / 2, ComposerStrip::kThumb + kClose / 2);
        (new RemoveDot(std::move(onRemove), this))->move(width() - kClose, 0);
    }
    void setPicture(const QPixmap& picture) {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ComposerStrip::paintThumbnail(p, QRectF(0, kClose / 2, ComposerStrip::kThumb, ComposerStrip::kThumb), m_picture);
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
    // This stretch keeps the entries to the left and stays the last item, which setPaths() counts
    // on.
    m_row->addStretch(1);
    hide();
}

void ComposerStrip::setPaths(const QStringList& paths) {
    m_paths = paths;
    // Empties the row down to the stretch. The widgets go by deleteLater(), since the call can
    // come from the tap of a button inside one of them.
    while (m_row->count() > 1) {
        QLayoutItem* item = m_row->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < paths.size(); ++i) m_row->insertWidget(i, entry(paths[i], i));
    setVisible(!paths.isEmpty());
}

QWidget* ComposerStrip::entry(const QString& path, int index) {
    // The index is fixed when the entry is built; it stays right because a changed list rebuilds
    // the row.
    auto* shown = new StripEntry([this, index] {
        if (m_onRemove) m_onRemove(index);
    }, this);
    loadThumbnail(path, kThumb, shown, [shown](const QPixmap& picture) { shown->setPicture(picture); });
    return shown;
}

namespace {
// Pure: decodes `file` to cover a `size` square and cuts the square out.
QImage readThumbnail(const QString& file, int size) {
    QImageReader reader(file);
    const QSize full = reader.size();
    // Asks for the small size at decoding. A 4000 x 3000 file with size 40 is read as 53 x 40,
    // then cut from x = (53 - 40) / 2 = 6. When the size is not known beforehand, the picture is
    // read unscaled and only its middle is cut out.
    if (full.isValid()) reader.setScaledSize(full.scaled(size, size, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull()) return {};
    return image.copy(QRect((image.width() - size) / 2, (image.height() - size) / 2, size, size));
}
}  // namespace

void ComposerStrip::loadThumbnail(const QString& path, int size, QObject* context, Completion<QPixmap> done) {
    if (path.contains(QLatin1String("http"))) {
        postToLoop(context, [done = std::move(done)] { done(QPixmap()); });
        return;
    }
    const QFileInfo file(path);
    // A name of the application's own pictures, such as the video fallback;
    // resolved here, since the resources are set up on the UI thread.
    const QString source = file.isFile() && file.isReadable() ? path : ImageWidget::resourcePath(path);
    // The worker yields a QImage, as a QPixmap belongs to the UI thread; it is converted in the
    // completion.
    runOnWorker<QImage>(context, [source, size] { return readThumbnail(source, size); },
                        [done = std::move(done)](QImage image) { done(QPixmap::fromImage(std::move(image))); });
}

void ComposerStrip::paintThumbnail(QPainter& p, const QRectF& box, const QPixmap& picture) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 4, 4);
    p.fillPath(rounded, QColor(0xEE, 0xEF, 0xF2));
    if (picture.isNull()) return;
    p.setClipPath(rounded);
    p.drawPixmap(box.toRect(), picture);
}
