#pragma once

#include "beans/content_bean.h"
#include "beans/tag_sync_models.h"
#include "beans/user_portrait.h"
#include "constants/enum_text.h"

#include <QJsonObject>
#include <QMetaType>
#include <variant>

// What a push changed, for the notes page to refresh the right parts.
// Never stored or sent.
enum class SocketDataType { noteAndTag, note, tag, userPortrait };
PARVOK_ENUM_INFO(SocketDataType, "noteAndTag", "note", "tag", "userPortrait");

// One announcement of an applied push: what it changed, the changed record
// and, for the kinds that pass it, the decoded push content.
struct SocketListenData {
    using Data = std::variant<ContentBean, TagRenameSyncModel, TagManagerSyncModel, TagDeleteSyncModel,
                              UserPortraitWSModel>;

    SocketDataType type = SocketDataType::note;
    Data data;
    QJsonObject map;

    template <typename T>
    const T* as() const {
        return std::get_if<T>(&data);
    }
};

Q_DECLARE_METATYPE(SocketListenData)
