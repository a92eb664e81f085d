#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

// The saves of one note, in the order they were made. Each save takes a
// ticket when it starts; its network part (uploads, the request, the reply)
// runs only once the note's earlier saves have had their replies, so the
// server receives the edits in order, and a reply is applied to the note
// only while its save is still the newest one, so an older save's late
// reply never writes its content over a newer save's.
class EditSaveQueue {
public:
    EditSaveQueue() = delete;

    // The network part of a save; it calls `done` exactly once, when its
    // reply has been applied or it ended otherwise.
    using Job = std::function<void(std::function<void()> done)>;

    // A new save of the note: its ticket.
    static int begin(const QString& uniqueId);
    // Whether no save of the note was made after the one with this ticket.
    static bool isLatest(const QString& uniqueId, int ticket);
    // Runs the job now when no save of the note is under way, else after
    // the ones before it.
    static void run(const QString& uniqueId, Job job);
    // Saves of the note whose network part has not ended (running or waiting).
    static int unfinished(const QString& uniqueId);

private:
    struct Entry {
        int latest = 0;
        bool running = false;
        QList<Job> waiting;
    };
    static QHash<QString, Entry>& entries();
    static void start(const QString& uniqueId, Job job);
    static void next(const QString& uniqueId);
};
