/*
 * Converts the portrait push from a variant map and to JSON, reading leniently so that no input is
 * refused.
 */
#include "beans/user_portrait.h"

#include "utils/lenient_json.h"

UserPortraitWSModel UserPortraitWSModel::fromJson(const QVariantMap& map) {
    UserPortraitWSModel m;
    if (LenientJson::has(map, QStringLiteral("unique_id")))
        m.uniqueId = LenientJson::text(map.value(QStringLiteral("unique_id")));
    const QVariant show = map.value(QStringLiteral("is_show_portrait"));
    // Only a real boolean counts: 1 or "true" leaves the flag unset instead of being converted.
    if (show.typeId() == QMetaType::Bool) m.isShowPortrait = show.toBool();
    return m;
}

QJsonObject UserPortraitWSModel::toJson() const {
    return QJsonObject{{QStringLiteral("unique_id"), LenientJson::jsonValue(uniqueId)},
                       {QStringLiteral("is_show_portrait"), LenientJson::jsonValue(isShowPortrait)}};
}
