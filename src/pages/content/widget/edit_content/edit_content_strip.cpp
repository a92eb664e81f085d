/*
 * Lays out the attachment tiles of a note being edited and reports taps on them. setEntries
 * rebuilds every tile from the list, skips removed entries, and gives each tile either a stored
 * thumbnail or a local picture, with the remove badge on top. Each tile's callbacks carry two
 * indices fixed at build time, so they hold only until the next setEntries. heightForWidth and
 * placeTiles share one wrapping formula, which keeps the height given to the layout in step with
 * where the tiles stand.
 */
#include "pages/content/widget/edit_content/edit_content_strip.h"

#include "pages/content/widget/content_bottom/composer_strip.h"
#include "utils/utils.h"
#include "widget/common/tap_widget.h"
#include "widget/image_widget.h"
#include "widget/media/media_image.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kBadgeTop = 5;
constexpr int kBadgeRight = 10;

class RemoveBadge : public TapWidget {
public:
    RemoveBadge(std::function<void()> onTap, QWidget* parent) : TapWidget(std::move(onTap), parent) {
        setObjectName(QStringLiteral("editStripRemove"));
        setFixedSize(EditContentStrip::kBadge, EditContentStrip::kBadge);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0xB3));
        p.drawEllipse(rect());
        const int icon = EditContentStrip::kBadgeIcon;
        const QPixmap cross = ImageWidget::svgPixmap(QStringLiteral("assets/svg/ic_close.svg"), QSize(icon, icon) * 2 / 3,
                                                     Qt::white, devicePixelRatioF());
        // The icon's 14 becomes 14 * 2 / 3 = 9 in whole numbers, so the cross starts at (16 - 9) /
        // 2.0 = 3.5 on both axes. The source rectangle is the whole pixmap in its own pixels, so a
        // denser pixmap is still scaled into the same box.
        const QRectF box((width() - icon * 2 / 3) / 2.0, (height() - icon * 2 / 3) / 2.0, icon * 2 / 3, icon * 2 / 3);
        p.drawPixmap(box, cross, QRectF(cross.rect()));
    }
};

class StripTile : public TapWidget {
public:
    StripTile(std::function<void()> onPreview, QWidget* parent) : TapWidget(std::move(onPreview), parent) {
        setObjectName(QStringLiteral("editStripTile"));
        setFixedSize(EditContentStrip::kTile, EditContentStrip::kTile);
    }
    // The entry's local picture, decoded on a worker.
    void showLocal(const QString& file) {
        ComposerStrip::loadThumbnail(file, EditContentStrip::kPicture, this, [this](const QPixmap& picture) {
            m_picture = picture;
            update();
        });
    }
    // An uploaded entry: its thumbnail from the object store, in the picture's box.
    void showUploaded(const Media& media, bool videoNote) {
        MediaImage::Options options;
        options.cacheWidth = EditContentStrip::kCacheWidth;
        options.width = options.height = EditContentStrip::kPicture;
        if (videoNote) options.ossProcess = EditContentStrip::kVideoSnapshot;
        auto* image = new MediaImage(media, options, this);
        image->move(0, kBadgeTop);
    }
    void addBadge(std::function<void()> onRemove) {
        auto* badge = new RemoveBadge(std::move(onRemove), this);
        // 60 - 10 - 16 puts the badge at x 34, so its right edge meets the picture's at 50, and
        // both start at y 5.
        badge->move(width() - kBadgeRight - badge->width(), kBadgeTop);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ComposerStrip::paintThumbnail(p, QRectF(0, kBadgeTop, EditContentStrip::kPicture, EditContentStrip::kPicture),
                                      m_picture);
    }

private:
    // Null until showLocal's worker answers, and for good on an uploaded entry, where the
    // MediaImage child covers the picture's box.
    QPixmap m_picture;
};

