#pragma once

#include "web_socket_data/sync_event_type.h"

#include <QJsonValue>
#include <QString>
#include <optional>

// One push as the handlers see it: its kind, its decoded content, its time
// in whole seconds and the request id it answers (empty when none).
struct PushFrame {
    SyncEventType kind;
    QJsonValue content;
    qint64 time = 0;
    QString requestId;
};

namespace PushFrames {

constexpr int pushCode = 100;

// Reads a frame of the channel into a push. Nothing comes back, and nothing
// should be handled, when the frame is not a push (code other than 100), its
// event names no kind, its content is missing, empty, not JSON or decodes to
// an empty object or list, or its message is a time too large to be one
// (logged). A missing message counts as now; a message that is not a whole
// number gives time 0.
std::optional<PushFrame> read(std::optional<int> code, const QString& event,
                              const std::optional<QString>& message,
                              const std::optional<QString>& content, const QString& requestId);

// The push time carried in a frame's message.
qint64 pushTime(const std::optional<QString>& message);

}  // namespace PushFrames
