/*
 * Converts two kinds of local-table record between QVariantMap rows and JSON objects. Reading goes
 * through the lenient text helper and has no way to report a failure; both directions use the same
 * keys.
 */
#include "beans/search_note_item.h"

#include "utils/lenient_json.h"

using LenientJson::jsonValue;
using LenientJson::text;

SearchNoteItem SearchNoteItem::fromJson(const QVariantMap& map) {
    return {text(map.value(QStringLiteral("content"))), text(map.value(QStringLiteral("userId"))),
            text(map.value(QStringLiteral("create_time")))};
}

QJsonObject SearchNoteItem::toJson() const {
    return QJsonObject{{QStringLiteral("content"), jsonValue(content)},
                       {QStringLiteral("userId"), jsonValue(userId)},
                       {QStringLiteral("create_time"), jsonValue(createTime)}};
}

// The spelling "videothumnnail" is shared by the reader and toJson; changing it in one alone would
// lose the path on a round trip.
VideoThumbnail VideoThumbnail::fromJson(const QVariantMap& map) {
    return {text(map.value(QStringLiteral("userId"))), text(map.value(QStringLiteral("unique_id"))),
            text(map.value(QStringLiteral("videothumnnail")))};
}

QJsonObject VideoThumbnail::toJson() const {
    return QJsonObject{{QStringLiteral("userId"), jsonValue(userId)},
                       {QStringLiteral("unique_id"), jsonValue(uniqueId)},
                       {QStringLiteral("videothumnnail"), jsonValue(videothumnnail)}};
}
