/*
 * Plays links, bundled assets and local recordings through one platform player, made by the
 * factory on first use and then kept. Stopping and asking for the state look only at the existing
 * player, so neither creates one.
 */
#include "voice/audio_player_manager.h"

#include "platform/mpv_audio_player.h"
#include "utils/log_utils.h"

#include <QFile>

AudioPlayerManager::AudioPlayerManager(Factory factory) : m_factory(std::move(factory)) {
    if (!m_factory) m_factory = [] { return std::make_unique<MpvAudioPlayer>(); };
}

AudioPlayerManager::AudioPlayerManager(std::unique_ptr<PlatformAudioPlayer> player)
    : AudioPlayerManager(Factory{}) {
    // The default factory set by the delegated constructor comes into use only if this pointer is
    // null.
    m_player = std::move(player);
}

AudioPlayerManager::~AudioPlayerManager() = default;

PlatformAudioPlayer& AudioPlayerManager::player() {
    if (!m_player) m_player = m_factory();
    return *m_player;
}

QString AudioPlayerManager::assetPath(const QString& name) {
    if (name.startsWith(QLatin1Char(':'))) return name;
    QString rel = name;
    if (rel.startsWith(QLatin1String("assets/"))) rel = rel.mid(7);
    const QString direct = QStringLiteral(":/") + rel;
    // For "assets/x.wav" this tries ":/x.wav" first and then answers ":/assets/x.wav" unchecked; a
    // missing file shows when play opens it.
    if (QFile::exists(direct)) return direct;
    return QStringLiteral(":/assets/") + rel;
}

void AudioPlayerManager::play(const QString& source) {
    if (source.isEmpty()) return;
    m_starting = true;
    if (source.contains(QLatin1String("http"))) {
        player().playUrl(source);
    } else {
        QFile asset(assetPath(source));
        if (asset.open(QIODevice::ReadOnly))
            player().playBytes(asset.readAll());
        else
            LogUtils::e(QStringLiteral("音频资源不存在 =======> ") + source.left(200));
    }
    m_starting = false;
}

void AudioPlayerManager::playFile(const QString& path) {
    if (path.isEmpty()) return;
    m_starting = true;
    player().playFile(path);
    m_starting = false;
}

void AudioPlayerManager::stop() {
    // A true answer also proves that m_player is set, so it can be used directly.
    if (!isPlaying()) return;
    m_player->stop();
    m_starting = false;
}
