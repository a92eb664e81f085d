#pragma once

#include "web_socket_data/sync_event_type.h"

#include <QString>
#include <QVariant>

// Some results arrive as pushes under the id of an earlier request
// ("asr_result" for speech to text, "sync_relates" for related notes) and are
// handed on on the event bus under that id. The id comes from the server, so
// it is relayed only when a requester of ours registered it and still waits
// for it: any other id, a stale one or a name of one of the application's own
// events, is dropped and logged.
class PushRelay {
public:
    // The requester waits for results of `kind` under `requestId` until it
    // calls forget (reply done, time-out or cancel).
    static void expect(SyncEventType kind, const QString& requestId);
    static void forget(const QString& requestId);
    static bool isAwaited(SyncEventType kind, const QString& requestId);
    // Sign-out and token expiry: nobody waits any more.
    static void clear();

    // Emits the content under the request id when it is awaited; otherwise
    // logs and drops it. Returns whether it was relayed.
    static bool relay(SyncEventType kind, const QString& requestId, const QVariant& content);

    // Requesters that never call forget must not grow the table without end.
    static constexpr int maxAwaited = 256;
};
