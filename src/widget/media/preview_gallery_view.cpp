/*
 * Draws the one or two pages that the fractional m_position touches, and turns mouse input into
 * drags and page requests. No pixels are held here: each page maps to an ImageStore key, and
 * painting asks the store for its state and image. setPictures, setPosition and paintPage start
 * loads, and the store's finished signal leads back to a repaint. Scale, turns and drag offset
 * belong to the current page alone, so a change to its shown size has to bound or reset the
 * offset.
 */
#include "widget/media/preview_gallery_view.h"

#include "media/image_store.h"
#include "media/preview_rules.h"
#include "widget/image_widget.h"
#include "widget/media/media_resources.h"
#include "widget/media/media_thumb.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>
#include <cmath>

PreviewGalleryView::PreviewGalleryView(QWidget* parent) : QWidget(parent) {
    initMediaResources();
    setObjectName(QStringLiteral("previewGallery"));
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The store is shared, so keys of pictures this view does not hold pass through without a
    // repaint. For the current page the real size is known only now, which is why the drag is
    // bounded again here.
    connect(&ImageStore::instance(), &ImageStore::finished, this, [this](const QString& key, bool) {
        for (int page = 0; page < m_pictures.size(); ++page) {
            if (keyOf(page) != key) continue;
            if (page == currentPage()) clampOffset();
            updateSpinner();
            update();
            return;
        }
    });
}

// The id wins over the url, so a picture without an id is still cached under its link. An empty
// result means a page outside the list or a picture with neither; the callers test for it before
// they ask the store.
QString PreviewGalleryView::keyOf(int page) const {
    if (page < 0 || page >= m_pictures.size()) return {};
    const Media& m = m_pictures[page];
    return m.id.isEmpty() ? m.url : m.id;
}

void PreviewGalleryView::request(int page) {
    const QString key = keyOf(page);
    if (key.isEmpty()) return;
    // Copied so that the callback does not depend on m_pictures, which setPictures may replace in
    // the meantime.
    const QString url = m_pictures[page].url;
    ImageStore::instance().request(
        key, [url](QObject*, Completion<QString> done) { done(url); }, 0, kRetries);
    updateSpinner();
}

void PreviewGalleryView::setPictures(const QList<Media>& pictures) {
    m_pictures = pictures;
    // A shorter list pulls the position back to its last page: position 7 with 5 pictures becomes
    // 4. For an empty list the inner qMax turns -1 into 0, keeping the bounds in order.
    m_position = qBound(0.0, m_position, qMax(0.0, double(m_pictures.size() - 1)));
    m_offset = {};
    request(currentPage());
    updateSpinner();
    update();
}

// Halves round up to the later page: 1.4 is page 1, 1.5 is page 2. During a move the scale,
// rotation and drag therefore switch pages at the midpoint.
int PreviewGalleryView::currentPage() const { return int(std::lround(m_position)); }

void PreviewGalleryView::setPosition(double position) {
    // Taken before m_position changes, because currentPage() is derived from it; a drag must not
    // carry over to the next picture.
    const int before = currentPage();
    m_position = position;
    if (currentPage() != before) m_offset = {};
    // The pages coming into view are asked for as soon as they show.
    request(int(std::floor(position)));
    request(int(std::ceil(position)));
    updateSpinner();
    update();
}

// The wish is stored unbounded and limited only in shownScale, so it is weighed again when the
// view is resized or another picture becomes current.
void PreviewGalleryView::setScale(std::optional<double> scale) {
    m_scale = scale;
    clampOffset();
    update();
}

void PreviewGalleryView::setQuarterTurns(int quarterTurns) {
    m_turns = quarterTurns;
    clampOffset();
    update();
}

std::optional<QSize> PreviewGalleryView::loadedSize(int page) const {
    const QString key = keyOf(page);
    if (key.isEmpty() || ImageStore::instance().state(key) != ImageStore::State::loaded) return std::nullopt;
    return ImageStore::instance().image(key).size();
}

bool PreviewGalleryView::isFailed(int page) const {
    if (page < 0 || page >= m_pictures.size()) return false;
    const QString key = keyOf(page);
    // A page in the list without a key has nothing to load, so it counts as failed at once and
    // does not wait behind a ring.
    return key.isEmpty() || ImageStore::instance().state(key) == ImageStore::State::failed;
}

QSizeF PreviewGalleryView::turnedSize(int page) const {
    const std::optional<QSize> size = loadedSize(page);
    if (!size) return {};
    QSizeF turned(*size);
    // Width and height swap for a sideways turn, so that fitting and drag limits use the outline
    // as seen: 400x300 counts as 300x400.
    if (page == currentPage() && PreviewRules::isSideways(m_turns)) turned.transpose();
    return turned;
}

double PreviewGalleryView::shownScale(int page) const {
    const PreviewRules::ScaleRange range = PreviewRules::scaleRange(turnedSize(page), QSizeF(size()));
    if (page != currentPage() || !m_scale) return range.contained;
    return PreviewRules::clampToRange(*m_scale, range);
}

std::optional<double> PreviewGalleryView::currentScale() const {
    if (!loadedSize(currentPage())) return std::nullopt;
    return shownScale(currentPage());
}

bool PreviewGalleryView::previousArrowShown() const { return m_hoverPrevious && currentPage() > 0; }
bool PreviewGalleryView::nextArrowShown() const { return m_hoverNext && currentPage() < m_pictures.size() - 1; }

