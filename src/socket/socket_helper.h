#pragma once

#include "socket/socket_manager_util.h"

#include <QString>

// The lasting subscription to the speech-to-text push "sync_audio_asr":
// every such push goes to the one callback registered here.
class SyncEventNoAlwaysTypeExt {
public:
    static inline const QString kAudioAsrEvent = QStringLiteral("sync_audio_asr");

    static void addSubscribe(SocketManagerUtil& channel, QObject* context, SocketManagerUtil::Callback callback);
    static void removeSubscribe(SocketManagerUtil& channel);
    // False once the channel has dropped it (a 401 drops every listener).
    static bool isSubscribed(const SocketManagerUtil& channel);
};
