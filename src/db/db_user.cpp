/*
 * Each call asks UserInfoManager afresh; no id is kept here.
 */
#include "db/db_user.h"

#include "config/user_info_manager.h"

QString DbUser::currentUserId() { return UserInfoManager::getUserId(); }
