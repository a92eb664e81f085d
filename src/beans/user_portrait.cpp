#include "beans/user_portrait.h"

#include "beans/lenient_json.h"

namespace {

bool fail(QString* error, const QString& key) {
    if (error) *error = QStringLiteral("\"%1\" is missing or has the wrong type").arg(key);
    return false;
}

bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return LenientJson::intOrNull(v).has_value();
    default:
        return false;
    }
}

bool requireInt(const QVariantMap& map, const QString& key, qint64* out, QString* error) {
    const QVariant v = map.value(key);
    if (!isInteger(v)) return fail(error, key);
    *out = *LenientJson::intOrNull(v);
    return true;
}

bool requireText(const QVariantMap& map, const QString& key, QString* out, QString* error) {
    const QVariant v = map.value(key);
    if (v.typeId() != QMetaType::QString) return fail(error, key);
    *out = v.toString();
    return true;
}

}  // namespace

UserPortraitWSModel UserPortraitWSModel::fromJson(const QVariantMap& map) {
    UserPortraitWSModel m;
    if (LenientJson::has(map, QStringLiteral("unique_id")))
        m.uniqueId = LenientJson::text(map.value(QStringLiteral("unique_id")));
    const QVariant show = map.value(QStringLiteral("is_show_portrait"));
    if (show.typeId() == QMetaType::Bool) m.isShowPortrait = show.toBool();
    return m;
}

QJsonObject UserPortraitWSModel::toJson() const {
    return QJsonObject{{QStringLiteral("unique_id"), LenientJson::jsonValue(uniqueId)},
                       {QStringLiteral("is_show_portrait"), LenientJson::jsonValue(isShowPortrait)}};
}

std::optional<PortraitItem> PortraitItem::fromJson(const QVariantMap& map, QString* error) {
    PortraitItem item;
    if (!requireInt(map, QStringLiteral("id"), &item.id, error) ||
        !requireText(map, QStringLiteral("name"), &item.name, error) ||
        !requireInt(map, QStringLiteral("type"), &item.type, error) ||
        !requireText(map, QStringLiteral("icon"), &item.icon, error))
        return std::nullopt;
    const QVariant relation = map.value(QStringLiteral("relation"));
    if (relation.typeId() == QMetaType::QVariantMap) {
        auto nested = PortraitCategoryModel::fromJson(relation.toMap(), error);
        if (!nested) return std::nullopt;
        item.relation = std::make_shared<PortraitCategoryModel>(std::move(*nested));
    }
    return item;
}

std::optional<PortraitCategoryModel> PortraitCategoryModel::fromJson(const QVariantMap& map, QString* error) {
    PortraitCategoryModel m;
    if (!requireInt(map, QStringLiteral("id"), &m.id, error) ||
        !requireText(map, QStringLiteral("name"), &m.name, error) ||
        !requireText(map, QStringLiteral("title"), &m.title, error) ||
        !requireInt(map, QStringLiteral("parent_id"), &m.parentId, error) ||
        !requireInt(map, QStringLiteral("level"), &m.level, error) ||
        !requireInt(map, QStringLiteral("sort"), &m.sort, error))
        return std::nullopt;
    const QVariant inputTitle = map.value(QStringLiteral("input_title"));
    if (inputTitle.typeId() == QMetaType::QString)
        m.inputTitle = inputTitle.toString();
    else if (LenientJson::has(map, QStringLiteral("input_title")))
        return fail(error, QStringLiteral("input_title")), std::nullopt;

    const QVariant children = map.value(QStringLiteral("children"));
    if (LenientJson::has(map, QStringLiteral("children"))) {
        if (children.typeId() != QMetaType::QVariantList) return fail(error, QStringLiteral("children")), std::nullopt;
        for (const QVariant& child : children.toList()) {
            auto parsed = fromJson(child.toMap(), error);
            if (!parsed) return std::nullopt;
            m.children.append(std::move(*parsed));
        }
    }
    const QVariant portraits = map.value(QStringLiteral("portraits"));
    if (portraits.typeId() != QMetaType::QVariantList) return fail(error, QStringLiteral("portraits")), std::nullopt;
    for (const QVariant& p : portraits.toList()) {
        auto parsed = PortraitItem::fromJson(p.toMap(), error);
        if (!parsed) return std::nullopt;
        m.portraits.append(std::move(*parsed));
    }
    return m;
}
