/*
 * Drives one libmpv core through the function table that MpvLibrary loads. Requests such as open,
 * seek and setPaused go down as commands and property writes, while state comes back as events:
 * mpv's threads post a queued call, drainEvents empties the event queue on the UI thread, and the
 * handlers update the cached members and emit signals. Pictures take a second path of the same
 * shape, from onRenderUpdate to drawFrame, which renders into m_frame. When create fails, m_mpv
 * stays null, and the methods that talk to mpv test it first.
 */
#include "platform/mpv_player.h"

#include "platform/media_source.h"
#include "utils/log_utils.h"

#include "platform/mpv_library.h"

#include <QMetaObject>
#include <clocale>
#include <cmath>

namespace {
// Called only where a player exists, so the library is loaded.
const MpvApi& mpv() { return *MpvLibrary::api(); }

// Observed properties, by reply id.
enum PropertyId : uint64_t { kTimePos = 1, kDuration, kPause, kVolume, kMute, kEofReached };

// Frames larger than this are drawn at this size at most: the software
// renderer does everything on the CPU.
constexpr int kMaxFrameSide = 3840;

// What every player is made with. The source has been checked already;
// these keep mpv itself from reaching further than the source: no user or
// system configuration, no scripts (the built-in ones either), no external
// link resolver, no following of the references inside a file (a local
// playlist or EDL naming web addresses), and network access only over the
// protocols a web link needs. A web link never reaches local files.
const char* const kLocalProtocols = "protocol_whitelist=[file,http,https,tcp,tls,crypto]";
const char* const kWebProtocols = "protocol_whitelist=[http,https,tcp,tls,crypto]";

// A rejected option is logged and creation goes on, so a libmpv build that does not know one of
// the names still gives a player. It runs before initialize from create and after it from open,
// through setProtocols.
void setOption(mpv_handle* handle, const char* name, const char* value) {
    const int result = mpv().set_option_string(handle, name, value);
    if (result < 0)
        LogUtils::e(QStringLiteral("mpv option %1 =======> %2")
                        .arg(QString::fromLatin1(name), QString::fromUtf8(mpv().error_string(result))));
}
}  // namespace

// The setting is process-wide: from here on the C library reads and prints numbers with a decimal
// point for the rest of the program as well.
void MpvPlayer::prepareLocale() { std::setlocale(LC_NUMERIC, "C"); }

MpvPlayer::MpvPlayer(QObject* parent) : MpvPlayer(Options{}, parent) {}

// m_paused takes the starting state before mpv reports it. The first "pause" report then matches
// the member, and handlePropertyChange emits no pausedChanged for it.
MpvPlayer::MpvPlayer(Options options, QObject* parent) : QObject(parent), m_options(options) {
    m_paused = options.startPaused;
    create();
}

