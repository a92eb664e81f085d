#pragma once

#include "beans/content_bean.h"
#include "pages/content/widget/card/card_services.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class FileCard;
class QWidget;
class VideoTile;

// The video and file tiles of the painted note cards. The list has no
// widget per card, so this keeps one VideoTile or FileCard per note for
// the notes painted lately (their thumbnails, progress and downloads), and
// when one changes it repaints the views that painted it. File cards of the
// list report their downloads to the notes page (fileDownloadProgress).
class CardMediaTiles : public QObject {
    Q_OBJECT
public:
    // Tiles kept per kind; the least recently painted goes first, never a
    // file card whose download runs.
    static constexpr int kKept = 64;

    static CardMediaTiles& instance();

    static QSize size(CardTile tile, const ContentBean& note, int width);
    void paint(QPainter& painter, CardTile tile, const ContentBean& note, const QRect& rect);
    bool isTappable(CardTile tile, const ContentBean& note, const QRect& rect, QPoint point);
    bool tap(CardTile tile, const ContentBean& note, const QRect& rect, QPoint point, QWidget* view);

    // The tile of a note, made when missing; nullptr for a note without one.
    VideoTile* video(const ContentBean& note);
    FileCard* file(const ContentBean& note);
    int keptCount() const { return int(m_kept.size()); }

private:
    struct Kept {
        QObject* tile = nullptr;
        QList<QPointer<QWidget>> surfaces;
        quint64 used = 0;
    };
    static QString keyOf(CardTile tile, const ContentBean& note);
    Kept& entry(CardTile tile, const ContentBean& note);
    void trim();
    void repaint(const QString& key);

    QHash<QString, Kept> m_kept;
    quint64 m_clock = 0;
};
