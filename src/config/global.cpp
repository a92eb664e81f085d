/*
 * Defines the process-wide values as they stand before start-up fills them in: the network counts
 * as connected, no update is offered and both page flags are false.
 */
#include "config/global.h"

AppEnvironment Global::runEnv = AppEnvironment::release;
Observable<bool> Global::isNetWorkConnect{true};
QSizeF Global::windowSize{0, 0};
Observable<QString> Global::newVersion{QStringLiteral("1.0.0")};
QString Global::appVersion;
QString Global::osVersion;
int Global::displayWidth = 0;
int Global::displayHeight = 0;
int Global::displayRatio = 0;
QStringList Global::UnUpdateList;
bool Global::isUpataSys = false;
bool Global::isForceUpataSys = false;
SysVersion Global::profile;
QStringList Global::changeBlog;

bool isLoginPage = false;
bool isDetailViewOpen = false;
