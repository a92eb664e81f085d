#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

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
    static void clear();  // sign-out (waiters run)
    // Runs `then` on a later turn, unless `context` died, once none of
    // `uniqueIds` is being sent any more.
    static void whenNoneOf(QSet<QString> uniqueIds, QObject* context, std::function<void()> then);

private:
    struct Waiter {
        QSet<QString> ids;
        QPointer<QObject> context;
        std::function<void()> then;
    };
    static QSet<QString>& set();
    static QList<Waiter>& waiters();
    static void wakeWaiters();
};
