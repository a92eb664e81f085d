/*
 * Paints thumbnails onto any painter, with ImageStore as the holder of pictures and load states.
 * When a picture is not loaded, paint notes the widget in RepaintWaiters and requests the load;
 * the store's finished signal then updates the widget, and its next paint finds the picture or the
 * failure. The function shown reports the state without starting a load.
 */
#include "widget/media/media_thumb.h"

#include "media/image_store.h"
#include "widget/image_widget.h"
#include "widget/media/media_resources.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace {

// The widgets that painted a key while it was loading; each is repainted
// once when the key's load ends.
class RepaintWaiters : public QObject {
public:
    // Created on first use and never deleted, so no destructor of it runs at program exit.
    static RepaintWaiters& instance() {
        static RepaintWaiters* waiters = new RepaintWaiters();
        return *waiters;
    }
    void add(const QString& key, QWidget* widget) {
        QList<QPointer<QWidget>>& list = m_waiting[key];
        // A widget may paint many times during one load but needs a single entry. The guarded
        // pointers turn null when a widget is destroyed, so the list may outlive its widgets.
        for (const QPointer<QWidget>& w : list)
            if (w == widget) return;
        list.append(widget);
    }

private:
    RepaintWaiters() {
        connect(&ImageStore::instance(), &ImageStore::finished, this, [this](const QString& key, bool) {
            // Taking the list out ends the wait for this key. The result flag is ignored because a
            // failure has to be painted too.
            for (const QPointer<QWidget>& w : m_waiting.take(key))
                if (w) w->update();
        });
    }
    QHash<QString, QList<QPointer<QWidget>>> m_waiting;
};

QString keyOf(const Media& media, int cacheWidth) { return ImageStore::thumbnailKey(media.id, cacheWidth); }

// The part of the picture that covers the target, centred.
QRectF coverSource(const QSizeF& picture, const QSizeF& target) {
    // The larger ratio fills both sides and crops the rest. A 400 by 200 picture in a 100 by 100
    // target gives 0.5, so a 200 by 200 part starting at (100, 0) is used. The picture's sides
    // divide here and must not be zero.
    const double scale = qMax(target.width() / picture.width(), target.height() / picture.height());
    const QSizeF used(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((picture.width() - used.width()) / 2, (picture.height() - used.height()) / 2), used);
}

}  // namespace

namespace MediaThumb {

bool isShowable(const Media& media) { return !media.path.isEmpty() && !media.id.isEmpty(); }

Shown shown(const Media& media, int cacheWidth) {
    if (!isShowable(media)) return Shown::empty;
    switch (ImageStore::instance().state(keyOf(media, cacheWidth))) {
        case ImageStore::State::loaded:
            return Shown::picture;
        case ImageStore::State::failed:
            return Shown::failure;
        case ImageStore::State::loading:
            return Shown::loading;
        case ImageStore::State::absent:
            break;
    }
    return Shown::empty;
}

Shown paint(QPainter& painter, const QRectF& rect, const Media& media, int cacheWidth, const QString& ossProcess,
            bool isVideo, qreal radius) {
    if (!isShowable(media)) return Shown::empty;
    ImageStore& store = ImageStore::instance();
    const QString key = keyOf(media, cacheWidth);
    const ImageStore::State state = store.state(key);
    if (state == ImageStore::State::failed) {
        paintFailure(painter, rect, isVideo);
        return Shown::failure;
    }
    if (state != ImageStore::State::loaded) {
        // Noted before the request, so that the load's end finds the widget waiting. When painting
        // onto a pixmap or image the cast gives null and no repaint follows.
        if (auto* widget = dynamic_cast<QWidget*>(painter.device())) RepaintWaiters::instance().add(key, widget);
        store.requestThumbnail(media, cacheWidth, ossProcess);
        // Even a local file is decoded on a worker and answered later.
        return store.state(key) == ImageStore::State::loading ? Shown::loading : Shown::empty;
    }
    const QImage image = store.image(key);
    // Saved and restored so that the hints and the rounded clip do not reach what the caller
    // paints next.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(rect, radius, radius);
        painter.setClipPath(clip, Qt::IntersectClip);
    }
    painter.drawImage(rect, image, coverSource(QSizeF(image.size()), rect.size()));
    painter.restore();
    return Shown::picture;
}

void paintFailure(QPainter& painter, const QRectF& rect, bool isVideo) {
    // Painters that use no media view come through here as well, so the icons are registered at
    // this point.
    initMediaResources();
    const QString asset =
        isVideo ? QStringLiteral("assets/ic_mediaVideoFail.svg") : QStringLiteral("assets/ic_imageFail.svg");
    const QSize size(kFailureWidth, kFailureWidth * 4 / 5);
    const QPixmap icon =
        ImageWidget::svgPixmap(asset, size, QColor(), painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    // The icon keeps its fixed size and is centred, not scaled to the target, so it can reach
    // beyond a smaller one.
    QRectF at(QPointF(0, 0), QSizeF(size));
    at.moveCenter(rect.center());
    painter.drawPixmap(at.topLeft(), icon);
}

void retry(const Media& media, int cacheWidth, const QString& ossProcess) {
    ImageStore& store = ImageStore::instance();
    // Painting a failed key stops at the failure picture and requests nothing, so the failure is
    // handed to the store here before the new request.
    store.retry(keyOf(media, cacheWidth));
    store.requestThumbnail(media, cacheWidth, ossProcess);
}

}  // namespace MediaThumb
