#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>
#include <optional>

// One attachment of a note. Before upload, `path` and `url` hold the local
// path; afterwards the storage path and address.
struct Media {
    QString id;  // file id; a locally made one is a ULID plus the user's namespace
    QString path;
    QString url;
    QString locationThumbPath;  // local thumbnail file (videos)
    QString locationPath;       // local copy of the file
    QString name;
    QString type;  // block-type name of the attachment's kind; not serialised
    QString createTime = QLatin1String("");  // seconds, as text
    std::optional<qint64> isTranslationText;
    QString translationText;
    qint64 size = 0;
    std::optional<qint64> duration;
    // 1 added locally and unconfirmed, 2 removed in an edit and unconfirmed, 0 in step.
    std::optional<qint64> action;
    QJsonValue metaInfo;  // carried as is

    static Media fromJson(const QVariantMap& map);
    static Media fromJson(const QJsonObject& map) { return fromJson(map.toVariantMap()); }
    QJsonObject toJson() const;
};

// The attachment record sent to the server in a note upload.
struct UpdateMedia {
    QString fileId;
    std::optional<qint64> action;
    QString url;
    QString name;
    qint64 size = 0;
    QString path;
    std::optional<qint64> createTime;
    std::optional<qint64> duration;

    QJsonObject toJson() const;
};
