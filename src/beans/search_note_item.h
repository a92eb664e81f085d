#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

// One earlier search: a row of TABLE_SEARCH_LIST.
struct SearchNoteItem {
    QString content;
    QString userId;
    QString createTime;  // milliseconds, as text

    static SearchNoteItem fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
};

// The local thumbnail of a note's video: a row of TABLE_SEARCH_VIDEOTHUMNNAIL.
struct VideoThumbnail {
    QString userId;
    QString uniqueId;
    QString videothumnnail;  // the thumbnail file path

    static VideoThumbnail fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
};
