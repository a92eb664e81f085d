#pragma once

#include "platform/platform_audio_player.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// The audio player of a page controller that plays voice notes (the notes
// page, the recycle bin): each owns one, there is no process-wide player.
// The platform player is made at the first play, so a page that never
// plays costs nothing.
class AudioPlayerManager {
public:
    using Factory = std::function<std::unique_ptr<PlatformAudioPlayer>()>;

    // The libmpv player unless a factory is given (tests give a fake).
    explicit AudioPlayerManager(Factory factory = {});
    explicit AudioPlayerManager(std::unique_ptr<PlatformAudioPlayer> player);
    virtual ~AudioPlayerManager();

    // An empty source does nothing; a source containing "http" is a link;
    // anything else names one of the application's own assets, played from
    // its bytes (an unknown name is logged and plays nothing).
    void play(const QString& source);
    // A recording that exists only on this machine, not yet uploaded.
    void playFile(const QString& path);
    // Only while playing.
    void stop();
    bool isPlaying() const { return m_player && m_player->isPlaying(); }
    // Set while a play is being started.
    bool isStarting() const { return m_starting; }

    // The resource path of an asset name ("assets/x.wav", "x.wav" or ":/x.wav").
    static QString assetPath(const QString& name);

private:
    PlatformAudioPlayer& player();

    Factory m_factory;
    std::unique_ptr<PlatformAudioPlayer> m_player;
    bool m_starting = false;
};
