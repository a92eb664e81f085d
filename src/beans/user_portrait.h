#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

// The payload of the push "sync_user_portrait".
struct UserPortraitWSModel {
    QString uniqueId;
    std::optional<bool> isShowPortrait;

    static UserPortraitWSModel fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
};

struct PortraitCategoryModel;

// One answer of the profile questionnaire.
struct PortraitItem {
    qint64 id = 0;
    QString name;
    qint64 type = 0;
    QString icon;
    std::shared_ptr<PortraitCategoryModel> relation;  // a nested category, or none

    static std::optional<PortraitItem> fromJson(const QVariantMap& map, QString* error = nullptr);
};

// One category of the profile questionnaire (the reply of "/v1/portrait_category").
// The readers require every mandatory key with its type: a reply that
// breaks them gives nothing, and the caller shows nothing.
struct PortraitCategoryModel {
    qint64 id = 0;
    QString name;
    QString title;
    QString inputTitle;  // optional
    qint64 parentId = 0;
    qint64 level = 0;
    qint64 sort = 0;
    QList<PortraitCategoryModel> children;
    QList<PortraitItem> portraits;

    static std::optional<PortraitCategoryModel> fromJson(const QVariantMap& map, QString* error = nullptr);
};
