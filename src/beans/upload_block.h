#pragma once

#include "constants/note_enums.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The payload of the WebSocket request "upload_block": a note sent to the
// server. Its JSON text lists the keys alphabetically (QJsonObject sorts).
struct UploadBlock {
    QString uniqueId;
    QString parentId;   // written only when set
    QJsonArray content;  // the ContentItem::toJson maps
    qint64 isCollect = 0;
    qint64 isTodo = 0;
    qint64 type = 1;    // block-type number
    qint64 status = 0;  // callers give 1 for a new note, or the note's own status
    QJsonArray attachment;  // UpdateMedia::toJson maps; written only when not empty
    qint64 createTime = 0;  // seconds
    QJsonArray blockTags;   // written only when not empty
    QJsonArray quotes;      // written only when not empty
    std::optional<IsParse> isParse = IsParse::unParse;

    QJsonObject toJson() const;
    // The request text.
    QString toJsonText() const;

    // The "block_tags" items of a note: one per distinct name, in order,
    // with action 1 (added) and the current time.
    static QJsonArray makeBlockTags(const QStringList& names, const QString& uniqueId);
};
