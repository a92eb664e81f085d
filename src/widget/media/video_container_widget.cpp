/*
 * Finds, loads and paints the first picture of a note's video, and starts the player on a click.
 * VideoTile::read picks a source, loadLocal or loadSnapshot fills m_picture through a cache shared
 * by the tiles, and changed() tells the owner to repaint. Each read raises m_load, and a late
 * answer that carries an older number is dropped. Decoding runs on a worker and hands back a
 * QImage, while pixmaps are made in the callbacks. VideoContainerWidget wraps one tile, sizes
 * itself from it and forwards paint and mouse events.
 */
#include "widget/media/video_container_widget.h"

#include "http/dio_manager.h"
#include "oss/signed_url.h"
#include "point/send_point_manager.h"
#include "utils/app_paths.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"
#include "utils/worker.h"
#include "widget/image_widget.h"
#include "widget/media/video_preview_mac_page.h"

#include <QCache>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <memory>

namespace {
const QColor kLoading(0xF2, 0xF3, 0xF5);
const QColor kRingTrack(0xE5, 0xE6, 0xEB);
const QColor kRingArc(0x08, 0xB8, 0x60);
// The cache's budget in KiB, that is 32 MiB; keep() has to give its costs in the same unit.
constexpr int kCacheKiB = 32 * 1024;
// Pictures are kept at twice the tile's height: sharp on a 2x screen.
constexpr int kKeptHeight = 2 * VideoTile::kHeight;

// The cache owns its pixmaps and may delete old ones on an insert, so a pointer from object() must
// be copied from before the next keep().
QCache<QString, QPixmap>& pictures() {
    static QCache<QString, QPixmap> cache(kCacheKiB);
    return cache;
}

void keep(const QString& key, const QPixmap& picture) {
    // The cost is 4 bytes a pixel: a 356x200 picture counts 278 KiB, so about 117 of them fit.
    // Tiny pictures would round down to 0 and count for nothing, hence the minimum of 1.
    pictures().insert(key, new QPixmap(picture), qMax<qsizetype>(1, picture.width() * picture.height() * 4 / 1024));
}

// Decoded straight to the kept height where the format allows (a frame of a
// 4K video need not be decoded whole to show 200 px of it); runs on a worker.
QImage readForTile(const QString& path) {
    QImageReader reader(path);
    // The size usually comes from the file's header, before any pixels are decoded. A 3840x2160
    // picture is then read at 356x200; the width is held at 1 or more for very narrow pictures.
    const QSize full = reader.size();
    if (full.isValid() && full.height() > kKeptHeight)
        reader.setScaledSize(QSize(qMax(1, qRound(double(full.width()) * kKeptHeight / full.height())), kKeptHeight));
    const QImage image = reader.read();
    // A failed read goes back as a null image for the caller to judge, and small pictures are not
    // enlarged.
    if (image.isNull() || image.height() <= kKeptHeight) return image;
    return image.scaledToHeight(kKeptHeight, Qt::SmoothTransformation);  // a format that kept no size
}

QPixmap failurePicture() {
    static const QPixmap picture(ImageWidget::resourcePath(QString::fromLatin1(VideoTile::kFailPicture)));
    return picture;
}

// Frame grabs are fetched into this folder and read from there; the client
// shows no error for a missing one, the tile draws the failure picture.
QString snapshotFile(const QString& key) {
    // One folder for the whole run, deleted with its contents when the static object is destroyed.
    // If it could not be made, the empty path makes loadSnapshot report a failure.
    static QTemporaryDir dir;
    if (!dir.isValid()) return QString();
    // The hash turns the key into 40 hex digits, so the file name is valid whatever characters the
    // id holds.
    return dir.filePath(QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()));
}

