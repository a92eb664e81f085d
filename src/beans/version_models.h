#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// The reply of "/v1/sys/version".
struct SysVersion {
    QString latestVersion;
    QString validVersion;
    QString changeBlog;
    QString downloadUrl;

    // Nothing when "is_valid" is present and not an integer, or "date" is
    // present and not text (neither is kept).
    static std::optional<SysVersion> fromJson(const QVariantMap& map, QString* error = nullptr);
};

// A new-version notice: the WebSocket code 403 or the event "httpUpdateVersion".
struct APPVersionSocketModel {
    QString version;
    QString releaseContent;
    std::optional<qint64> isRequired;  // 1 forces the update
    QString downloadUrl;

    static APPVersionSocketModel fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
};
