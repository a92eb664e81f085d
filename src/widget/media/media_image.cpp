/*
 * Shows one thumbnail as a widget and keeps neither the picture nor its load state: both are asked
 * of ImageStore, directly or through MediaThumb. The constructor requests the load, and the
 * store's finished signal leads to onFinished, which reports the result and repaints.
 */
#include "widget/media/media_image.h"

#include "media/image_store.h"
#include "widget/media/media_thumb.h"

#include <QMouseEvent>
#include <QPainter>

MediaImage::MediaImage(const Media& media, Options options, QWidget* parent)
    : QWidget(parent), m_media(media), m_options(std::move(options)) {
    setObjectName(QStringLiteral("mediaImage"));
    m_key = ImageStore::thumbnailKey(m_media.id, m_options.cacheWidth);
    // A media that cannot be shown is neither requested nor connected, so its loadCallback never
    // runs.
    if (!MediaThumb::isShowable(m_media)) {
        setFixedSize(0, 0);
        return;
    }
    if (m_options.width && m_options.height) setFixedSize(qRound(*m_options.width), qRound(*m_options.height));
    connect(&ImageStore::instance(), &ImageStore::finished, this, &MediaImage::onFinished);
    // Asked for now, not at the first paint: a view not yet shown still reports its load.
    ImageStore::instance().requestThumbnail(m_media, m_options.cacheWidth, m_options.ossProcess);
    // Already in the store: the load state is told now, as a fresh load would tell it.
    if (m_options.loadCallback && isLoaded()) m_options.loadCallback(true);
}

QSize MediaImage::sizeHint() const {
    if (!MediaThumb::isShowable(m_media)) return {0, 0};
    if (m_options.width && m_options.height) return {qRound(*m_options.width), qRound(*m_options.height)};
    // Without a box the picture takes its own size.
    const QImage image = ImageStore::instance().image(m_key);
    // Until the picture arrives a square holds its place, 200 by 200 at the default cacheWidth.
    return image.isNull() ? QSize(m_options.cacheWidth, m_options.cacheWidth) : image.size();
}

bool MediaImage::isLoaded() const {
    return MediaThumb::shown(m_media, m_options.cacheWidth) == MediaThumb::Shown::picture;
}
bool MediaImage::isFailed() const {
    return MediaThumb::shown(m_media, m_options.cacheWidth) == MediaThumb::Shown::failure;
}

void MediaImage::onFinished(const QString& key, bool ok) {
    // The store's signal covers other thumbnails too, so foreign keys are dropped.
    if (key != m_key) return;
    if (m_options.loadCallback) m_options.loadCallback(ok);
    // Without a fixed box the size hint changes once the picture is there, so the layout must ask
    // again.
    updateGeometry();
    update();
}

void MediaImage::paintEvent(QPaintEvent*) {
    if (!MediaThumb::isShowable(m_media)) return;
    QPainter painter(this);
    MediaThumb::paint(painter, rect(), m_media, m_options.cacheWidth, m_options.ossProcess, m_options.isVideo);
}

void MediaImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isFailed()) {
        // The new attempt ends in onFinished as well, so loadCallback can run more than once.
        MediaThumb::retry(m_media, m_options.cacheWidth, m_options.ossProcess);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
