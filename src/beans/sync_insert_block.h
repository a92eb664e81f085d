#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// One tag-link change inside a pushed note: action 1 adds the link, 2 removes it.
struct BlockTags {
    QString uniqueId;
    QString name;
    std::optional<qint64> action;

    static BlockTags fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
};

// One attachment change inside a pushed note: action 2 removes it, any other
// value adds or updates it.
struct Attachment {
    QString fileId;
    std::optional<qint64> action;
    QString name;
    std::optional<qint64> size;
    std::optional<qint64> duration;
    QString path;
    QString url;

    static Attachment fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
};

// The payload of the push "sync_insert_block": a note created elsewhere.
struct SyncInsertBlock {
    QString uniqueId;
    QString type;  // a block-type number on the wire, held as its name
    std::optional<QVariantList> content;  // the operation maps
    QJsonObject attr;
    std::optional<qint64> status;
    std::optional<qint64> isCollect;
    std::optional<qint64> isTodo;
    QString todoTime;
    std::optional<QList<BlockTags>> blockTags;
    std::optional<QList<Attachment>> attachment;
    std::optional<QJsonArray> quotes;
    std::optional<qint64> shareParseTaskStatus;  // 2 extraction succeeded, 3 it failed

    // Fails (nothing, with `error`) when "type" is missing or not an
    // integer, or "content" is text that is not a JSON list.
    static std::optional<SyncInsertBlock> fromJson(const QVariantMap& map, QString* error = nullptr);
    QJsonObject toJson() const;
};
