#pragma once

#include <QString>

// Which local files may be sent to the object store. Rows of the database can
// come from the server (pulls, pushes), so a path in a row is outside input.
// A file may leave the machine when it lies in the signed-in user's own data
// folder (where the application keeps the user's pictures, recordings and
// files), or when the user picked it. Never allowed, picked or not: the rest
// of the application folder (the key-value store, the database, the settings,
// other users' folders) and the settings file and private key wherever the
// settings put them. Links are resolved first, so a link cannot lead out.
//
// Picked files are remembered per user in the owner-only key-value store
// ("uploadPickedFiles"), so a note written offline with such a file is still
// sent after a restart, and only for the user who picked it.
class UploadPathGuard {
public:
    // The file picker, drops and paste handlers tell the guard what the user chose.
    static void allowPicked(const QString& path);
    // Forgets this run's picks (sign-out, token expiry); what the store keeps
    // for each user stays with that user.
    static void clearSession();

    // True when the file exists and may be sent; a refusal is logged.
    static bool isAllowed(const QString& path);
};
