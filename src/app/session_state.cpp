#include "app/session_state.h"

#include "config/user_info_manager.h"
#include "offline/note_sync_state.h"
#include "offline/sending_notes.h"
#include "oss/oss_token_manager.h"
#include "oss/upload_path_guard.h"
#include "utils/app_storage_util.h"

namespace SessionState {

namespace {
const QString kSignInModeKey = QStringLiteral("signInMode");
}

void clear() {
    // A removal the store cannot write still holds for this run (the store logs it).
    UserInfoManager::clear();
    AppStorageUtil::remove(QStringLiteral("userId"));
    OssTokenManager::instance().reset();
    SendingNotes::clear();
    // The next sign-in finds what this session left half-sent.
    NoteSyncState::forgetRecovered();
    UploadPathGuard::clearSession();
    AppStorageUtil::remove(kSignInModeKey);
}

bool recordSignInMode(SignInMode mode) {
    return AppStorageUtil::put(kSignInModeKey, mode == SignInMode::guest ? QStringLiteral("guest") : QStringLiteral("sms"));
}

bool isGuest() { return AppStorageUtil::getString(kSignInModeKey) == QLatin1String("guest"); }

}  // namespace SessionState