QString withProcess(const QString& link, const QString& process) {
    // A signed link usually has a query already, so the parameter is joined with '&'; a bare link
    // gets the '?'.
    return link + (link.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QStringLiteral("x-oss-process=") + process;
}

// A filled play circle, the triangle cut out of it.
void paintPlay(QPainter& p, const QPointF& centre) {
    const qreal r = VideoTile::kPlaySize / 2.0;
    QPainterPath circle;
    circle.addEllipse(centre, r, r);
    QPainterPath triangle;
    triangle.moveTo(centre + QPointF(-r * 0.3, -r * 0.42));
    triangle.lineTo(centre + QPointF(r * 0.46, 0));
    triangle.lineTo(centre + QPointF(-r * 0.3, r * 0.42));
    triangle.closeSubpath();
    // A faint rim keeps the symbol apart from a light picture.
    QPainterPath rim;
    rim.addEllipse(centre, r + 1.5, r + 1.5);
    p.fillPath(rim.subtracted(circle), QColor(0, 0, 0, 50));
    // Subtracting the triangle leaves a real hole, through which the picture shows. The rim, too,
    // is only the 1.5 px band outside the circle, so it does not darken the triangle.
    p.fillPath(circle.subtracted(triangle), Qt::white);
}

// Progress is a fraction of the full circle, in Qt's sixteenths of a degree: 0.25 gives -1440, a
// quarter turn clockwise.
void paintRing(QPainter& p, const QPointF& centre, double progress) {
    const qreal r = VideoTile::kRingSize / 2.0;
    const QRectF box(centre - QPointF(r, r), QSizeF(2 * r, 2 * r));
    p.setPen(QPen(kRingTrack, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box);
    p.setPen(QPen(kRingArc, 3, Qt::SolidLine, Qt::FlatCap));
    // From the top, clockwise.
    p.drawArc(box, 90 * 16, -int(std::lround(progress * 360 * 16)));
}
}  // namespace

VideoTile::VideoTile(const ContentBean& note, QObject* parent) : QObject(parent), m_note(note) {
    // A cached picture sends changed() right here, before anyone can be connected, so the owner
    // has to look at the tile's state once after making it.
    read();
    listen();
}

QString VideoTile::progressEvent(const ContentBean& note) {
    return note.uniqueId + QStringLiteral("_upload_progress_id");
}

void VideoTile::listen() {
    const QString name = progressEvent(m_note);
    // One note's progress at a time: the old note's is no longer heard.
    if (!m_listening.isEmpty()) eventBus().offOwner(m_listening, this);
    // Dropping this tile's own subscription first lets listen() be called repeatedly without the
    // handler being added twice.
    eventBus().offOwner(name, this);
    m_listening = name;
    eventBus().on(name, this, [this](const QVariant& value) {
        bool ok = false;
        const double progress = value.toDouble(&ok);
        // Values that are not numbers are ignored, and a repeated value causes no repaint.
        if (!ok || progress == m_progress) return;
        m_progress = progress;
        Q_EMIT changed();
    });
}

void VideoTile::setNote(const ContentBean& note) {
    // Compared with the old m_note, so it must come before the assignment below. Other edits to
    // the same note keep the picture and do not load it again; the isEmpty() test guards first(),
    // as the sizes are equal by then.
    const bool sameVideo = note.uniqueId == m_note.uniqueId && note.attachment.size() == m_note.attachment.size() &&
                           (note.attachment.isEmpty() ||
                            (note.attachment.first().id == m_note.attachment.first().id &&
                             note.attachment.first().url == m_note.attachment.first().url &&
                             note.attachment.first().path == m_note.attachment.first().path &&
                             note.attachment.first().locationThumbPath == m_note.attachment.first().locationThumbPath));
    const bool otherNote = note.uniqueId != m_note.uniqueId;
    m_note = note;
    if (otherNote) {
        m_progress = 0;
        listen();
    }
    if (!sameVideo) read();
}

void VideoTile::read() {
    // Raised before anything else, so that loads under way are void even when the new note has no
    // attachment. The reset itself sends no changed(); the caller has to repaint.
    ++m_load;
    m_picture = QPixmap();
    m_state = Picture::none;
    m_playable = true;
    if (m_note.attachment.isEmpty()) return;
    const Media& media = m_note.attachment.first();
    // The thumbnail's path is kept from the server's rows: only a file of the
    // application's own folder is read from disk.
    const bool localThumb = !media.locationThumbPath.isEmpty() && AppPaths::isInAppFolder(media.locationThumbPath);
    // A local thumbnail goes before the frame grab. With neither a thumbnail path nor an http url
    // the state stays none, and the tile keeps its height but draws nothing.
    if (localThumb)
        loadLocal(media.locationThumbPath);
    else if (media.url.contains(QLatin1String("http")))
        loadSnapshot(media);
    else if (!media.locationThumbPath.isEmpty())
        showFailure(true);  // a local video still plays
}

void VideoTile::loadLocal(const QString& path) {
    // The prefix keeps file paths apart from the "<id>_200" keys of the frame grabs in the same
    // cache.
    const QString key = QStringLiteral("file:") + path;
    if (const QPixmap* kept = pictures().object(key)) return showPicture(*kept);
    m_state = Picture::loading;
    const quint64 load = m_load;
    runOnWorker<QImage>(this, [path] { return readForTile(path); }, [this, load, key, path](QImage image) {
        if (load != m_load) return;
        if (image.isNull()) {
            LogUtils::d(QStringLiteral("视频缩略图读取失败 =======> ") + path);
            return showFailure(true);  // a local video still plays
        }
        const QPixmap picture = QPixmap::fromImage(std::move(image));
        keep(key, picture);
        showPicture(picture);
    });
}

// Runs in steps: get a signed link, download the processed picture, decode it on a worker, show
// it. m_load is compared after each wait, since the note may have changed meanwhile. A failure at
// any step marks the video as not playable, unlike a failed local thumbnail.
void VideoTile::loadSnapshot(const Media& media) {
    const QString key = media.id + QLatin1Char('_') + QString::number(kCacheWidth);
    if (const QPixmap* kept = pictures().object(key)) return showPicture(*kept);
    m_state = Picture::loading;
    const quint64 load = m_load;
    SignedUrl::getOssUrl(media.path, this, [this, load, key](const QString& link) {
        if (load != m_load) return;
        const QString file = snapshotFile(key);
        if (link.isEmpty() || file.isEmpty()) return showFailure(false);
        DioManager::getInstance().downloadFile(
            withProcess(link, QString::fromLatin1(kSnapshot)), file, {}, this,
            [this, load, key, file](std::optional<bool> whole) {
                if (load != m_load) return;
                // The answer is optional: both false and no value count as failure, and a partly
                // written file is removed.
                if (whole != true) {
                    QFile::remove(file);
                    return showFailure(false);
                }
                // The grab's file is this load's alone: the worker removes it once read.
                runOnWorker<QImage>(
                    this,
                    [file] {
                        QImage image = readForTile(file);
                        // Removed whether or not it could be decoded; from here on the picture
                        // lives in the cache only.
                        QFile::remove(file);
                        return image;
                    },
                    [this, load, key](QImage image) {
                        if (load != m_load) return;
                        if (image.isNull()) return showFailure(false);
                        const QPixmap picture = QPixmap::fromImage(std::move(image));
                        keep(key, picture);
                        showPicture(picture);
                    });
            });
    });
}

void VideoTile::showPicture(const QPixmap& picture) {
    m_picture = picture;
    m_state = Picture::shown;
    Q_EMIT changed();
}

void VideoTile::showFailure(bool playable) {
    m_picture = failurePicture();
    m_state = Picture::failed;
    // Kept apart from the state, because a failed thumbnail does not always mean a video that
    // cannot be played; tap() looks at this flag alone.
    m_playable = playable;
    Q_EMIT changed();
}

QSize VideoTile::size(const ContentBean& note, int width) {
    return note.attachment.isEmpty() ? QSize() : QSize(qMax(1, width), kHeight);
}

QRect VideoTile::pictureRect(const QRect& tile) const {
    if (m_state == Picture::none) return {};
    const int height = qMin(kHeight, tile.height());
    // While the frame grab loads, a 16:9 place of the tile's height.
    QSize shown = m_picture.isNull() ? QSize(height * 16 / 9, height)
                                     : (m_picture.deviceIndependentSize().toSize().scaled(QSize(tile.width(), height),
                                                                                          Qt::KeepAspectRatio));
    // Integer scaling can lose a side: a 1000x2 picture in a 300x100 tile comes out as 300x0. Such
    // a picture gets the 16:9 place instead, here 177x100, cut to the tile.
    if (shown.isEmpty()) shown = QSize(height * 16 / 9, height).boundedTo(tile.size());
    // Left-aligned but centred vertically: a picture 60 px high in a 100 px tile starts 20 px
    // down.
    return QRect(QPoint(tile.left(), tile.top() + (tile.height() - shown.height()) / 2), shown);
}

void VideoTile::paint(QPainter& p, const QRect& tile) const {
    const QRect picture = pictureRect(tile);
    if (picture.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(picture), 4, 4);
    if (m_picture.isNull()) {
        p.fillPath(clip, kLoading);
    } else {
        p.setClipPath(clip);
        p.drawPixmap(picture, m_picture);
        // The clip is only for the rounded corners; the symbol and ring are drawn without it, so a
        // small picture does not cut them off.
        p.setClipping(false);
    }
    // The failure picture gets the symbol as well. The ring does not depend on the picture's state
    // and can show while the picture is still loading.
    if (m_state != Picture::loading) paintPlay(p, QRectF(picture).center());
    if (isRingShown()) paintRing(p, QRectF(picture).center(), m_progress);
    p.restore();
}

void VideoTile::tap(QWidget* context) {
    if (isHidden()) return;
    // A tile that is still loading counts as playable, so a click does not have to wait for its
    // thumbnail.
    if (!m_playable) {
        ToastUtil::showWaringToast(context, QStringLiteral("视频出错"));
        return;
    }
    VideoPreviewMacPage::show(m_note, context);
    SendPointManager::instance().sendPointActionType(PointActionType::imagePreview);
}

// --- VideoContainerWidget ------------------------------------------------------------

VideoContainerWidget::VideoContainerWidget(const ContentBean& note, QWidget* parent)
    : QWidget(parent), m_tile(new VideoTile(note, this)) {
    setObjectName(QStringLiteral("videoContainer"));
    // Without tracking, move events come only while a button is held, and the hand cursor would
    // not follow the pointer.
    setMouseTracking(true);
    connect(m_tile, &VideoTile::changed, this, [this] {
        // sizeHint depends on the picture's width, so the layout has to ask again when one
        // arrives.
        updateGeometry();
        update();
    });
    follow();
}

void VideoContainerWidget::setNote(const ContentBean& note) {
    // The tile takes the note first, because follow() reads isHidden() from it.
    m_tile->setNote(note);
    follow();
    update();
}

void VideoContainerWidget::follow() {
    // No attachment: the tile takes no space.
    setFixedHeight(m_tile->isHidden() ? 0 : VideoTile::kHeight);
    // Also brings the view back when an attachment is added, and overrides a visibility set from
    // outside each time a note is set.
    setVisible(!m_tile->isHidden());
}

// As wide as the picture; a layout may give the tile more (the card's width).
QSize VideoContainerWidget::sizeHint() const {
    if (m_tile->isHidden()) return {};
    // The picture is measured in an imagined tile 711 px wide, which caps very wide pictures. The
    // result is at least 177 px, so a portrait picture of 56 px still asks for the 16:9 width.
    const QRect picture = m_tile->pictureRect(QRect(0, 0, 4 * VideoTile::kHeight * 16 / 9, VideoTile::kHeight));
    return {qMax(picture.width(), VideoTile::kHeight * 16 / 9), VideoTile::kHeight};
}

void VideoContainerWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_tile->paint(p, rect());
}

void VideoContainerWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_tile->pictureRect(rect()).contains(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// Presses on the tile are its own, so a detail frame around it stays
// open; only the picture opens the player.
void VideoContainerWidget::mousePressEvent(QMouseEvent* event) { m_click.press(event, m_tile->pictureRect(rect())); }

void VideoContainerWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The rectangle is worked out anew, as the picture may have arrived and changed its width
    // since the press.
    if (m_click.release(event, m_tile->pictureRect(rect()))) m_tile->tap(this);
}
