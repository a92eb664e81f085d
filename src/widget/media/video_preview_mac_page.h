#pragma once

#include "beans/content_bean.h"

#include <QPointer>
#include <QWidget>

class MpvPlayer;
class MpvVideoWidget;
class SvgIcon;

// The player dialog of a video note: over the whole window on the dimmed
// barrier of a modal dialog, a close button at the top right and, centred
// below it, the video as wide as the window (16:9, the picture fitted
// inside on black) with its playback controls. The source is the first
// attachment's url when that is a web link, else its path; it starts once
// the dialog has been drawn. A source that cannot be played leaves the
// video area black and says "视频出错".
//
// While it is open it counts as an open detail view and "closeDialog"
// closes it. When it closes, the player is disposed, every "closeDialog"
// listener is removed and the detail-view flag is cleared, so a window
// close request afterwards closes the window.
class VideoPreviewMacPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseSize = 30;
    static inline const QString kPlaybackFailed = QStringLiteral("视频出错");

    explicit VideoPreviewMacPage(ContentBean note, QWidget* parent = nullptr);
    ~VideoPreviewMacPage() override;

    // Opens the dialog in the modal layer of `context`'s window; nullptr
    // when that window has none.
    static VideoPreviewMacPage* show(const ContentBean& note, QWidget* context);

    // What the dialog plays, as read from the note.
    static QString sourceOf(const ContentBean& note);

    MpvPlayer* player() const { return m_player; }
    MpvVideoWidget* video() const { return m_video; }
    SvgIcon* closeButton() const { return m_close; }
    void closeDialog();

Q_SIGNALS:
    void playbackStarted();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startPlayback();
    void layoutVideo();
    void end();

    ContentBean m_note;
    SvgIcon* m_close = nullptr;
    MpvPlayer* m_player = nullptr;
    MpvVideoWidget* m_video = nullptr;
    bool m_ended = false;
};
