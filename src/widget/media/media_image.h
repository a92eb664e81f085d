#pragma once

#include "beans/media.h"

#include <QWidget>
#include <functional>
#include <optional>

// The thumbnail of one attachment as a view of its own (the video tile and
// the in-place editor use it; the note list paints the same drawing through
// MediaThumb). A file at the media's path is read from disk; otherwise the
// object store's copy `cacheWidth` pixels wide (or `ossProcess`) is fetched
// through a signed link. The picture covers the view; a media without a
// path or an id shows nothing at zero size. A picture that cannot be loaded
// shows the failure picture, and a click on it loads it again.
class MediaImage : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int cacheWidth = 200;
        std::optional<double> height;
        std::optional<double> width;
        QString ossProcess;  // empty: "image/resize,w_<cacheWidth>"
        // Told true when the picture has loaded and false when loading failed.
        std::function<void(bool)> loadCallback;
        bool isVideo = false;  // chooses the failure picture
    };

    MediaImage(const Media& media, Options options, QWidget* parent = nullptr);

    const Media& media() const { return m_media; }
    QSize sizeHint() const override;
    // The picture has arrived (a loaded thumbnail is drawn at once).
    bool isLoaded() const;
    bool isFailed() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onFinished(const QString& key, bool ok);

    Media m_media;
    Options m_options;
    QString m_key;
};
