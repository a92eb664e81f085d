#pragma once

#include "beans/content_bean.h"
#include "utils/async.h"

#include <QJsonArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

// The picture grid of a note: square 100 px thumbnails, 8 px apart across
// and down, in the note's attachment order, wrapping at the width the card
// gives it; the number of pictures never changes the tile size. The note
// list paints it (no widget per card) and hit-tests it through the card's
// tile service. A click on a thumbnail opens the image-preview window on
// the gallery of all the user's picture notes.
class BuildContentImage {
public:
    static constexpr int kThumbPx = 100;
    static constexpr int kGap = 8;
    static constexpr int kCacheWidth = 200;  // thumbnails are fetched 200 px wide
    static constexpr qreal kCorner = 4;

    // The attachment indexes the grid shows, in order: the note's pictures.
    static QList<int> tiles(const ContentBean& note);
    // The grid's size in `width` pixels; empty without pictures.
    static QSize size(const ContentBean& note, int width);
    // The rectangle of the nth tile in a grid placed at `grid`.
    static QRect tileRect(const QRect& grid, int n);
    static void paint(QPainter& painter, const ContentBean& note, const QRect& grid);
    // The attachment index of the picture under `point`, or -1 (also between tiles).
    static int imageAt(const ContentBean& note, const QRect& grid, QPoint point);

    // A primary click on the picture at attachment index `index`. A picture
    // that failed to load loads again. Otherwise the usage event imagePreview
    // is reported and, unless the same tile was clicked within the last
    // second, the preview opens; `done` runs once it was asked to open.
    static void onTileClick(const ContentBean& note, int index, int status, Completion<> done = {});
    // Opens the preview for that picture: its signed link sizes the window,
    // and the gallery of notes with `status` starts at it (at the position
    // of the note's previous opening when the gallery lacks it).
    static void imageShowWindow(const ContentBean& note, int index, int status, Completion<> done = {});
    // What opens the window with the clicked picture's link, the gallery and
    // its index; by default WindowManagerHelper::imageShowWindow. An empty
    // function restores it (tests install a recorder).
    using Opener = std::function<void(const QString& link, const QJsonArray& gallery, int index, Completion<> done)>;
    static void setOpener(Opener opener);
    // Forgets the positions of earlier openings (tests).
    static void resetForTest();
};