// Web addresses, folders and missing or unreadable files all give false, so a path that passes can
// be opened at this moment.
bool isLocalFile(const QString& path) {
    if (path.isEmpty() || Utils::isWebAddress(path)) return false;
    const QFileInfo file(path);
    return file.isFile() && file.isReadable();
}

}  // namespace

EditContentStrip::EditContentStrip(Tap onPreview, Tap onRemove, QWidget* parent)
    : QWidget(parent), m_onPreview(std::move(onPreview)), m_onRemove(std::move(onRemove)) {
    setObjectName(QStringLiteral("EditContentStrip"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Hidden explicitly, so showing the parent does not show an empty strip; setEntries makes it
    // visible once there is a tile.
    hide();
}

QString EditContentStrip::pictureFile(const Media& media) {
    // A video's first frame may be the application's own fallback picture.
    if (!media.locationThumbPath.isEmpty()) return media.locationThumbPath;
    // The first path that exists on disk wins. The url counts only when it holds a disk path, as
    // isLocalFile turns web addresses down.
    for (const QString& path : {media.locationPath, media.path, media.url})
        if (isLocalFile(path)) return path;
    return {};
}

void EditContentStrip::setEntries(const QList<Media>& entries, bool videoNote) {
    for (QWidget* tile : std::as_const(m_tiles)) {
        // A callback may call setEntries from inside a tile's own tap. Deleting the tile later
        // lets that handler return first, and hiding it now keeps the old one from showing
        // meanwhile.
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    for (int i = 0; i < entries.size(); ++i) {
        const Media& entry = entries.at(i);
        if (entry.action.value_or(0) == 2) continue;
        // With entries A, B (action 2) and C, the tile of C gets i 2 and shown 1: the first finds
        // it in the caller's list, the second among the tiles.
        const int shown = int(m_tiles.size());
        // Uploaded: an address on the object store (EditContentController::isUploaded).
        const bool uploaded = Utils::isWebAddress(entry.url);
        auto* tile = new StripTile(
            [this, i, shown] {
                if (m_onPreview) m_onPreview(i, shown);
            },
            this);
        if (uploaded) {
            tile->showUploaded(entry, videoNote);
        } else if (const QString file = pictureFile(entry); !file.isEmpty()) {
            tile->showLocal(file);
        }
        // Added after the picture because a later child stands above an earlier one; the other way
        // round, MediaImage would cover the badge and take its clicks.
        tile->addBadge([this, i, shown] {
            if (m_onRemove) m_onRemove(i, shown);
        });
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        tile->show();
        m_tiles.append(tile);
    }
    setVisible(!m_tiles.isEmpty());
    placeTiles();
    updateGeometry();
}

// The last tile of a row needs no spacing after it, hence the added kSpacing: 332 pixels give 340
// / 68 = 5 per row. Six tiles then take 2 rows, 2 * 60 + 8 = 128. Without the early return, no
// tiles would give -8.
int EditContentStrip::heightForWidth(int width) const {
    if (m_tiles.isEmpty()) return 0;
    const int perRow = qMax(1, (width + kSpacing) / (kTile + kSpacing));
    const int rows = int((m_tiles.size() + perRow - 1) / perRow);
    return rows * kTile + (rows - 1) * kSpacing;
}

QSize EditContentStrip::sizeHint() const {
    // Before the first layout the width can be 0; the hint is then wide enough for all the tiles
    // in one row.
    const int w = width() > 0 ? width() : int(m_tiles.size()) * (kTile + kSpacing);
    return {w, heightForWidth(w)};
}

QSize EditContentStrip::minimumSizeHint() const { return {kTile, heightForWidth(kTile)}; }

void EditContentStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

// Must wrap as heightForWidth does, or tiles fall outside the strip. At 5 per row, tile 6 goes to
// column 1, row 1, which is (68, 68).
void EditContentStrip::placeTiles() {
    const int perRow = qMax(1, (width() + kSpacing) / (kTile + kSpacing));
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->move((i % perRow) * (kTile + kSpacing), (i / perRow) * (kTile + kSpacing));
}
