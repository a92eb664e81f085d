#pragma once

#include "beans/content_item.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// Payloads of the tag requests "manager_tag", "update_tag" and "delete_tag"
// and of the matching pushes. The readers require their mandatory keys: a
// missing key or a wrong type gives nothing, with the reason in `error`.

// One note touched by a tag change.
struct SyncTagAndContent {
    QString uniqueId;
    QList<ContentItem> content;

    static std::optional<SyncTagAndContent> fromJson(const QVariantMap& map, QString* error = nullptr);
    // "content" only when the list is not empty.
    QJsonObject toJson() const;
};

// A new, pinned or unpinned tag.
struct TagManagerSyncModel {
    QString name;
    std::optional<qint64> isPinned;
    std::optional<qint64> isDeleted;
    qint64 createTime = 0;
    std::optional<qint64> updateTime;  // not read: set by the push handler

    static std::optional<TagManagerSyncModel> fromJson(const QVariantMap& map, QString* error = nullptr);
    QJsonObject toJson() const;
};

struct TagRenameSyncModel {
    QString oldName;
    QString newName;
    QList<SyncTagAndContent> blockContent;
    std::optional<qint64> updateTime;  // from the push frame; not in the JSON form

    static std::optional<TagRenameSyncModel> fromJson(const QVariantMap& map, QString* error = nullptr);
    QJsonObject toJson() const;
};

struct TagDeleteSyncModel {
    qint64 isOnlyDelete = 1;  // 1 the tag alone, 0 the tag with its notes
    QString name;
    QList<SyncTagAndContent> blockContent;
    std::optional<qint64> updateTime;  // from the push frame; not in the JSON form

    static std::optional<TagDeleteSyncModel> fromJson(const QVariantMap& map, QString* error = nullptr);
    QJsonObject toJson() const;
};
