/*
 * Answers a request for the update dialog with one info line in the log.
 */
#include "utils/download_update_helper.h"

#include "utils/log_utils.h"

void DownloadUpdateHelper::showUpdateDialog(QObject*) {
    LogUtils::i(QStringLiteral("update dialog: the self-update is not available in this build"));
}
