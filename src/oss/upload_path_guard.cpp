#include "oss/upload_path_guard.h"

#include "config/user_info_manager.h"
#include "utils/app_paths.h"
#include "utils/app_settings.h"
#include "utils/app_storage_util.h"
#include "utils/log_utils.h"
#include "utils/path_helper.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <filesystem>
#include <system_error>

namespace {
const QString kPickedKey = QStringLiteral("uploadPickedFiles");

// This run's picks, per user: they hold even when the store could not keep them.
QHash<QString, QSet<QString>>& sessionPicked() {
    static QHash<QString, QSet<QString>> s;
    return s;
}

// Resolves links and "..", so a path cannot leave a folder by its spelling.
QString canonical(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath(); }

bool inside(const QString& file, const QString& folder) { return AppPaths::isInside(file, folder); }

// The same file under another name too (a hard link).
bool sameFile(const QString& a, const QString& b) {
    if (b.isEmpty()) return false;
    std::error_code ec;
    const bool same = std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                                  std::filesystem::path(b.toStdU16String()), ec);
    return !ec && same;
}

// The application's secrets that the settings may place outside its folder.
bool isSecret(const QString& file) {
    for (const QString& secret : {AppStorageUtil::filePath(), AppSettings::settingsFile(), AppSettings::ossPrivateKeyFile()})
        if (sameFile(file, secret)) return true;
    return false;
}

QJsonObject storedAll() { return AppStorageUtil::get(kPickedKey, QJsonObject()).toObject(); }

bool storedPicked(const QString& userId, const QString& file) {
    if (userId.isEmpty()) return false;
    const QJsonValue list = storedAll().value(userId);
    return list.isArray() && list.toArray().contains(QJsonValue(file));
}

// Adds the file to the user's list; files gone since are dropped on the way,
// so the list does not grow without end.
void storePicked(const QString& userId, const QString& file) {
    QJsonObject all = storedAll();
    QJsonArray kept;
    for (const QJsonValue& entry : all.value(userId).toArray()) {
        const QString path = entry.toString();
        if (!path.isEmpty() && path != file && QFileInfo(path).isFile()) kept.append(path);
    }
    kept.append(file);
    all.insert(userId, kept);
    if (!AppStorageUtil::put(kPickedKey, all))
        LogUtils::e(QStringLiteral("保存已选文件失败，仅本次运行有效 =======> ") + file);
}

bool refuse(const QString& path, const char* why) {
    LogUtils::e(QStringLiteral("拒绝上传 =======> %1 (%2)").arg(path, QString::fromLatin1(why)));
    return false;
}
}  // namespace

void UploadPathGuard::allowPicked(const QString& path) {
    const QString c = canonical(path);
    if (c.isEmpty()) return;
    const QString userId = UserInfoManager::getUserId();
    QSet<QString>& mine = sessionPicked()[userId];
    if (mine.contains(c)) return;
    mine.insert(c);
    if (!userId.isEmpty()) storePicked(userId, c);
}

void UploadPathGuard::clearSession() { sessionPicked().clear(); }

bool UploadPathGuard::isAllowed(const QString& path) {
    const QString c = canonical(path);
    if (c.isEmpty() || !QFileInfo(c).isFile()) return refuse(path, "no such file");
    if (isSecret(c)) return refuse(path, "a file of the application's own");
    const QString userId = UserInfoManager::getUserId();
    if (!userId.isEmpty() && inside(c, PathHelper::instance().getHomePath())) return true;
    // Everything else there is the application's own (store, database,
    // settings, keys) or another user's, and never leaves, even when picked.
    if (inside(c, AppPaths::appFolder())) return refuse(path, "inside the application folder");
    if (sessionPicked().value(userId).contains(c) || storedPicked(userId, c)) return true;
    return refuse(path, "neither in the user's folder nor picked");
}
