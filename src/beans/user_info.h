#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// The signed-in user, as the sign-in reply and the user-information request
// deliver it. All fields optional; the key is the same in both directions.
struct UserInfo {
    QString userId;        // "user_id"
    QString token;         // "token": a secret, never logged
    QString registerTime;  // "register_time"
    QString userName;      // "user_name"
    QString avatar;        // "avatar": address or storage path
    QString nameSpace;     // "namespace": suffix of every locally made note and file id
    std::optional<qint64> lastUpdataTime;
    std::optional<qint64> tagLastUpdataTime;
    std::optional<qint64> isFillPortrait;  // "is_fill_portrait"
    std::optional<bool> isShowPortrait;    // "is_show_portrait"

    // Texts must be text, the three integers integers and the flag a
    // boolean (each may be absent or null); anything else fails the read.
    static std::optional<UserInfo> fromJson(const QJsonObject& map, QString* error = nullptr);
    // All ten keys, empty values as null.
    QJsonObject toJson() const;
};

// One row of TABLE_USERINFO_CATCH: the user's last pull times, as texts.
struct CatchUserInfo {
    QString userId;
    QString blckLastUpdataTime;
    QString tagLastUpdataTime;

    static CatchUserInfo fromJson(const QVariantMap& map);
    QJsonObject toJson() const;
};

// The form of the sign-in request.
struct LoginParamsModel {
    QString phone;
    QString smsCode;  // a secret: register it before anything may log it
    QString source;   // not sent: "Source" is always ""
    QString osVersion;
    QString dpi;

    // Sorted keys: "Source", "dpi", "os_version", "phone", "sms_code".
    QJsonObject toParams() const;
};
