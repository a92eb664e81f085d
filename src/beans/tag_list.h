#pragma once

#include "beans/json_serializable.h"
#include "constants/note_enums.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// One tag of the user: a row of TABLE_TAG_LIST, also the JSON of a pulled
// tag. `action` is the pending change: 0 in step, 1 deleted (the tag alone),
// 2 new, 3 pinned or unpinned, 4 renamed, 5 deleted with its notes.
class TagList : public JsonSerializable {
public:
    std::optional<qint64> id;  // the row's own number; read only
    std::optional<qint64> updateTime;
    std::optional<qint64> createTime;
    std::optional<qint64> status;
    QString name;  // without "#"
    QString userId;
    std::optional<qint64> action;
    bool isSelected = false;
    qint64 isPinned = 0;
    qint64 isDeleted = 0;
    QString originalName;  // the name before the last rename
    std::optional<UploadStatusType> sendState = UploadStatusType::uploadSuccess;

    static TagList fromJson(const QVariantMap& map);
    static TagList fromJson(const QJsonObject& map) { return fromJson(map.toVariantMap()); }
    QVariantMap toDBJson() const;
    QJsonObject toJson() const override;

    // Local changes; each stamps updateTime (now, seconds) and marks the tag
    // for sending. The caller writes the row and sends the change.
    void pinnedTagOrCancel();
    void rename(const QString& newName);
    void deleteTag();

private:
    void markChanged(qint64 newAction);
};
