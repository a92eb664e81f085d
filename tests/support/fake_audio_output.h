#pragma once

#include "voice/audio_player_manager.h"

#include <QStringList>

namespace test {

// The platform player under an AudioPlayerManager: it logs what it was told
// ("url:…", "file:…", "bytes:<size>", "stop") and plays until stopped.
class FakeAudioOutput : public PlatformAudioPlayer {
public:
    explicit FakeAudioOutput(QStringList* log) : m_log(log) {}
    void playUrl(const QString& url) override { start(QStringLiteral("url:") + url); }
    void playFile(const QString& path) override { start(QStringLiteral("file:") + path); }
    void playBytes(const QByteArray& bytes) override { start(QStringLiteral("bytes:%1").arg(bytes.size())); }
    void stop() override {
        m_log->append(QStringLiteral("stop"));
        m_playing = false;
    }
    bool isPlaying() const override { return m_playing; }

private:
    void start(const QString& entry) {
        m_log->append(entry);
        m_playing = true;
    }
    QStringList* m_log;
    bool m_playing = false;
};

}  // namespace test
