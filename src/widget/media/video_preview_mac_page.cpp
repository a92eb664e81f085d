#include "widget/media/video_preview_mac_page.h"

#include "config/global.h"
#include "platform/mpv_player.h"
#include "platform/ui/mpv_video_widget.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"
#include "widget/common/show_base_page.h"
#include "widget/image_widget.h"
#include "widget/overlay_host.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {
const QString kCloseIcon = QStringLiteral("assets/ic_picPre_close.svg");
const QString kCloseIconHover = QStringLiteral("assets/ic_picPre_close_hover.svg");
constexpr int kCloseMargin = 16;

// The modal layer of the dialog: the dimmed barrier, dismissed by a press
// that no control of the dialog takes (outside the video and its bar).
class VideoPreviewRoute : public OverlayRoute {
public:
    VideoPreviewRoute(OverlayHost* host, VideoPreviewMacPage* page)
        : OverlayRoute(host, kDialogBarrier, true), m_page(page) {
        setObjectName(QStringLiteral("videoPreviewRoute"));
        setTapThroughContent(true);
        page->setParent(this);
        connect(this, &OverlayRoute::closed, page, [page] { page->closeDialog(); });
    }

protected:
    void layoutContent() override {
        if (m_page) m_page->setGeometry(rect());
    }

private:
    QPointer<VideoPreviewMacPage> m_page;
};
}  // namespace

VideoPreviewMacPage::VideoPreviewMacPage(ContentBean note, QWidget* parent) : QWidget(parent), m_note(std::move(note)) {
    setObjectName(QStringLiteral("videoPreviewPage"));
    m_close = ImageWidget::showSvg(kCloseIcon, QColor(), kCloseSize, kCloseSize, [this] { closeDialog(); }, this);
    m_close->setObjectName(QStringLiteral("videoPreviewClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setAttribute(Qt::WA_Hover);
    m_close->installEventFilter(this);

    DetailViewTracker::opened();
    eventBus().on(QStringLiteral("closeDialog"), this, [this](const QVariant&) { closeDialog(); });
    // The player is made, and the source opened, after the first frame.
    QPointer<VideoPreviewMacPage> self(this);
    QMetaObject::invokeMethod(
        this, [self] {
            if (self) self->startPlayback();
        },
        Qt::QueuedConnection);
}

VideoPreviewMacPage::~VideoPreviewMacPage() { end(); }

VideoPreviewMacPage* VideoPreviewMacPage::show(const ContentBean& note, QWidget* context) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) return nullptr;
    auto* page = new VideoPreviewMacPage(note);
    auto* route = new VideoPreviewRoute(host, page);
    route->open();
    return page;
}

QString VideoPreviewMacPage::sourceOf(const ContentBean& note) {
    if (note.attachment.isEmpty()) return QString();
    const Media& media = note.attachment.first();
    return media.url.contains(QLatin1String("http")) ? media.url : media.path;
}

void VideoPreviewMacPage::startPlayback() {
    if (m_ended || m_player) return;
    m_player = new MpvPlayer(this);
    m_video = new MpvVideoWidget(m_player, this);
    layoutVideo();
    m_video->show();
    connect(m_video, &MpvVideoWidget::fullScreenChanged, this, [this](bool on) {
        if (!on) layoutVideo();
    });
    // A refused or broken source leaves the area black: the user is told, as
    // the tile tells of a video it cannot show.
    connect(m_player, &MpvPlayer::failed, this, [this](const QString& why) {
        LogUtils::e(QStringLiteral("视频播放失败 =======> ") + why);
        ToastUtil::showWaringToast(this, kPlaybackFailed);
    });
    const QString source = sourceOf(m_note);
    if (!m_player->open(source)) {
        LogUtils::e(QStringLiteral("视频播放失败 =======> ") + source.left(200));
        ToastUtil::showWaringToast(this, kPlaybackFailed);
    }
    Q_EMIT playbackStarted();
}

void VideoPreviewMacPage::resizeEvent(QResizeEvent*) {
    m_close->move(width() - kCloseSize - kCloseMargin, kCloseMargin);
    m_close->raise();
    layoutVideo();
}

// As wide as the window, 9/16 of that high (less when the window is
// shorter), centred in the room under the close button.
void VideoPreviewMacPage::layoutVideo() {
    if (!m_video || m_video->isFullScreen()) return;
    const int top = kCloseMargin + kCloseSize;
    const int room = qMax(0, height() - top);
    const int videoHeight = qMin(room, width() * 9 / 16);
    m_video->setGeometry(0, top + (room - videoHeight) / 2, width(), videoHeight);
}

bool VideoPreviewMacPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_close) {
        if (event->type() == QEvent::HoverEnter) m_close->setAsset(kCloseIconHover);
        if (event->type() == QEvent::HoverLeave) m_close->setAsset(kCloseIcon);
    }
    return QWidget::eventFilter(watched, event);
}

void VideoPreviewMacPage::closeDialog() {
    end();
    if (OverlayRoute* route = OverlayRoute::of(this); route && !route->isPopped()) route->pop();
}

void VideoPreviewMacPage::end() {
    if (m_ended) return;
    m_ended = true;
    if (m_video) {
        m_video->setFullScreen(false);
        delete m_video;
        m_video = nullptr;
    }
    delete m_player;  // mpv stops and its threads end here
    m_player = nullptr;
    // Every listener, the note-info view's too: a close request from now on
    // closes the main window.
    eventBus().off(QStringLiteral("closeDialog"));
    DetailViewTracker::closed();
    isDetailViewOpen = false;
}
