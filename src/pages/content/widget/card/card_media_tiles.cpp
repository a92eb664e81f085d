/*
 * Keeps live tile objects for painted video and file notes and routes painting, hit tests and taps
 * to them. Each of these goes through entry(), which finds or makes the tile, hands it the current
 * note and marks it as just used. paint() also records the widget painted on, so that a tile's
 * changed signal can reach it through repaint(). When the store is full, trim() deletes old tiles,
 * so a pointer from video() or file() should be used at once and not stored.
 */
#include "pages/content/widget/card/card_media_tiles.h"

#include "pages/content/widget/content_controller.h"
#include "utils/service_registry.h"
#include "widget/media/file_container_widget.h"
#include "widget/media/video_container_widget.h"

#include <QPainter>
#include <QWidget>

namespace {
constexpr int kSurfaces = 4;  // views that paint one note at once (list, note-info, …)

void reportDownload(const ContentBean& note, int state) {
    if (ContentController* page = ServiceRegistry::find<ContentController>()) page->fileDownloadProgress(note, state);
}
}  // namespace

CardMediaTiles& CardMediaTiles::instance() {
    static CardMediaTiles* tiles = new CardMediaTiles;
    return *tiles;
}

// The prefix keeps a video and a file tile of the same note apart. The static_casts in this class
// rely on it: a "v:" key holds a VideoTile, an "f:" key a FileCard.
QString CardMediaTiles::keyOf(CardTile tile, const ContentBean& note) {
    const QString id = note.uniqueId.isEmpty() ? note.id : note.uniqueId;
    return (tile == CardTile::video ? QStringLiteral("v:") : QStringLiteral("f:")) + id;
}

QSize CardMediaTiles::size(CardTile tile, const ContentBean& note, int width) {
    if (tile == CardTile::video) return VideoTile::size(note, width);
    // A file note whose first attachment has a blank name has no tile; the empty size also stops
    // paint() and file() from making one.
    if (note.attachment.isEmpty() || note.attachment.first().name.trimmed().isEmpty()) return {};
    return FileCard::size(width);
}

CardMediaTiles::Kept& CardMediaTiles::entry(CardTile tile, const ContentBean& note) {
    const QString key = keyOf(tile, note);
    auto it = m_kept.find(key);
    if (it == m_kept.end()) {
        // Room is made before the insert, so the new tile cannot be the one evicted. The returned
        // reference holds only until the next insert or erase in the hash.
        trim();
        Kept made;
        if (tile == CardTile::video) {
            auto* video = new VideoTile(note, this);
            // The slot captures the key and not the entry, because hash entries can move or be
            // erased; repaint() ignores a key that is no longer there.
            connect(video, &VideoTile::changed, this, [this, key] { repaint(key); });
            made.tile = video;
        } else {
            auto* file = new FileCard(note, reportDownload, this);
            connect(file, &FileCard::changed, this, [this, key] { repaint(key); });
            made.tile = file;
        }
        it = m_kept.insert(key, made);
    } else if (tile == CardTile::video) {
        auto* video = static_cast<VideoTile*>(it->tile);
        video->setNote(note);
        // The bus may have dropped its listeners meanwhile (an ended upload, a sign-out).
        if (note.isUploadSuccess == UploadStatusType::uploading) video->listen();
    } else {
        auto* file = static_cast<FileCard*>(it->tile);
        file->setNote(note);
        if (note.isUploadSuccess == UploadStatusType::uploading) file->listen();
    }
    it->used = ++m_clock;
    return *it;
}

// Videos and files count together against the limit. If every entry is a file card in download
// state 2, nothing is removed and the store grows past kKept.
void CardMediaTiles::trim() {
    while (m_kept.size() >= kKept) {
        auto oldest = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            const auto* file = qobject_cast<FileCard*>(it->tile);
            if (file && file->state().downloadState == 2) continue;
            if (oldest == m_kept.end() || it->used < oldest->used) oldest = it;
        }
        if (oldest == m_kept.end()) return;
        delete oldest->tile;
        m_kept.erase(oldest);
    }
}

void CardMediaTiles::repaint(const QString& key) {
    auto it = m_kept.find(key);
    if (it == m_kept.end()) return;
    for (const QPointer<QWidget>& surface : it->surfaces)
        if (surface) surface->update();
}

VideoTile* CardMediaTiles::video(const ContentBean& note) {
    if (note.attachment.isEmpty()) return nullptr;
    return static_cast<VideoTile*>(entry(CardTile::video, note).tile);
}

FileCard* CardMediaTiles::file(const ContentBean& note) {
    // Only whether the size is empty matters here, so the width passed is nominal.
    if (size(CardTile::file, note, FileCard::kMaxWidth).isEmpty()) return nullptr;
    return static_cast<FileCard*>(entry(CardTile::file, note).tile);
}

void CardMediaTiles::paint(QPainter& painter, CardTile tile, const ContentBean& note, const QRect& rect) {
    if (size(tile, note, rect.width()).isEmpty()) return;
    Kept& kept = entry(tile, note);
    // The view being painted is repainted when the tile changes (a picture
    // arrives, a transfer moves on); a picture drawn off-screen is not.
    if (auto* surface = dynamic_cast<QWidget*>(painter.device())) {
        // Drops destroyed views and an earlier record of this one. Prepending then keeps the
        // latest painter first, so the view cut off at the end is the one that painted longest
        // ago.
        kept.surfaces.removeIf([surface](const QPointer<QWidget>& w) { return !w || w == surface; });
        kept.surfaces.prepend(surface);
        if (kept.surfaces.size() > kSurfaces) kept.surfaces.removeLast();
    }
    if (tile == CardTile::video)
        static_cast<VideoTile*>(kept.tile)->paint(painter, rect);
    else
        static_cast<FileCard*>(kept.tile)->paint(painter, rect);
}

bool CardMediaTiles::isTappable(CardTile tile, const ContentBean& note, const QRect& rect, QPoint point) {
    if (tile == CardTile::video) {
        VideoTile* video = this->video(note);
        return video && video->pictureRect(rect).contains(point);
    }
    return tile == CardTile::file && file(note) && rect.contains(point);
}

bool CardMediaTiles::tap(CardTile tile, const ContentBean& note, const QRect& rect, QPoint point, QWidget* view) {
    // This check rejects other tile kinds and notes without a tile, so the lookups below do not
    // return null.
    if (!isTappable(tile, note, rect, point)) return false;
    if (tile == CardTile::video)
        video(note)->tap(view);
    else
        file(note)->openFileLocation();
    return true;
}
