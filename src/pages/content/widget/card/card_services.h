#pragma once

#include "beans/content_bean.h"

#include <QList>
#include <QRect>
#include <QSize>

class QPainter;
class QWidget;

// The narrow seams a note card needs from the services of other parts of
// the program (the media tiles, the extraction strip, the follow-up
// records and the attachment upload). Until those land, the card draws a
// plain placeholder of each tile's size and re-uploads nothing.

// The tiles a card body can hold below (or instead of) its text.
enum class CardTile {
    imageGrid,      // the note's images, 100 x 100 thumbnails
    video,          // the video tile
    file,           // the file tile
    voice,          // the voice tile with its transcript
    extraction,     // the running, failed or cancelled link extraction
    appendRecords,  // the follow-up records under the body
};

// Sizes and draws the tiles of a card that the list paints. A tile is
// hit-tested by its rectangle; what a tap on it does is the tile's own
// business, once it exists.
class CardTileService {
public:
    virtual ~CardTileService() = default;
    // The tile's size in a body `width` pixels wide; an empty size shows nothing.
    virtual QSize size(CardTile tile, const ContentBean& note, int width) const = 0;
    virtual void paint(QPainter& painter, CardTile tile, const ContentBean& note, const QRect& rect) const = 0;
    // The attachment index of the image of the grid `rect` under `point`, or -1.
    virtual int imageAt(const ContentBean& note, const QRect& rect, QPoint point) const = 0;
    // Whether the tile at `rect` takes a click at `point` (the hand pointer shows).
    virtual bool isTappable(CardTile, const ContentBean&, const QRect&, QPoint) const { return false; }
    // A click there; true when the tile took it. What it opens belongs to `view`.
    virtual bool tap(CardTile, const ContentBean&, const QRect&, QPoint, QWidget*) const { return false; }
};

// The card's tiles: the picture grid (BuildContentImage), the video and file
// tiles (CardMediaTiles), the extraction strip (ExtractContent) and the
// follow-up records (AppendRecordTiles) and the voice card (VoiceCards) are
// the real ones. Those tiles are built on the card's parts, so it is
// defined above them, beside the note list (content_list/card_services.cpp).
class PlaceholderTileService : public CardTileService {
public:
    static constexpr int kThumbPx = 100;       // image grid thumbnails
    static constexpr int kThumbGap = 8;
    static constexpr int kGridTop = 10;        // between the text and the grid
    static constexpr int kExtractionHeight = 36;

    QSize size(CardTile tile, const ContentBean& note, int width) const override;
    void paint(QPainter& painter, CardTile tile, const ContentBean& note, const QRect& rect) const override;
    int imageAt(const ContentBean& note, const QRect& rect, QPoint point) const override;
    // The video and file tiles are the real ones (CardMediaTiles).
    bool isTappable(CardTile tile, const ContentBean& note, const QRect& rect, QPoint point) const override;
    bool tap(CardTile tile, const ContentBean& note, const QRect& rect, QPoint point, QWidget* view) const override;

    // The images a note's grid shows.
    static int imageCount(const ContentBean& note);
    static const PlaceholderTileService& instance();
};

// Sends a note's attachments again after a failed upload. The notes list
// registers the composer's (ComposerFileReUploader); absent, the tap does nothing.
class FileReUploader {
public:
    virtual ~FileReUploader() = default;
    virtual void fileReUpload(const QList<Media>& attachments, const ContentBean& note) = 0;
};
