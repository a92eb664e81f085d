#include "utils/session_state.h"

#include "beans/user_info_manager.h"
#include "offline/sending_notes.h"
#include "offline/upload_path_guard.h"
#include "utils/app_storage_util.h"
#include "utils/oss/oss_token_manager.h"

namespace SessionState {

void clear() {
    // A removal the store cannot write still holds for this run (the store logs it).
    UserInfoManager::clear();
    AppStorageUtil::remove(QStringLiteral("userId"));
    OssTokenManager::instance().reset();
    SendingNotes::clear();
    UploadPathGuard::clearSession();
}

}  // namespace SessionState
