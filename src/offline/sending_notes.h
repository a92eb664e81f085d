#pragma once

#include <QSet>
#include <QString>

// The notes being sent right now, shared by every sender of a new note (the
// composer's send and the offline replay). A note enters with its first
// upload-token request and leaves with the server's reply (or the failure that
// ends the attempt), so no note is ever sent twice at the same time.
class SendingNotes {
public:
    // Claims the note; false when another sender already holds it.
    static bool tryBegin(const QString& uniqueId);
    static void end(const QString& uniqueId);
    static bool contains(const QString& uniqueId);
    static int count();
    static void clear();  // sign-out


private:
    static QSet<QString>& set();
};
