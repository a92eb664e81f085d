/*
 * Ties each push kind to the event name used on the wire, in both directions. The switch in
 * wireName holds the only copy of the names, and fromString searches it through values(), so the
 * two directions cannot disagree. WebSocketData subscribes by walking the same list, so a kind
 * missing from it gets no subscription.
 */
#include "web_socket_data/sync_event_type.h"

namespace SyncEventTypeExtension {

const std::array<SyncEventType, 16>& values() {
    // Built on the first call and shared by later ones, so the returned reference stays valid. The
    // size must grow with the enum: with 17 slots and 16 entries, the last would be value 0, a
    // second syncInsertBlock.
    static const std::array<SyncEventType, 16> all{
        SyncEventType::syncInsertBlock,   SyncEventType::syncUpdateBlock,
        SyncEventType::syncUpdateContent, SyncEventType::syncUpdateTodo,
        SyncEventType::syncUpdateCollect, SyncEventType::syncUpdateStatus,
        SyncEventType::syncUpdateTag,     SyncEventType::syncUpdateAttach,
        SyncEventType::syncUpdateUserInfo, SyncEventType::syncDeleteTag,
        SyncEventType::syncManagerTag,    SyncEventType::asrResult,
        SyncEventType::syncRelates,       SyncEventType::sync_parse,
        SyncEventType::sync_stop_parse,   SyncEventType::syncUserPortrait,
    };
    return all;
}

QString wireName(SyncEventType type) {
    switch (type) {
    case SyncEventType::syncInsertBlock: return QStringLiteral("sync_insert_block");
    case SyncEventType::syncUpdateBlock: return QStringLiteral("sync_update_block");
    case SyncEventType::syncUpdateContent: return QStringLiteral("sync_update_content");
    case SyncEventType::syncUpdateTodo: return QStringLiteral("sync_update_todo");
    case SyncEventType::syncUpdateCollect: return QStringLiteral("sync_update_collect");
    case SyncEventType::syncUpdateStatus: return QStringLiteral("sync_update_status");
    case SyncEventType::syncUpdateTag: return QStringLiteral("sync_update_tag");
    case SyncEventType::syncUpdateAttach: return QStringLiteral("sync_update_attach");
    case SyncEventType::syncUpdateUserInfo: return QStringLiteral("sync_update_user_info");
    case SyncEventType::syncDeleteTag: return QStringLiteral("sync_delete_tag");
    case SyncEventType::syncManagerTag: return QStringLiteral("sync_manager_tag");
    case SyncEventType::asrResult: return QStringLiteral("asr_result");
    case SyncEventType::syncRelates: return QStringLiteral("sync_relates");
    case SyncEventType::sync_parse: return QStringLiteral("sync_parse");
    case SyncEventType::sync_stop_parse: return QStringLiteral("sync_stop_parse");
    case SyncEventType::syncUserPortrait: return QStringLiteral("sync_user_portrait");
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return QString();
}

// A linear scan: "sync_parse" matches at the 14th entry, while "Sync_parse" or an empty name runs
// through all 16 and gives nothing.
std::optional<SyncEventType> fromString(const QString& name) {
    for (SyncEventType type : values()) {
        if (wireName(type) == name) return type;
    }
    return std::nullopt;
}

}  // namespace SyncEventTypeExtension
