#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event_property;
struct mpv_event_end_file;

// One libmpv player, driven from the UI thread. Video is drawn by mpv's
// software renderer into a picture of the size the view asks for (no
// OpenGL, so it also runs without a GPU and under Xvfb). The controls of a
// view are properties of this object; what mpv reports comes back as
// signals on the UI thread.
//
// mpv calls back from its own threads. Those callbacks only post a queued
// call to this object (at most one of each kind outstanding); everything
// else happens on the UI thread. This is the one place of the client where
// another thread reaches our code.
//
// Sources are checked by MediaSource: only http(s) links and existing local
// files are played. mpv itself reads no configuration file, loads no
// scripts, never follows the references inside a file, never runs an
// external link resolver, and lets its network layer speak only file, http,
// https and what those need underneath (a web link: no file).
class MpvPlayer : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool video = true;        // false: audio only (voice), no renderer
        bool audio = true;        // false: no audio output (thumbnails)
        bool startPaused = false; // load and show the first frame, do not play
        bool keepOpen = true;     // at the end, keep the last frame (and report ended)
    };

    explicit MpvPlayer(QObject* parent = nullptr);
    MpvPlayer(Options options, QObject* parent = nullptr);
    // Stops playback and frees mpv (its threads end here).
    ~MpvPlayer() override;

    // Whether mpv could be created; without it every call does nothing.
    bool isValid() const { return m_mpv != nullptr; }

    // Opens a link or a local file; playback starts at once unless the
    // player was made paused. A refused source is logged and answers false.
    bool open(const QString& source);
    void stop();
    QString source() const { return m_source; }

    void setPaused(bool paused);
    void togglePause() { setPaused(!m_paused); }
    bool isPaused() const { return m_paused; }
    // To a position in seconds from the start.
    void seek(double seconds);
    // 0 to 100.
    void setVolume(int volume);
    int volume() const { return m_volume; }
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }

    double position() const { return m_position; }
    double duration() const { return m_duration; }
    bool hasEnded() const { return m_ended; }

    // The size, in device pixels, that frames are drawn at; mpv fits the
    // video inside it (contain) on black. Empty: the video's own size.
    void setFrameSize(QSize pixels);
    // The last frame drawn; null until the first one.
    const QImage& frame() const { return m_frame; }
    // The video's display size; empty until it is known.
    QSize videoSize() const;
    int framesDrawn() const { return m_framesDrawn; }
    // A property or option of mpv as text ("" when unknown).
    QString propertyText(const char* name) const;

    // mpv refuses to start unless numbers are formatted the C way; the
    // toolkit sets the user's locale at start-up. Called before each create.
    static void prepareLocale();

Q_SIGNALS:
    void frameReady();
    void fileLoaded();
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    void volumeChanged(int volume);
    void mutedChanged(bool muted);
    // The source played to its end.
    void ended();
    // The source could not be played; the text is mpv's.
    void failed(const QString& why);

private:
    // The network layer's protocols for the next source: a web link's
    // leave out local files.
    void setProtocols(bool webLink);
    static void onWakeup(void* self);
    static void onRenderUpdate(void* self);
    void create();
    void drainEvents();
    void drawFrame();
    void handlePropertyChange(const mpv_event_property* property);
    void handleEndFile(const mpv_event_end_file* end);
    void setFlagProperty(const char* name, bool on);

    Options m_options;
    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    std::atomic<bool> m_wakeupPosted{false};
    std::atomic<bool> m_renderPosted{false};
    QString m_source;
    QSize m_frameSize;
    QImage m_frame;
    int m_framesDrawn = 0;
    bool m_paused = false;
    bool m_muted = false;
    bool m_ended = false;
    int m_volume = 100;
    double m_position = 0;
    double m_duration = 0;
};
