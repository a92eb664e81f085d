#pragma once

class QObject;

// The installer download and the update dialog. Until the self-update is
// built, no update is ever offered, so there is nothing to show.
class DownloadUpdateHelper {
public:
    DownloadUpdateHelper() = delete;
    // Opens the update dialog for the version the check found; `context` is
    // the view it belongs to. Shows nothing yet (logged).
    static void showUpdateDialog(QObject* context);
};
