/*
 * Converts the account record, the stored sync times and the login parameters to JSON, and reads
 * the first two back. UserInfo is read strictly: a missing or null key is fine, but a value of the
 * wrong type rejects the record. CatchUserInfo is read leniently and reports no failure.
 * LoginParamsModel is only written here.
 */
#include "beans/user_info.h"

#include "utils/lenient_json.h"

#include <cmath>

using LenientJson::jsonValue;
using LenientJson::text;

namespace {

// Takes the key alone and builds the message itself; returning false lets the readers below fail
// in one statement.
bool fail(QString* error, const QString& key) {
    if (error) *error = QStringLiteral("\"%1\" has the wrong type").arg(key);
    return false;
}

// True means "no type error", not "a value was found": for an absent or null key `out` keeps its
// default.
bool readText(const QJsonObject& map, const QString& key, QString* out, QString* error) {
    const QJsonValue v = map.value(key);
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isString()) return fail(error, key);
    *out = v.toString();
    return true;
}

bool readInt(const QJsonObject& map, const QString& key, std::optional<qint64>* out, QString* error) {
    const QJsonValue v = map.value(key);
    if (v.isUndefined() || v.isNull()) return true;
    // Only a JSON number is accepted; the text "5" fails here, unlike in the readers built on
    // LenientJson.
    if (!v.isDouble()) return fail(error, key);
    const double d = v.toDouble();
    // JSON has a single number type, so whole numbers are told apart by value: 3.0 passes and 3.5
    // fails. Without this check toInteger would turn 3.5 into its default of 0.
    if (d != std::floor(d)) return fail(error, key);
    *out = v.toInteger();
    return true;
}

bool readBool(const QJsonObject& map, const QString& key, std::optional<bool>* out, QString* error) {
    const QJsonValue v = map.value(key);
    if (v.isUndefined() || v.isNull()) return true;
    // The numbers 0 and 1 are not taken as booleans and fail.
    if (!v.isBool()) return fail(error, key);
    *out = v.toBool();
    return true;
}

}  // namespace

std::optional<UserInfo> UserInfo::fromJson(const QJsonObject& map, QString* error) {
    UserInfo u;
    // The chain stops at the first reader that fails, so `error` names that key and later keys are
    // not looked at. A new field needs its reader here and its key in toJson.
    const bool ok = readText(map, QStringLiteral("user_id"), &u.userId, error) &&
                    readText(map, QStringLiteral("token"), &u.token, error) &&
                    readText(map, QStringLiteral("register_time"), &u.registerTime, error) &&
                    readText(map, QStringLiteral("user_name"), &u.userName, error) &&
                    readText(map, QStringLiteral("avatar"), &u.avatar, error) &&
                    readText(map, QStringLiteral("namespace"), &u.nameSpace, error) &&
                    readInt(map, QStringLiteral("lastUpdataTime"), &u.lastUpdataTime, error) &&
                    readInt(map, QStringLiteral("tagLastUpdataTime"), &u.tagLastUpdataTime, error) &&
                    readInt(map, QStringLiteral("is_fill_portrait"), &u.isFillPortrait, error) &&
                    readBool(map, QStringLiteral("is_show_portrait"), &u.isShowPortrait, error);
    // The partly filled record is discarded, so callers get a complete reading or nothing.
    if (!ok) return std::nullopt;
    return u;
}

QJsonObject UserInfo::toJson() const {
    return QJsonObject{
        {QStringLiteral("user_id"), jsonValue(userId)},
        {QStringLiteral("token"), jsonValue(token)},
        {QStringLiteral("register_time"), jsonValue(registerTime)},
        {QStringLiteral("user_name"), jsonValue(userName)},
        {QStringLiteral("avatar"), jsonValue(avatar)},
        {QStringLiteral("namespace"), jsonValue(nameSpace)},
        {QStringLiteral("lastUpdataTime"), jsonValue(lastUpdataTime)},
        {QStringLiteral("tagLastUpdataTime"), jsonValue(tagLastUpdataTime)},
        {QStringLiteral("is_fill_portrait"), jsonValue(isFillPortrait)},
        {QStringLiteral("is_show_portrait"), jsonValue(isShowPortrait)},
    };
}

// The times are held as text here, whereas UserInfo holds its own as integers, so a value moved
// between the two has to be converted.
CatchUserInfo CatchUserInfo::fromJson(const QVariantMap& map) {
    CatchUserInfo c;
    c.userId = text(map.value(QStringLiteral("userId")));
    c.blckLastUpdataTime = text(map.value(QStringLiteral("blckLastUpdataTime")));
    c.tagLastUpdataTime = text(map.value(QStringLiteral("tagLastUpdataTime")));
    return c;
}

QJsonObject CatchUserInfo::toJson() const {
    return QJsonObject{{QStringLiteral("userId"), jsonValue(userId)},
                       {QStringLiteral("blckLastUpdataTime"), jsonValue(blckLastUpdataTime)},
                       {QStringLiteral("tagLastUpdataTime"), jsonValue(tagLastUpdataTime)}};
}

// The five keys are written in every case, and "Source" is a constant with no field behind it.
QJsonObject LoginParamsModel::toParams() const {
    return QJsonObject{{QStringLiteral("phone"), phone},
                       {QStringLiteral("sms_code"), smsCode},
                       {QStringLiteral("Source"), QStringLiteral("")},
                       {QStringLiteral("os_version"), osVersion},
                       {QStringLiteral("dpi"), dpi}};
}
