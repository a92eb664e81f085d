/*
 * Holds an id and an optional visibility flag, where an unset flag means the message gave no
 * usable value.
 */
#pragma once

#include "beans/portrait_category_model.h"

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
