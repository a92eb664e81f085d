/*
 * Converts a note-tag link between its map and JSON forms, and a quote link to JSON, one field at
 * a time through the LenientJson helpers.
 */
#include "beans/block_tag_model.h"

#include "utils/lenient_json.h"

using LenientJson::jsonValue;
using LenientJson::text;

// A key the map lacks gives an invalid QVariant, which goes through the same readers as a stored
// value, so a partial row needs no check here.
BlockTagModel BlockTagModel::fromJson(const QVariantMap& map) {
    BlockTagModel m;
    m.uniqueId = text(map.value(QStringLiteral("unique_id")));
    m.name = text(map.value(QStringLiteral("name")));
    m.userId = text(map.value(QStringLiteral("userId")));
    m.status = text(map.value(QStringLiteral("status")));
    m.action = LenientJson::intOrNull(map.value(QStringLiteral("action")));
    return m;
}

QJsonObject BlockTagModel::toJson() const {
    return QJsonObject{{QStringLiteral("unique_id"), jsonValue(uniqueId)},
                       {QStringLiteral("name"), jsonValue(name)},
                       {QStringLiteral("userId"), jsonValue(userId)},
                       {QStringLiteral("status"), jsonValue(status)},
                       {QStringLiteral("action"), jsonValue(action)}};
}

// A link whose action was never set hands 0 to jsonValue, not an empty optional, because the
// struct starts it at 0.
QJsonObject BlockQuoteBean::toJson() const {
    return QJsonObject{{QStringLiteral("title"), jsonValue(title)},
                       {QStringLiteral("unique_id"), jsonValue(uniqueId)},
                       {QStringLiteral("quote_unique_id"), jsonValue(quoteUniqueId)},
                       {QStringLiteral("userId"), jsonValue(userId)},
                       {QStringLiteral("action"), jsonValue(action)}};
}
