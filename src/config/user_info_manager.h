#pragma once

#include "beans/user_info.h"

#include <QString>
#include <optional>

// The process-wide holder of the signed-in user. The record is cached in
// memory and persisted as JSON text under "user" in the owner-only
// key-value store. Its token is registered as a log secret as soon as it is
// read or set. A stored record that cannot be read means "signed out": it
// is logged (without its content, which holds the token) and never cached.
class UserInfoManager {
public:
    // The cached user; else the stored one (then cached); else nothing.
    static std::optional<UserInfo> getUserInfo();
    // The user's id, or "" when nobody is signed in. Never fails, never waits.
    static QString getUserId();
    // The user's namespace, or "".
    static QString getNameSpace();
    // Persists and caches the user; false when the store could not write it.
    static bool saveUserInfo(const UserInfo& info);
    // Forgets the user: the cache and the keys "user" and "authToken" (the
    // key "userId" stays).
    static void clear();
    // Drops the in-memory copy only, as a restart of the process would.
    static void forgetCache();

private:
    UserInfoManager() = default;
    static UserInfoManager& instance();

    std::optional<UserInfo> m_user;
    // The stored text last found unreadable, so it is logged once, not on
    // every id lookup.
    QString m_unreadable;
};
