/*
 * Makes a JPEG of a video's first frame with a short-lived MpvPlayer. writeFirstFrame checks its
 * input and posts the start of a FirstFrameJob, which opens the video and waits for whichever
 * comes first: a drawn frame, a failure, the end or the timeout. Each of these leads to finish,
 * which answers the caller and schedules the job's deletion together with its player.
 */
#include "platform/mpv_video_thumbnailer.h"

#include "platform/media_source.h"
#include "platform/mpv_player.h"
#include "utils/clock.h"
#include "utils/log_utils.h"
#include "utils/service_registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

namespace {
// One thumbnail being made: owns its player and answers once.
class FirstFrameJob : public QObject {
public:
    // The application is the parent, so a job still running at shutdown is deleted with it; the
    // context is merely watched.
    FirstFrameJob(const QString& jpegPath, QObject* context, Completion<bool> done)
        : QObject(QCoreApplication::instance()), m_jpegPath(jpegPath), m_context(context), m_done(std::move(done)) {}

    void start(const QString& videoPath) {
        MpvPlayer::Options options;
        options.audio = false;
        options.startPaused = true;
        m_player = new MpvPlayer(options, this);
        connect(m_player, &MpvPlayer::frameReady, this, [this] { finish(writeFrame()); });
        connect(m_player, &MpvPlayer::failed, this, [this] { finish(false); });
        // An end that comes before any picture, as with a file that has sound alone, counts as a
        // failure.
        connect(m_player, &MpvPlayer::ended, this, [this] { finish(false); });
        AppTimer::singleShot(MpvVideoThumbnailer::kGiveUpMs, this, [this, videoPath] {
            LogUtils::e(QStringLiteral("video thumbnail =======> no frame in time: ") + videoPath);
            finish(false);
        });
        // A source refused by open emits no failed signal, so the answer has to be given here.
        if (!m_player->open(videoPath)) finish(false);
    }

private:
    bool writeFrame() {
        const QImage& frame = m_player->frame();
        if (frame.isNull()) return false;
        if (frame.save(m_jpegPath, "JPG", MpvVideoThumbnailer::kJpegQuality)) return true;
        LogUtils::e(QStringLiteral("video thumbnail =======> cannot write ") + m_jpegPath);
        // A failed save can leave part of a file, which could later be mistaken for a finished
        // thumbnail.
        QFile::remove(m_jpegPath);
        return false;
    }

    void finish(bool ok) {
        // The first outcome wins: a timeout or second signal that arrives before the deletion
        // finds the flag set and does nothing.
        if (m_answered) return;
        m_answered = true;
        // The player goes with the job, after mpv's signal has returned.
        deleteLater();
        // If the context was destroyed in the meantime, the callback is dropped without being
        // called.
        if (m_context && m_done) m_done(ok);
    }

    QString m_jpegPath;
    QPointer<QObject> m_context;
    Completion<bool> m_done;
    MpvPlayer* m_player = nullptr;
    bool m_answered = false;
};
}  // namespace

void MpvVideoThumbnailer::writeFirstFrame(const QString& videoPath, const QString& jpegPath, QObject* context,
                                          Completion<bool> done) {
    if (MediaSource::check(videoPath).kind != MediaSource::Kind::localFile || jpegPath.isEmpty()) {
        // Even a refusal is posted, so done does not run inside the caller's own call.
        postToLoop(context, [done = std::move(done)] { done(false); });
        return;
    }
    auto* job = new FirstFrameJob(jpegPath, context, std::move(done));
    // Started on a later turn: the caller always hears back asynchronously.
    QPointer<FirstFrameJob> guard(job);
    postToLoop(job, [guard, videoPath] {
        if (guard) guard->start(videoPath);
    });
}

void MpvVideoThumbnailer::install() { ServiceRegistry::put<VideoThumbnailer>(std::make_unique<MpvVideoThumbnailer>()); }
