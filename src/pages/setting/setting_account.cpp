#include "pages/setting/setting_account.h"

#include "app/global_action.h"
#include "app/session_state.h"
#include "config/user_info_manager.h"
#include "db/db_user_data.h"
#include "http/dio_manager.h"
#include "pages/app_routes.h"
#include "pages/content/user_portrait/user_portrait_view.h"
#include "pages/page_controllers.h"
#include "socket/scoket_hepper.h"
#include "socket/socket_servers.h"
#include "utils/app_paths.h"
#include "utils/app_storage_util.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"
#include "utils/toast_util.h"
#include "widget/quill_screen/cache_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

const QString kUserInfoEvent = QStringLiteral("update_user_info");

// The stored time of the questionnaire's last showing; with it gone the
// questionnaire may be asked again after the next sign-in.
const QString kPortraitShownKey = QStringLiteral("lastUserPortraitDateTime");

void storeAccepted(const QString& name, const QString& avatar, bool updataAvatar) {
    UserInfo user = UserInfoManager::getUserInfo().value_or(UserInfo());
    if (updataAvatar)
        user.avatar = avatar;
    else
        user.userName = name;
    if (!UserInfoManager::saveUserInfo(user)) LogUtils::e(QStringLiteral("保存用户信息失败"));
}

}  // namespace

QString SettingAccount::userInfoRequest(const QString& userId, const QString& name, const QString& avatar) {
    // QJsonObject keeps its keys sorted, which is the order the server expects.
    QJsonObject request{{"unique_id", userId}};
    if (!name.isEmpty()) request.insert(QStringLiteral("name"), name);
    if (!avatar.isEmpty()) request.insert(QStringLiteral("avatar"), avatar);
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

void SettingAccount::sendUserInfo(const QString& name, const QString& avatar, bool updataAvatar, QObject* context,
                                  Completion<bool> done) {
    sendUserInfo(name, avatar, updataAvatar, context, std::move(done), SocketManagerUtil::instance());
}

void SettingAccount::sendUserInfo(const QString& name, const QString& avatar, bool updataAvatar, QObject* context,
                                  Completion<bool> done, SocketManagerUtil& channel) {
    const QString request = userInfoRequest(UserInfoManager::getUserId(), name, avatar);
    QPointer<QObject> owner(context);
    // The channel is the callback's context: a reply after the page has gone
    // still reaches the cached user.
    channel.sendMessage(ScoketHepper::getSendRequestModel(kUserInfoEvent, kUserInfoEvent, request), &channel,
                        [=](const SendResponseModel& reply) {
                            const bool accepted = reply.code == 200;
                            if (accepted) storeAccepted(name, avatar, updataAvatar);
                            if (owner && done) done(accepted);
                        });
}

void SettingAccount::logout(AppRouter* router, QObject* context, Completion<> done) {
    QPointer<AppRouter> target(router);
    QPointer<QObject> owner(context);
    // Signing out never waits on the server: any answer, or none, ends here,
    // even when the page that asked has gone meanwhile.
    DioManager& http = DioManager::getInstance();
    http.postFormThen(QStringLiteral("/v1/user/logout"), QJsonObject(), &http, [target, owner, done](const QJsonValue&) {
        goLoginPage(target);
        if (owner && done) done();
    });
}

void SettingAccount::removeAccount(AppRouter* router, QObject* context, Completion<bool> done) {
    if (SessionState::isGuest()) {
        logout(router, context, [done] {
            if (done) done(true);
        });
        return;
    }
    QPointer<AppRouter> target(router);
    QPointer<QObject> owner(context);
    const QString userId = UserInfoManager::getUserId();
    DioManager& http = DioManager::getInstance();
    http.postFormThen(QStringLiteral("/v1/user/unregister"), QJsonObject(), &http, [=](const QJsonValue& result) {
        if (result.isNull() || result.isUndefined()) {
            // Nothing was removed on the server: the user keeps everything here too.
            ToastUtil::showErrorToast(owner, QString::fromUtf8(kRemoveFailed));
            if (owner && done) done(false);
            return;
        }
        DbUserData::removeAllRows(userId);
        removeUserFolder(userId);
        goLoginPage(target);
        if (owner && done) done(true);
    });
}

bool SettingAccount::removeUserFolder(const QString& userId) {
    const QString app = AppPaths::appFolder();
    if (app.isEmpty() || userId.isEmpty() || AppPaths::safeBaseName(userId) != userId) return false;
    const QString folder = AppPaths::safeJoin(app, userId);
    if (folder.isEmpty()) return false;
    // A link in the folder's place would lead out of the application folder.
    const QFileInfo info(folder);
    if (!info.exists()) return true;
    if (info.isSymLink() || !info.isDir()) return QFile::remove(folder);
    const bool removed = QDir(folder).removeRecursively();
    if (!removed) LogUtils::e(QStringLiteral("删除用户文件夹失败"));
    return removed;
}

void SettingAccount::goLoginPage(AppRouter* router) {
    // The user, "user", "authToken" and "userId", and the rest of the session.
    SessionState::clear();
    AppStorageUtil::remove(QStringLiteral("userId"));
    AppStorageUtil::remove(QStringLiteral("authToken"));
    GlobalAction::removeScreenSize();
    AppStorageUtil::remove(kPortraitShownKey);
    UserPortraitView::allowAgain();
    PageControllers::removeAll();
    // After the composer has gone (it keeps its draft as it closes): the next
    // account must not find this one's unsent text in its composer.
    AppStorageUtil::remove(CacheDocument::kKey);
    SocketServers::closeSocket();
    EventBus::instance().clear();
    if (router) router->go(QStringLiteral("/login"));
}