QRect PreviewGalleryView::previousZone() const { return {kZoneInset, 0, kZoneWidth, height()}; }
QRect PreviewGalleryView::nextZone() const { return {width() - kZoneInset - kZoneWidth, 0, kZoneWidth, height()}; }

void PreviewGalleryView::clampOffset() {
    // The drag limit is half of what sticks out on each axis. A picture shown 1000 px wide in a
    // 600 px view may move 200 px either way; one that fits gets 0 and stays centred.
    const QSizeF shown = turnedSize(currentPage()) * shownScale(currentPage());
    const double spareX = qMax(0.0, (shown.width() - width()) / 2), spareY = qMax(0.0, (shown.height() - height()) / 2);
    m_offset = QPointF(qBound(-spareX, m_offset.x(), spareX), qBound(-spareY, m_offset.y(), spareY));
}

void PreviewGalleryView::updateSpinner() {
    bool loading = false;
    for (const int page : {int(std::floor(m_position)), int(std::ceil(m_position))})
        loading |= !keyOf(page).isEmpty() && ImageStore::instance().state(keyOf(page)) == ImageStore::State::loading;
    // The endless animation repaints the view on every step, so it runs only while a page in view
    // is loading.
    if (loading && m_spin->state() != QAbstractAnimation::Running) m_spin->start();
    if (!loading) m_spin->stop();
}

void PreviewGalleryView::paintPage(QPainter& painter, int page, double x) {
    if (page < 0 || page >= m_pictures.size()) return;
    const QRectF area(x, 0, width(), height());
    if (isFailed(page)) return MediaThumb::paintFailure(painter, area, false);
    const std::optional<QSize> size = loadedSize(page);
    if (!size) {
        // setPictures asks for the current page only, so at a position between two pages the other
        // one is asked for here.
        request(page);
        QRectF ring(QPointF(), QSizeF(kRingSize, kRingSize));
        ring.moveCenter(area.center());
        painter.setPen(QPen(QColor(0x08, 0xB8, 0x60), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise, hence the minus for a
        // clockwise spin: 90 degrees gives -1440. The box is shrunk by 1 px, half the pen, to keep
        // the stroke inside the ring's size.
        const int start = -int(m_spin->currentValue().toDouble() * 16);
        painter.drawArc(ring.adjusted(1, 1, -1, -1), start, 270 * 16);
        return;
    }
    const bool current = page == currentPage();
    painter.save();
    // The order matters: moving first keeps the offset in view pixels, untouched by rotation and
    // scale, and the image is then drawn around the origin so that it turns about its own centre.
    painter.translate(area.center() + (current ? m_offset : QPointF()));
    if (current) painter.rotate(qRadiansToDegrees(PreviewRules::radians(m_turns)));
    const double scale = shownScale(page);
    painter.scale(scale, scale);
    painter.drawImage(QPointF(-size->width() / 2.0, -size->height() / 2.0), ImageStore::instance().image(keyOf(page)));
    painter.restore();
}

void PreviewGalleryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_pictures.isEmpty()) return;
    const int first = int(std::floor(m_position)), second = int(std::ceil(m_position));
    // At position 1.25 in an 800 px view, page 1 starts at -200 and page 2 at 600.
    paintPage(painter, first, (first - m_position) * width());
    if (second != first) paintPage(painter, second, (second - m_position) * width());
    const auto arrow = [&](const QString& asset, const QRect& zone) {
        QRect at(QPoint(), QSize(kArrowSize, kArrowSize));
        at.moveCenter(zone.center());
        painter.drawPixmap(at, ImageWidget::svgPixmap(asset, at.size(), QColor(), devicePixelRatioF()));
    };
    if (previousArrowShown()) arrow(QStringLiteral("assets/svg/ic_previous.svg"), previousZone());
    if (nextArrowShown()) arrow(QStringLiteral("assets/svg/ic_nextPic.svg"), nextZone());
}

void PreviewGalleryView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_dragFrom) {
        m_offset += at - *m_dragFrom;
        // The start follows the pointer, so each move adds only its own step. After the picture
        // stops at a limit, it moves back as soon as the pointer turns round.
        m_dragFrom = at;
        clampOffset();
        update();
    }
    const bool previous = previousZone().contains(at), next = nextZone().contains(at);
    if (previous != m_hoverPrevious || next != m_hoverNext) {
        m_hoverPrevious = previous;
        m_hoverNext = next;
        update();
    }
    setCursor(previousArrowShown() || nextArrowShown() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PreviewGalleryView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressAt = event->position().toPoint();
    // A press in a hover zone is kept for the click and starts no drag, even where no arrow shows.
    if (!previousZone().contains(m_pressAt) && !nextZone().contains(m_pressAt)) m_dragFrom = m_pressAt;
}

void PreviewGalleryView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    m_dragFrom.reset();
    const QPoint at = event->position().toPoint();
    // Press and release must fall in the same zone. The page is not looked at, so the signal also
    // comes on the first or last picture.
    if (previousZone().contains(m_pressAt) && previousZone().contains(at)) Q_EMIT previousRequested();
    if (nextZone().contains(m_pressAt) && nextZone().contains(at)) Q_EMIT nextRequested();
}

void PreviewGalleryView::leaveEvent(QEvent*) {
    m_hoverPrevious = m_hoverNext = false;
    update();
}

// A new view size changes both the fitted scale and the room to drag.
void PreviewGalleryView::resizeEvent(QResizeEvent*) { clampOffset(); }
