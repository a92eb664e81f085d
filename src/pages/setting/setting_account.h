#pragma once

#include "utils/async.h"

#include <QString>

class AppRouter;
class QObject;
class SocketManagerUtil;

// What the settings page does to the account, apart from its views: the
// nickname and avatar change over "update_user_info", the sign-out, the
// account removal and the local clean-up every sign-out ends with.
class SettingAccount {
public:
    SettingAccount() = delete;

    // The request text of "update_user_info": "unique_id" always, "name"
    // as typed (not trimmed) when not empty, "avatar" when not empty; keys
    // in order.
    static QString userInfoRequest(const QString& userId, const QString& name, const QString& avatar);

    // Sends the change and, when the server answers 200, stores it in the
    // cached user (the name for a name change, the avatar for an avatar
    // change; an empty user when none is cached). done(true) then, done(false)
    // for any other code, with nothing changed. The store runs even when
    // `context` is gone; only `done` is dropped with it.
    static void sendUserInfo(const QString& name, const QString& avatar, bool updataAvatar, QObject* context,
                             Completion<bool> done);
    static void sendUserInfo(const QString& name, const QString& avatar, bool updataAvatar, QObject* context,
                             Completion<bool> done, SocketManagerUtil& channel);

    // Posts "/v1/user/logout" and, whatever it answers, runs goLoginPage.
    static void logout(AppRouter* router, QObject* context, Completion<> done = {});
    // The account removal. A guest (as recorded at sign-in) shares one
    // account with every other guest: it is only signed out. Otherwise posts
    // "/v1/user/unregister"; only a confirmed removal deletes the user's rows
    // and data folder and runs goLoginPage (done(true)). Without the
    // server's confirmation "注销失败，请稍后再试" shows and the user stays
    // signed in (done(false)).
    static void removeAccount(AppRouter* router, QObject* context, Completion<bool> done = {});

    // The local clean-up, in order: the user and its keys, the window
    // geometry, the questionnaire's shown mark, the page controllers, the
    // channel, every bus listener; then the router goes to "/login".
    static void goLoginPage(AppRouter* router);

    // Removes the user's data folder under the application folder; never
    // anything else (an id that is not a plain folder name removes nothing).
    static bool removeUserFolder(const QString& userId);

    static constexpr const char* kRemoveFailed = "注销失败，请稍后再试";
};
