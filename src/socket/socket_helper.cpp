/*
 * Wraps the channel's permanent subscription under one fixed event key, so adding again replaces
 * the earlier callback and removal needs no handle.
 */
#include "socket/socket_helper.h"

void SyncEventNoAlwaysTypeExt::addSubscribe(SocketManagerUtil& channel, QObject* context,
                                            SocketManagerUtil::Callback callback) {
    channel.addPermanentSubscribe(kAudioAsrEvent, context, std::move(callback));
}

void SyncEventNoAlwaysTypeExt::removeSubscribe(SocketManagerUtil& channel) { channel.removeSubscribe(kAudioAsrEvent); }

bool SyncEventNoAlwaysTypeExt::isSubscribed(const SocketManagerUtil& channel) {
    return channel.hasListener(kAudioAsrEvent);
}
