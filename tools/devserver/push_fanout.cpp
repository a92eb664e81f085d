/*
 * Maps a request event to the push event that tells other connections of the change, which DevWs
 * uses unless a handler names its own, and assembles push frames as JSON objects.
 */
#include "push_fanout.h"

#include <QHash>

namespace PushFanout {

std::optional<QString> pushEventFor(const QString& requestEvent) {
    // Spelled out in full because the names follow no single rule: upload_block becomes
    // sync_insert_block.
    static const QHash<QString, QString> table{
        {"upload_block", "sync_insert_block"},
        {"update_block", "sync_update_block"},
        {"update_content", "sync_update_content"},
        {"update_todo", "sync_update_todo"},
        {"update_collect", "sync_update_collect"},
        {"update_status", "sync_update_status"},
        {"update_tag", "sync_update_tag"},
        {"delete_tag", "sync_delete_tag"},
        {"manager_tag", "sync_manager_tag"},
        {"update_user_info", "sync_update_user_info"},
    };
    const auto it = table.constFind(requestEvent);
    if (it == table.constEnd()) return std::nullopt;
    return it.value();
}

QJsonObject pushFrame(const QString& pushEvent, const QString& contentText, const QString& requestId,
                      const std::optional<QString>& message) {
    QJsonObject frame{{"request_id", requestId}, {"event", pushEvent}, {"code", pushCode}, {"content", contentText}};
    // Without a message the key is absent, whereas an empty message is still written.
    if (message) frame.insert("message", *message);
    return frame;
}

}  // namespace PushFanout
