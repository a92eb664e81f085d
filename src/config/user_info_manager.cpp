/*
 * Serves the signed-in user from a cached record that is read from the key-value store on first
 * need. getUserId and getNameSpace go through getUserInfo, so they too may trigger that read.
 * Saving writes the store and the cache, clearing empties both, and forgetCache drops just the
 * copy in memory. The singleton holds the cache and the last unreadable text.
 */
#include "config/user_info_manager.h"

#include "utils/app_storage_util.h"
#include "utils/log_utils.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {
const QString kUserKey = QStringLiteral("user");
const QString kTokenKey = QStringLiteral("authToken");
}  // namespace

UserInfoManager& UserInfoManager::instance() {
    static UserInfoManager singleton;
    return singleton;
}

std::optional<UserInfo> UserInfoManager::getUserInfo() {
    UserInfoManager& self = instance();
    if (self.m_user) return self.m_user;
    const QString stored = AppStorageUtil::getString(kUserKey, QString());
    if (stored.isEmpty()) return std::nullopt;
    // The same bad text is neither parsed nor logged again; once the store holds a different text,
    // that one is tried.
    if (!self.m_unreadable.isNull() && stored == self.m_unreadable) return std::nullopt;

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &parseError);
    QString error;
    std::optional<UserInfo> user;
    if (parseError.error != QJsonParseError::NoError)
        error = parseError.errorString();
    else if (!doc.isObject())
        error = QStringLiteral("not a JSON object");
    else
        user = UserInfo::fromJson(doc.object(), &error);
    if (!user) {
        self.m_unreadable = stored;
        LogUtils::e(QStringLiteral("读取用户信息失败，按未登录处理 =======> ") + error);
        return std::nullopt;
    }
    // Comes before the user is cached or returned, so the token is registered with the log before
    // a caller can get hold of it.
    LogUtils::registerSecret(user->token);
    self.m_unreadable.clear();
    self.m_user = user;
    return user;
}

QString UserInfoManager::getUserId() {
    const auto user = getUserInfo();
    return user && !user->userId.isNull() ? user->userId : QStringLiteral("");
}

QString UserInfoManager::getNameSpace() {
    const auto user = getUserInfo();
    return user && !user->nameSpace.isNull() ? user->nameSpace : QStringLiteral("");
}

bool UserInfoManager::saveUserInfo(const UserInfo& info) {
    LogUtils::registerSecret(info.token);
    const QString text = QString::fromUtf8(QJsonDocument(info.toJson()).toJson(QJsonDocument::Compact));
    const bool stored = AppStorageUtil::put(kUserKey, text);
    if (!stored) LogUtils::e(QStringLiteral("保存用户信息失败"));
    UserInfoManager& self = instance();
    // The cache is set even when the write failed: the user then counts as signed in until the
    // cache is dropped, while the caller gets false.
    self.m_user = info;
    self.m_unreadable.clear();
    return stored;
}

void UserInfoManager::clear() {
    UserInfoManager& self = instance();
    self.m_user.reset();
    self.m_unreadable.clear();
    AppStorageUtil::remove(kUserKey);
    AppStorageUtil::remove(kTokenKey);
}

void UserInfoManager::forgetCache() {
    UserInfoManager& self = instance();
    self.m_user.reset();
    self.m_unreadable.clear();
}
