#pragma once

#include "beans/content_bean.h"
#include "beans/content_item.h"
#include "beans/media.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// Link-extraction requests and their result.
struct ParseTask {
    QString uniqueId;
    QList<ContentItem> content;
    QJsonObject toJson() const;
};

struct ReParseTask {
    QString uniqueId;
    QString url;
    QJsonObject toJson() const;
};

struct CancelParseTask {
    QString uniqueId;
    QJsonObject toJson() const;
};

// One extracted resource: a file, or an address.
struct Resources {
    std::optional<Media> attachment;
    QString resources;

    // Nothing when "attachment" is present and not a map.
    static std::optional<Resources> fromJson(const QVariantMap& map, QString* error = nullptr);
    QJsonObject toJson() const;
};

struct ParseTaskResult {
    QString uniqueId;
    QString type;  // block-type name
    std::optional<QList<Resources>> resources;
    // A new note built from the extracted content (with an id of its own;
    // the caller copies what it needs). Empty when the content is missing
    // or cannot be read.
    std::optional<ContentBean> content;

    // Nothing when "resources" is neither absent, "null" nor a list of valid resources.
    static std::optional<ParseTaskResult> fromJson(const QVariantMap& map, QString* error = nullptr);
};
