/*
 * Places a note's thumbnails by arithmetic, paints and hit-tests them, and turns a click on one
 * into a preview window. Painting and hit-testing both walk tiles() and tileRect(), so they agree
 * as long as they get the same grid rectangle. A click passes from onTileClick() through the
 * debouncer to imageShowWindow(), which gets the signed link, then the gallery, then opens the
 * window.
 */
#include "widget/media/build_content_image.h"

#include "media/preview_gallery.h"
#include "media/window_manager_helper.h"
#include "oss/signed_url.h"
#include "platform/utils_file.h"
#include "point/send_point_manager.h"
#include "utils/debouncer_fun_ext.h"
#include "utils/utils.h"
#include "widget/media/media_thumb.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>

namespace {
// The path decides before the link; an attachment with neither still counts as a picture and keeps
// its tile.
bool isPicture(const Media& m) {
    const QString name = !m.path.isEmpty() ? m.path : m.url;
    return name.isEmpty() || Utils::isImage(name);
}

int perRow(int width) {
    // The last tile in a row has no gap after it, so one gap is added to the width: 316 px gives
    // 324 / 108 = 3 tiles. Below 100 px there is still one.
    return qMax(1, (width + BuildContentImage::kGap) / (BuildContentImage::kThumbPx + BuildContentImage::kGap));
}

// Where each note's grid opened the preview last time, by note id.
QHash<QString, int>& lastIndexes() {
    static QHash<QString, int> indexes;
    return indexes;
}

BuildContentImage::Opener& opener() {
    static BuildContentImage::Opener open;
    return open;
}
}  // namespace

QList<int> BuildContentImage::tiles(const ContentBean& note) {
    QList<int> out;
    for (int i = 0; i < note.attachment.size(); ++i)
        if (isPicture(note.attachment[i])) out.append(i);
    return out;
}

QSize BuildContentImage::size(const ContentBean& note, int width) {
    const int count = int(tiles(note).size());
    if (count == 0) return {};
    const int columns = qMin(count, perRow(width));
    // Rounds up: 4 pictures in 316 px make 3 columns and (4 + 3 - 1) / 3 = 2 rows, a grid of 316 x
    // 208.
    const int rows = (count + columns - 1) / columns;
    return {columns * kThumbPx + (columns - 1) * kGap, rows * kThumbPx + (rows - 1) * kGap};
}

QRect BuildContentImage::tileRect(const QRect& grid, int n) {
    // The columns are worked out again from the grid's width. A two-column grid from size() is 208
    // px wide, and 216 / 108 gives 2 again.
    const int columns = perRow(grid.width());
    return {grid.left() + (n % columns) * (kThumbPx + kGap), grid.top() + (n / columns) * (kThumbPx + kGap), kThumbPx,
            kThumbPx};
}

void BuildContentImage::paint(QPainter& painter, const ContentBean& note, const QRect& grid) {
    const QList<int> shown = tiles(note);
    for (int n = 0; n < shown.size(); ++n)
        MediaThumb::paint(painter, tileRect(grid, n), note.attachment[shown[n]], kCacheWidth, QString(), false,
                          kCorner);
}

int BuildContentImage::imageAt(const ContentBean& note, const QRect& grid, QPoint point) {
    if (!grid.contains(point)) return -1;
    const QList<int> shown = tiles(note);
    for (int n = 0; n < shown.size(); ++n)
        if (tileRect(grid, n).contains(point)) return shown[n];
    return -1;
}

void BuildContentImage::onTileClick(const ContentBean& note, int index, int status, Completion<> done) {
    if (index < 0 || index >= note.attachment.size()) return;
    const Media& media = note.attachment[index];
    // The failure picture takes its own click: it loads the picture again.
    if (MediaThumb::shown(media, kCacheWidth) == MediaThumb::Shown::failure) {
        MediaThumb::retry(media, kCacheWidth, QString());
        return;
    }
    SendPointManager::instance().sendPointActionType(PointActionType::imagePreview);
    // The key names the tile, so quick clicks on two different tiles do not hold each other back.
    const QString key = note.uniqueId + QLatin1Char('_') + QString::number(index);
    if (auto open = DebouncerFunExt::debouncerClick([=] { imageShowWindow(note, index, status, done); }, key)) open();
}

void BuildContentImage::imageShowWindow(const ContentBean& note, int index, int status, Completion<> done) {
    // An index outside the attachments gives an empty Media, not a read past the list.
    const Media clicked = index >= 0 && index < note.attachment.size() ? note.attachment[index] : Media();
    const QString noteId = note.id;
    // The application is the context, so the two waits are not tied to the view that was clicked.
    QObject* context = QCoreApplication::instance();
    SignedUrl::getOssUrl(clicked.path, context, [=](const QString& link) {
        PreviewGallery::build(status, context, [=](const QList<Media>& gallery) {
            // A note that has not opened the preview before falls back to 0.
            const int at = PreviewGallery::indexOf(gallery, clicked.id, lastIndexes().value(noteId, 0));
            lastIndexes().insert(noteId, at);
            // The window's messages are written straight from the gallery:
            // a JSON object per picture on the way was most of the wait.
            if (opener())
                opener()(link, PreviewGallery::toJson(gallery), at, done);
            else
                WindowManagerHelper::imageShowWindow(link, PreviewTransfer::split(gallery, at), at, done);
        });
    });
}

void BuildContentImage::setOpener(Opener open) { opener() = std::move(open); }

void BuildContentImage::resetForTest() { lastIndexes().clear(); }
