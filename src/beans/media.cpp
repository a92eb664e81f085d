/*
 * Reads attachment maps into Media and writes Media and UpdateMedia out as JSON. One reader
 * accepts both the local key names and the server's, so where two keys mean the same field the
 * order of the reads decides which wins. The two writers use different names for the id and the
 * duration.
 */
#include "beans/media.h"

#include "utils/lenient_json.h"

using LenientJson::jsonValue;
using LenientJson::text;

Media Media::fromJson(const QVariantMap& map) {
    Media m;
    const QVariant id = map.value(QStringLiteral("id"));
    // A plain "id" counts only when it is text, so a numeric one is ignored. The "file_id" read
    // after it replaces it, and swapping the two would reverse that preference.
    if (id.typeId() == QMetaType::QString) m.id = id.toString();
    if (LenientJson::has(map, QStringLiteral("file_id"))) m.id = text(map.value(QStringLiteral("file_id")));
    m.path = text(map.value(QStringLiteral("path")));
    m.url = text(map.value(QStringLiteral("url")));
    m.locationThumbPath = text(map.value(QStringLiteral("locationThumbPath")));
    m.locationPath = text(map.value(QStringLiteral("locationPath")));
    m.name = text(map.value(QStringLiteral("name")));
    m.size = LenientJson::toInt(map.value(QStringLiteral("size")), 0);
    m.action = LenientJson::toInt(map.value(QStringLiteral("action")), 0);
    m.isTranslationText = LenientJson::intOrNull(map.value(QStringLiteral("isTranslationText")));
    m.translationText = text(map.value(QStringLiteral("translationText")));
    // The row and JSON forms say "file_duration", the server says "duration";
    // the later key wins.
    if (map.contains(QStringLiteral("file_duration")))
        m.duration = LenientJson::toInt(map.value(QStringLiteral("file_duration")), 0);
    // Tests for the key, not its value: with "file_duration" 5 and "duration" 7 the result is 7,
    // and the field stays unset only if both keys are missing.
    if (map.contains(QStringLiteral("duration")))
        m.duration = LenientJson::toInt(map.value(QStringLiteral("duration")), 0);
    m.createTime = text(map.value(QStringLiteral("create_time")));
    // Restores the non-null empty default that the line above may have overwritten, since toJson()
    // writes this field without a null check.
    if (m.createTime.isNull()) m.createTime = QLatin1String("");
    if (map.contains(QStringLiteral("meta_info")))
        m.metaInfo = QJsonValue::fromVariant(map.value(QStringLiteral("meta_info")));
    return m;
}

// Uses the local names "id" and "file_duration", which fromJson() also reads.
QJsonObject Media::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), jsonValue(id)},
        {QStringLiteral("path"), jsonValue(path)},
        {QStringLiteral("url"), jsonValue(url)},
        {QStringLiteral("name"), jsonValue(name)},
        {QStringLiteral("size"), size},
        {QStringLiteral("action"), jsonValue(action)},
        {QStringLiteral("locationThumbPath"), jsonValue(locationThumbPath)},
        {QStringLiteral("meta_info"), metaInfo.isUndefined() ? QJsonValue(QJsonValue::Null) : metaInfo},
        {QStringLiteral("file_duration"), jsonValue(duration)},
        {QStringLiteral("locationPath"), jsonValue(locationPath)},
        {QStringLiteral("isTranslationText"), jsonValue(isTranslationText)},
        {QStringLiteral("translationText"), jsonValue(translationText)},
        {QStringLiteral("create_time"), createTime},
    };
}

// Uses the server's names "file_id" and "duration", and carries no local paths or translation
// fields.
QJsonObject UpdateMedia::toJson() const {
    return QJsonObject{
        {QStringLiteral("file_id"), jsonValue(fileId)},   {QStringLiteral("path"), jsonValue(path)},
        {QStringLiteral("url"), jsonValue(url)},          {QStringLiteral("name"), jsonValue(name)},
        {QStringLiteral("size"), size},                   {QStringLiteral("duration"), jsonValue(duration)},
        {QStringLiteral("create_time"), jsonValue(createTime)}, {QStringLiteral("action"), jsonValue(action)},
    };
}