// The steps are ordered: options before initialize, since several are read at start-up, then the
// observers, then the renderer, and the wakeup callback last. Each early return leaves m_mpv null,
// which is what isValid tests.
void MpvPlayer::create() {
    prepareLocale();
    // This test has to come before any use of mpv(), which dereferences the pointer unchecked.
    if (!MpvLibrary::api()) {
        LogUtils::e(QStringLiteral("mpv =======> the player could not be created"));
        return;
    }
    m_mpv = mpv().create();
    if (!m_mpv) {
        LogUtils::e(QStringLiteral("mpv =======> the player could not be created"));
        return;
    }
    setOption(m_mpv, "config", "no");
    setOption(m_mpv, "load-scripts", "no");
    setOption(m_mpv, "ytdl", "no");
    setOption(m_mpv, "osc", "no");
    setOption(m_mpv, "load-unsafe-playlists", "no");
    setOption(m_mpv, "access-references", "no");
    setOption(m_mpv, "load-stats-overlay", "no");
    setOption(m_mpv, "load-osd-console", "no");
    setOption(m_mpv, "load-auto-profiles", "no");
    // Starts with the list for local files; open sets the list again for each source it accepts.
    setProtocols(false);
    setOption(m_mpv, "input-default-bindings", "no");
    setOption(m_mpv, "input-vo-keyboard", "no");
    setOption(m_mpv, "terminal", "no");
    // Keeps the core running with nothing loaded, both before the first open and after stop.
    setOption(m_mpv, "idle", "yes");
    // Decides how the end is reported: with "yes" the file stays loaded and "eof-reached" turns
    // true, with "no" an end-file event arrives. Both handlers set m_ended and emit ended.
    setOption(m_mpv, "keep-open", m_options.keepOpen ? "yes" : "no");
    setOption(m_mpv, "pause", m_options.startPaused ? "yes" : "no");
    // With "libmpv" frames are handed to the render context made below; any ordinary video output
    // would open a window of its own.
    setOption(m_mpv, "vo", m_options.video ? "libmpv" : "null");
    if (!m_options.video) setOption(m_mpv, "vid", "no");
    if (!m_options.audio) setOption(m_mpv, "aid", "no");
    // A handle that failed to initialize still has to be destroyed, and the null keeps the
    // destructor from doing it a second time.
    if (mpv().initialize(m_mpv) < 0) {
        LogUtils::e(QStringLiteral("mpv =======> the player could not be started"));
        mpv().terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    // Messages of level warn and above arrive as events, and drainEvents writes them to the log.
    mpv().request_log_messages(m_mpv, "warn");
    // The format asked for here fixes the type behind the event's data pointer.
    // handlePropertyChange tells the properties apart by name, so a new one needs a branch there
    // too.
    mpv().observe_property(m_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv().observe_property(m_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv().observe_property(m_mpv, kPause, "pause", MPV_FORMAT_FLAG);
    mpv().observe_property(m_mpv, kVolume, "volume", MPV_FORMAT_DOUBLE);
    mpv().observe_property(m_mpv, kMute, "mute", MPV_FORMAT_FLAG);
    mpv().observe_property(m_mpv, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    if (m_options.video) {
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        // Without a renderer the player stays valid and sound still plays, but drawFrame returns
        // at once and frameReady is not emitted.
        if (mpv().render_context_create(&m_render, m_mpv, params) < 0) {
            LogUtils::e(QStringLiteral("mpv =======> no software renderer; video stays black"));
            m_render = nullptr;
        } else {
            mpv().render_context_set_update_callback(m_render, &MpvPlayer::onRenderUpdate, this);
        }
    }
    mpv().set_wakeup_callback(m_mpv, &MpvPlayer::onWakeup, this);
}

MpvPlayer::~MpvPlayer() {
    if (!m_mpv) return;
    // mpv calls its callbacks under its own locks: once they are unset, no
    // thread of mpv reaches this object again. Calls already posted die
    // with the object.
    mpv().set_wakeup_callback(m_mpv, nullptr, nullptr);
    if (m_render) {
        mpv().render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv().render_context_free(m_render);  // before the core, as mpv requires
    }
    // Waits until the core has shut down, so destroying a player can hold up the UI thread for a
    // moment.
    mpv().terminate_destroy(m_mpv);
}

// --- From mpv's threads: post to the UI thread, nothing else -------------

void MpvPlayer::onWakeup(void* self) {
    auto* player = static_cast<MpvPlayer*>(self);
    // Several wakeups collapse into one posted call: if three arrive before the UI thread gets its
    // turn, the first posts and the other two find the flag set. drainEvents reads the whole
    // queue, so nothing is missed.
    if (player->m_wakeupPosted.exchange(true)) return;
    QMetaObject::invokeMethod(player, [player] { player->drainEvents(); }, Qt::QueuedConnection);
}

void MpvPlayer::onRenderUpdate(void* self) {
    auto* player = static_cast<MpvPlayer*>(self);
    // Works like onWakeup with a flag of its own, so a slow UI thread gets one pending draw
    // instead of a backlog.
    if (player->m_renderPosted.exchange(true)) return;
    QMetaObject::invokeMethod(player, [player] { player->drawFrame(); }, Qt::QueuedConnection);
}

// --- On the UI thread -------------------------------------------------------

void MpvPlayer::setProtocols(bool webLink) {
    const char* list = webLink ? kWebProtocols : kLocalProtocols;
    // Both layers need the list: the stream layer opens the source itself, while the demuxer opens
    // further addresses on its own, such as the segments of an HLS stream.
    setOption(m_mpv, "stream-lavf-o", list);
    setOption(m_mpv, "demuxer-lavf-o", list);
}

// True means that mpv accepted the command, not that the file can be played: loading goes on
// afterwards and ends in fileLoaded or failed. A source refused here emits no signal.
bool MpvPlayer::open(const QString& source) {
    const MediaSource::Checked checked = MediaSource::check(source);
    if (checked.kind == MediaSource::Kind::refused) {
        LogUtils::e(QStringLiteral("mpv =======> refused source ") + source.left(200));
        return false;
    }
    if (!m_mpv) return false;
    // Has to precede loadfile, because the previous source may have been of the other kind.
    setProtocols(checked.kind == MediaSource::Kind::link);
    m_source = checked.source;
    // Cleared so that the end of the new source is reported again.
    m_ended = false;
    const QByteArray path = checked.source.toUtf8();
    // Passing the arguments as a null-terminated array means a path with spaces or quotes needs no
    // escaping. The bytes stay in path until the call returns.
    const char* command[] = {"loadfile", path.constData(), "replace", nullptr};
    const int result = mpv().command(m_mpv, command);
    if (result < 0) {
        LogUtils::e(QStringLiteral("mpv loadfile =======> ") + QString::fromUtf8(mpv().error_string(result)));
        return false;
    }
    return true;
}

// source() is empty at once, while mpv stops later. The end-file event that follows has neither
// the error nor the end-of-file reason, so handleEndFile emits nothing for it.
void MpvPlayer::stop() {
    if (!m_mpv) return;
    const char* command[] = {"stop", nullptr};
    mpv().command_async(m_mpv, 0, command);
    m_source.clear();
}

// mpv takes flags as int, and it copies the value, so the local may go out of scope. The cached
// member is not touched here; it follows when mpv reports the change, so isPaused and isMuted lag
// behind the request.
void MpvPlayer::setFlagProperty(const char* name, bool on) {
    if (!m_mpv) return;
    int flag = on ? 1 : 0;
    mpv().set_property_async(m_mpv, 0, name, MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setPaused(bool paused) {
    // Play after the end starts again from the beginning, as players do.
    if (!paused && m_ended) seek(0);
    setFlagProperty("pause", paused);
}

void MpvPlayer::setMuted(bool muted) { setFlagProperty("mute", muted); }

void MpvPlayer::seek(double seconds) {
    // NaN and infinity are dropped and negative positions become the start: -2.5 is sent as
    // "0.000", 12.3456 as "12.346". QByteArray::number writes a decimal point whatever the user's
    // locale.
    if (!m_mpv || !std::isfinite(seconds)) return;
    const QByteArray to = QByteArray::number(qMax(0.0, seconds), 'f', 3);
    const char* command[] = {"seek", to.constData(), "absolute", nullptr};
    mpv().command_async(m_mpv, 0, command);
}

void MpvPlayer::setVolume(int volume) {
    if (!m_mpv) return;
    // Values outside the range are clamped, so 150 is sent as 100. volume() changes once mpv
    // reports the new value.
    double value = qBound(0, volume, 100);
    mpv().set_property_async(m_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

QSize MpvPlayer::videoSize() const {
    if (!m_mpv) return {};
    int64_t width = 0, height = 0;
    // The display size has the pixel aspect ratio applied, so it can differ from the coded size.
    // If either value is unavailable the result is an invalid QSize, whose isEmpty() is true;
    // drawFrame relies on that.
    if (mpv().get_property(m_mpv, "dwidth", MPV_FORMAT_INT64, &width) < 0 ||
        mpv().get_property(m_mpv, "dheight", MPV_FORMAT_INT64, &height) < 0)
        return {};
    return QSize(int(width), int(height));
}

QString MpvPlayer::propertyText(const char* name) const {
    if (!m_mpv) return QString();
    // The text belongs to mpv, so it is copied into a QString first and released with mpv's own
    // free.
    char* text = mpv().get_property_string(m_mpv, name);
    const QString value = text ? QString::fromUtf8(text) : QString();
    mpv().free(text);
    return value;
}

void MpvPlayer::setFrameSize(QSize pixels) {
    if (pixels == m_frameSize) return;
    m_frameSize = pixels;
    // The current picture is drawn again at the new size.
    if (m_render && m_framesDrawn > 0) {
        // Marks a draw as pending, so a render callback arriving before drawFrame clears the flag
        // posts no second one.
        m_renderPosted = true;
        drawFrame();
    }
}

void MpvPlayer::drawFrame() {
    // Cleared before the renderer is asked: an update that comes in during the draw posts a new
    // call instead of being lost.
    m_renderPosted = false;
    if (!m_render) return;
    // Asked on each call, also when nothing gets drawn, because mpv expects it after an update
    // callback. The flag says whether there is a new frame; without one, drawing goes on just for
    // a changed size.
    const uint64_t flags = mpv().render_context_update(m_render);
    const bool resized = m_framesDrawn > 0 && m_frame.size() != m_frameSize && !m_frameSize.isEmpty();
    if (!(flags & MPV_RENDER_UPDATE_FRAME) && !resized) return;
    const QSize video = videoSize();
    if (video.isEmpty()) return;  // nothing decoded yet
    // The sides are limited separately: a requested 5000x2000 becomes 3840x2000, and mpv fits the
    // video inside that.
    QSize size = m_frameSize.isEmpty() ? video : m_frameSize;
    size = size.boundedTo({kMaxFrameSide, kMaxFrameSide});
    // The buffer is reused while the size stays the same. If a caller still holds a copy of the
    // last frame, bits() below detaches first, so that copy is not drawn over.
    if (m_frame.size() != size) m_frame = QImage(size, QImage::Format_RGB32);
    int surface[2] = {size.width(), size.height()};
    size_t stride = size_t(m_frame.bytesPerLine());
    // "bgr0" matches the memory order of Format_RGB32 on little-endian machines. The stride is in
    // bytes: a picture 1920 pixels wide has 7680 per line.
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, surface},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv().render_context_render(m_render, params) < 0) return;
    // "bgr0" leaves the fourth byte undefined; the picture's format wants it opaque.
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(m_frame.scanLine(y));
        for (int x = 0; x < size.width(); ++x) line[x] |= 0xFF000000u;
    }
    ++m_framesDrawn;
    Q_EMIT frameReady();
}

void MpvPlayer::drainEvents() {
    // Cleared before the queue is read, so an event that arrives after the last look posts another
    // call.
    m_wakeupPosted = false;
    while (m_mpv) {
        // A timeout of 0 returns at once, with MPV_EVENT_NONE when the queue is empty. The event
        // and its data last until the next wait_event, so the handlers copy what they keep.
        mpv_event* event = mpv().wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        switch (event->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE:
            handlePropertyChange(static_cast<mpv_event_property*>(event->data));
            break;
        case MPV_EVENT_FILE_LOADED:
            m_ended = false;
            Q_EMIT fileLoaded();
            break;
        case MPV_EVENT_END_FILE:
            handleEndFile(static_cast<mpv_event_end_file*>(event->data));
            break;
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* log = static_cast<mpv_event_log_message*>(event->data);
            LogUtils::d(QStringLiteral("mpv [%1] %2").arg(QString::fromUtf8(log->prefix),
                                                          QString::fromUtf8(log->text).trimmed()));
            break;
        }
        default: break;
        }
    }
}

void MpvPlayer::handlePropertyChange(const mpv_event_property* p) {
    if (!p || (p->format != MPV_FORMAT_NONE && p->format != MPV_FORMAT_DOUBLE && p->format != MPV_FORMAT_FLAG)) return;
    // A property without a value (nothing loaded) reads as zero or false.
    const bool none = p->format == MPV_FORMAT_NONE || !p->data;
    // The data pointer is read as the type the format names, and a value in the other format falls
    // back to zero or false.
    const double number = !none && p->format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(p->data) : 0.0;
    const bool flag = !none && p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data) != 0;
    const QString name = QString::fromLatin1(p->name);
    if (name == QLatin1String("time-pos")) {
        m_position = number;
        Q_EMIT positionChanged(m_position);
    } else if (name == QLatin1String("duration")) {
        m_duration = number;
        Q_EMIT durationChanged(m_duration);
    } else if (name == QLatin1String("pause")) {
        // A missing value is no change of state, and a repeated one is not announced again.
        if (none || flag == m_paused) return;
        m_paused = flag;
        Q_EMIT pausedChanged(m_paused);
    } else if (name == QLatin1String("volume")) {
        if (none) return;
        // mpv's volume is fractional; 49.6 is stored and reported as 50.
        m_volume = int(std::lround(number));
        Q_EMIT volumeChanged(m_volume);
    } else if (name == QLatin1String("mute")) {
        if (none || flag == m_muted) return;
        m_muted = flag;
        Q_EMIT mutedChanged(m_muted);
    } else if (name == QLatin1String("eof-reached")) {
        // Kept open at the end: the file stays loaded and reports this
        // instead of its end; a seek back clears it.
        if (flag && !m_ended) {
            m_ended = true;
            Q_EMIT ended();
        } else if (!flag) {
            m_ended = false;
        }
    }
}

// Reasons other than an error or the end of the file, such as a stop or a replacement by the next
// source, pass silently. The m_ended test keeps one end from being announced twice.
void MpvPlayer::handleEndFile(const mpv_event_end_file* end) {
    if (!end) return;
    if (end->reason == MPV_END_FILE_REASON_ERROR) {
        const QString why = QString::fromUtf8(mpv().error_string(end->error));
        LogUtils::e(QStringLiteral("mpv playback =======> ") + why);
        Q_EMIT failed(why);
    } else if (end->reason == MPV_END_FILE_REASON_EOF && !m_ended) {
        m_ended = true;
        Q_EMIT ended();
    }
}
