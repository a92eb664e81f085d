#pragma once

#include "beans/content_bean.h"
#include "utils/event_bus.h"
#include "widget/common/area_click.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

// The video tile of a note: the video's first picture (a local thumbnail or
// the object store's frame grab), a play symbol over it and, while the
// video is uploaded, a progress ring. Only the note's first attachment
// counts. A click on the picture opens the player dialog, unless the frame
// grab failed ("视频出错").
//
// VideoTile holds the state and draws it; the note cards of the list paint
// one per note, and VideoContainerWidget is the same tile as a view.
class VideoTile : public QObject {
    Q_OBJECT
public:
    static constexpr int kHeight = 100;
    static constexpr int kCacheWidth = 200;  // pixels asked of the object store
    static constexpr int kPlaySize = 40;
    static constexpr int kRingSize = 30;
    // The object store's frame grab at 1000 ms.
    static constexpr const char* kSnapshot = "video/snapshot,t_1000,m_fast,ar_auto";
    static constexpr const char* kFailPicture = "assets/ic_videoFail.png";

    enum class Picture { none, loading, shown, failed };

    explicit VideoTile(const ContentBean& note, QObject* parent = nullptr);

    // Reads the note again when it is another note or its attachment changed.
    void setNote(const ContentBean& note);
    const ContentBean& note() const { return m_note; }

    bool isHidden() const { return m_note.attachment.isEmpty(); }
    bool isPlayable() const { return m_playable; }
    Picture pictureState() const { return m_state; }
    double uploadProgress() const { return m_progress; }
    // The ring shows while the progress is strictly between 0 and 1.
    bool isRingShown() const { return m_progress > 0 && m_progress < 1; }

    // The tile: the card's width, 100 px high; nothing without an attachment.
    static QSize size(const ContentBean& note, int width);
    // Where the picture stands in a tile at `tile`: at its left, its aspect
    // kept within the tile's height; empty while there is no picture.
    QRect pictureRect(const QRect& tile) const;
    void paint(QPainter& painter, const QRect& tile) const;

    // The click on the picture: the player for a playable video (usage
    // event imagePreview), else the warning "视频出错".
    void tap(QWidget* context);

    // The note's upload progress, as announced on the bus.
    static QString progressEvent(const ContentBean& note);
    // Listens for the note's upload progress again (after the bus dropped
    // its listeners); the tile calls it when it is made.
    void listen();

Q_SIGNALS:
    void changed();

private:
    void read();
    void loadLocal(const QString& path);
    void loadSnapshot(const Media& media);
    void showPicture(const QPixmap& picture);
    void showFailure(bool playable);

    ContentBean m_note;
    QString m_listening;  // the bus name listened on
    QPixmap m_picture;
    Picture m_state = Picture::none;
    bool m_playable = true;
    double m_progress = 0;
    quint64 m_load = 0;  // a late answer of an older load is dropped
};

// The tile as a view (the note-info view, the in-place editor).
class VideoContainerWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoContainerWidget(const ContentBean& note, QWidget* parent = nullptr);

    void setNote(const ContentBean& note);
    VideoTile* tile() const { return m_tile; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();

    VideoTile* m_tile;
    AreaClick m_click;
};
