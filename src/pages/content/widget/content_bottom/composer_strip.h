#pragma once

#include "utils/async.h"

#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QPainter;

// The row of pictures (or a chosen video's thumbnail) waiting to be sent
// with the composed note: a 40 x 40 thumbnail per path with a remove button
// at its top right. A path that is not a readable file is drawn as the
// application's picture of that name (the video fallback is one); a link
// shows nothing.
class ComposerStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    static constexpr int kThumb = 40;

    explicit ComposerStrip(std::function<void(int index)> onRemove, QWidget* parent = nullptr);

    // Shows these paths; hidden while there are none.
    void setPaths(const QStringList& paths);
    QStringList paths() const { return m_paths; }
    // The thumbnail a path shows, `size` square, decoded to that size on a
    // worker and handed to `done` on the event loop (dropped when `context`
    // is gone); a link, or a file that cannot be read, gives a null picture.
    static void loadThumbnail(const QString& path, int size, QObject* context, Completion<QPixmap> done);
    // Paints a thumbnail as the strips show it: a rounded box on a light
    // ground, the picture (when there is one yet) clipped to it.
    static void paintThumbnail(QPainter& p, const QRectF& box, const QPixmap& picture);

private:
    QWidget* entry(const QString& path, int index);

    std::function<void(int)> m_onRemove;
    QStringList m_paths;
    QHBoxLayout* m_row;
};
