#pragma once

#include "platform/platform_audio_player.h"

#include <QObject>
#include <memory>

class MpvPlayer;
class QTemporaryFile;

// Voice playback through one audio-only libmpv player. Bytes (an asset)
// are played from a private temporary file, since the player only opens
// links and existing local files.
class MpvAudioPlayer : public QObject, public PlatformAudioPlayer {
    Q_OBJECT
public:
    explicit MpvAudioPlayer(QObject* parent = nullptr);
    ~MpvAudioPlayer() override;

    void playUrl(const QString& url) override;
    void playFile(const QString& path) override;
    void playBytes(const QByteArray& bytes) override;
    void stop() override;
    // Between an accepted open and its end, its failure or a stop.
    bool isPlaying() const override { return m_playing; }

    MpvPlayer* mpv() const { return m_mpv; }

Q_SIGNALS:
    void finished();

private:
    void open(const QString& source);

    MpvPlayer* m_mpv;
    std::unique_ptr<QTemporaryFile> m_bytes;
    bool m_playing = false;
};
