#pragma once

#include "beans/media.h"

#include <QList>
#include <QWidget>
#include <functional>

// The pictures or videos of a note edited in place: one 60 x 60 tile per
// entry that is not removed, wrapped over the full width. A tile shows the
// entry's local file (a video's first frame) clipped to its box, or for an
// uploaded entry its thumbnail from the object store (MediaImage: a video
// note's frame, a click on a failed one loads it again), and a round dark
// remove badge near its top right. A tap on the tile previews
// the entry, a tap on the badge removes it. The callbacks get the entry's
// index in the whole list and its index among the shown tiles.
class EditContentStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTile = 60;
    static constexpr int kPicture = 50;
    static constexpr int kBadge = 16;
    static constexpr int kBadgeIcon = 14;
    static constexpr int kSpacing = 8;
    static constexpr int kCacheWidth = 200;  // uploaded thumbnails are fetched 200 px wide
    // The object store's frame of a video, for the entries of a video note.
    static inline const QString kVideoSnapshot = QStringLiteral("video/snapshot,t_1000,m_fast,ar_auto");

    using Tap = std::function<void(int listIndex, int shownIndex)>;
    EditContentStrip(Tap onPreview, Tap onRemove, QWidget* parent = nullptr);

    // Shows the entries whose action is not 2; hidden while there are none.
    // `videoNote`: the note was a video note when its edit began, so an
    // uploaded entry shows a frame of its video.
    void setEntries(const QList<Media>& entries, bool videoNote = false);
    int tileCount() const { return int(m_tiles.size()); }
    QWidget* tile(int shownIndex) const { return m_tiles.value(shownIndex); }

    // The local file an entry shows: a video's first frame, else its local
    // copy or local path; empty when none is here. The tile decodes it on a
    // worker (ComposerStrip::loadThumbnail).
    static QString pictureFile(const Media& media);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTiles();

    Tap m_onPreview;
    Tap m_onRemove;
    QList<QWidget*> m_tiles;
};
