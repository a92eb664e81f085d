#pragma once

#include <QByteArray>
#include <QString>

// The platform's audio output as the voice playback needs it: a link, a
// local file or bytes, and stopping. One source at a time.
class PlatformAudioPlayer {
public:
    virtual ~PlatformAudioPlayer() = default;
    virtual void playUrl(const QString& url) = 0;
    virtual void playFile(const QString& path) = 0;
    virtual void playBytes(const QByteArray& bytes) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};
