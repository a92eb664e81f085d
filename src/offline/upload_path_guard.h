#pragma once

#include <QString>

// Which local files may be sent to the object store. Rows of the database can
// come from the server (pulls, pushes), so a path in a row is outside input:
// only files inside the application's own folder, or files the user picked in
// this session, may leave the machine.
class UploadPathGuard {
public:
    // The file picker and paste handlers tell the guard what the user chose.
    static void allowPicked(const QString& path);
    static void clearPicked();

    // True when the file exists and lies inside the application folder or was
    // picked; a refusal is logged.
    static bool isAllowed(const QString& path);
};
