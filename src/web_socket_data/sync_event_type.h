#pragma once

#include <QString>
#include <array>
#include <optional>

// The kinds of push the server sends over the WebSocket channel. The order
// is the order in which the handlers are registered and looked up.
enum class SyncEventType {
    syncInsertBlock,
    syncUpdateBlock,
    syncUpdateContent,
    syncUpdateTodo,
    syncUpdateCollect,
    syncUpdateStatus,
    syncUpdateTag,
    syncUpdateAttach,
    syncUpdateUserInfo,
    syncDeleteTag,
    syncManagerTag,
    asrResult,
    syncRelates,
    sync_parse,
    sync_stop_parse,
    syncUserPortrait,
};

namespace SyncEventTypeExtension {

// Every kind, in declaration order.
const std::array<SyncEventType, 16>& values();

// The event name of the frames of this kind.
QString wireName(SyncEventType type);

// The first kind whose wire name equals the text exactly (case included),
// or nothing.
std::optional<SyncEventType> fromString(const QString& name);

}  // namespace SyncEventTypeExtension
