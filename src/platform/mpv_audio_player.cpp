/*
 * Plays sound through a video-less MpvPlayer and keeps track of whether it is playing. The play
 * calls meet in open(), whose result sets m_playing; the player's end or failure clears it and
 * emits finished().
 */
#include "platform/mpv_audio_player.h"

#include "platform/mpv_player.h"

#include <QTemporaryFile>

MpvAudioPlayer::MpvAudioPlayer(QObject* parent) : QObject(parent) {
    MpvPlayer::Options options;
    options.video = false;
    options.keepOpen = false;
    m_mpv = new MpvPlayer(options, this);
    const auto over = [this] {
        // Makes finished() come at most once for each accepted open.
        if (!m_playing) return;
        m_playing = false;
        Q_EMIT finished();
    };
    connect(m_mpv, &MpvPlayer::ended, this, over);
    connect(m_mpv, &MpvPlayer::failed, this, over);
}

MpvAudioPlayer::~MpvAudioPlayer() = default;

void MpvAudioPlayer::open(const QString& source) {
    m_playing = m_mpv->open(source);
}

void MpvAudioPlayer::playUrl(const QString& url) { open(url); }

void MpvAudioPlayer::playFile(const QString& path) { open(path); }

void MpvAudioPlayer::playBytes(const QByteArray& bytes) {
    auto file = std::make_unique<QTemporaryFile>();
    // The player opens the file by name, so buffered bytes must be flushed first. On failure the
    // current playback goes on.
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush()) return;
    const QString path = file->fileName();
    m_bytes = std::move(file);  // kept until the next bytes: mpv reads it while it plays
    open(path);
}

void MpvAudioPlayer::stop() {
    m_mpv->stop();
    m_playing = false;
}
