#include "db/db_user.h"

#include "beans/user_info_manager.h"

QString DbUser::currentUserId() { return UserInfoManager::getUserId(); }
