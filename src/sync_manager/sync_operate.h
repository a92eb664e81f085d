#pragma once

#include "beans/content_bean.h"
#include "beans/socket_listen_data.h"
#include "beans/tag_list.h"
#include "beans/tag_sync_models.h"

#include <optional>

// Applies tag changes pushed by the server (a tag renamed, created, pinned
// or deleted on another device) to the tag row, its note-tag links and the
// notes that carry the tag. Each group of writes is one transaction.
//
// A note the server has not accepted yet (written offline, not uploaded,
// failed, or with a change still pending) keeps its sync state: taking a tag
// out of it must not mark it in step, or its own change would never be sent.
class SyncOperate {
public:
    static SyncOperate& instance();

    // What changed (noteAndTag when notes were rewritten, else tag), or
    // nothing when the writes were not committed.
    std::optional<SocketDataType> tagRenameSync(const TagRenameSyncModel& model);
    // Whether the tag row was stored (a failure is logged; nothing is
    // announced for it then).
    bool tagManagerSync(const TagManagerSyncModel& model);
    // Nothing when the tag is not stored or the writes were rolled back.
    std::optional<SocketDataType> tagLinkBlockDelete(const TagDeleteSyncModel& model);

    // A tag created by a push: in step with the server.
    static TagList newSyncedTag(const QString& name, qint64 action, const QString& userId);

private:
    SyncOperate() = default;
    // A pushed rename of a tag this device renamed too and the service has
    // not taken from us yet.
    std::optional<SocketDataType> crossedRenameSync(const TagRenameSyncModel& model, const TagList& mine,
                                                    const QString& userId);
};
