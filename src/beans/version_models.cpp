/*
 * Reads two kinds of version message from variant maps, one strictly and one leniently. SysVersion
 * refuses the whole reply when either of two fields it does not even keep has the wrong type.
 * APPVersionSocketModel refuses nothing, leaves a field at its default when its key is missing,
 * and can be written back to JSON.
 */
#include "beans/version_models.h"

#include "utils/lenient_json.h"

using LenientJson::has;
using LenientJson::jsonValue;
using LenientJson::text;

// Both checks run before anything is copied, so a reply with a bad field gives no SysVersion
// instead of a partly filled one.
std::optional<SysVersion> SysVersion::fromJson(const QVariantMap& map, QString* error) {
    if (has(map, QStringLiteral("is_valid")) && !LenientJson::intOrNull(map.value(QStringLiteral("is_valid")))) {
        if (error) *error = QStringLiteral("\"is_valid\" is not an integer");
        return std::nullopt;
    }
    if (has(map, QStringLiteral("date")) && map.value(QStringLiteral("date")).typeId() != QMetaType::QString) {
        if (error) *error = QStringLiteral("\"date\" is not text");
        return std::nullopt;
    }
    SysVersion v;
    v.latestVersion = text(map.value(QStringLiteral("latest_version")));
    v.validVersion = text(map.value(QStringLiteral("valid_version")));
    v.changeBlog = text(map.value(QStringLiteral("change_blog")));
    v.downloadUrl = text(map.value(QStringLiteral("download_url")));
    return v;
}

APPVersionSocketModel APPVersionSocketModel::fromJson(const QVariantMap& map) {
    APPVersionSocketModel m;
    if (has(map, QStringLiteral("version"))) m.version = text(map.value(QStringLiteral("version")));
    if (has(map, QStringLiteral("release_content")))
        m.releaseContent = text(map.value(QStringLiteral("release_content")));
    // Unlike "is_valid" above, a value that cannot be read as an integer fails nothing: isRequired
    // just stays without a value.
    if (has(map, QStringLiteral("is_required")))
        m.isRequired = LenientJson::intOrNull(map.value(QStringLiteral("is_required")));
    if (has(map, QStringLiteral("download_url"))) m.downloadUrl = text(map.value(QStringLiteral("download_url")));
    return m;
}

QJsonObject APPVersionSocketModel::toJson() const {
    return QJsonObject{{QStringLiteral("version"), jsonValue(version)},
                       {QStringLiteral("release_content"), jsonValue(releaseContent)},
                       {QStringLiteral("is_required"), jsonValue(isRequired)},
                       {QStringLiteral("download_url"), jsonValue(downloadUrl)}};
}
