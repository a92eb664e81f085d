#pragma once

// What the convergence run compares: per note the facts a user sees and the
// service keeps (text, flags, tags, quotes, follow-up parent, files), read
// the same way from a client's database and from the development server.

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class DevStore;

namespace convergence {

struct NoteFacts {
    QString text;          // the plain text, quotes left out, trimmed
    QString delta;         // the whole Delta through the codec: formatting, lists and ticks included
    QString type;          // the note's kind, as its number
    qint64 created = 0;    // create time in seconds (the order of follow-up records)
    int status = 1;        // 1 live, 2 in the recycle bin
    int collect = 0;
    int todo = 0;
    QString parent;        // the parent of a follow-up record
    QStringList tags;      // sorted, each once
    QStringList quotes;    // quoted notes' unique ids, in the note's order
    QStringList files;     // attachments "<file id>|<name>", in order
    QString sync;          // "<isUploadSuccess>/<noteStatus>" of a local row; empty for the server

    QJsonObject toJson() const;
    static NoteFacts fromJson(const QJsonObject& o);
    // The facts both sides must agree on (everything but `sync`), as one
    // comparable text per field.
    QMap<QString, QString> fields() const;
};

using Notes = QMap<QString, NoteFacts>;  // by unique id

// The signed-in user's notes in the open database; notes deleted for good
// (status -1) count as absent.
Notes localNotes(const QString& userId);
// Live tag names of the local tag table, sorted.
QStringList localTags(const QString& userId);
// The tag pane's fixed views' counters, "<view>=<count>" in a fixed order,
// as the open database counts them now.
QStringList localViewCounts();

Notes serverNotes(const DevStore& store, const QString& userId);
QStringList serverTags(const DevStore& store, const QString& userId);

QJsonObject toJson(const Notes& notes);
Notes notesFromJson(const QJsonObject& o);

// Whether a local row is in step: sent, with no pending change.
bool inStep(const NoteFacts& local);

// Whether a client's clock step may end: every request the step sent (the
// ids waiting now that did not wait before it) has its answer. A request
// that waited before goes on waiting across steps, and a count alone would
// take its answer for the step's own (a ping then went unanswered until the
// next tick took the channel for dead, again and again).
bool stepAnswered(const QStringList& waitingBefore, const QStringList& waitingNow);

// What a result of the service (a transcript, a polish, a link's
// extraction) changed when a device applied it: the content fields of the
// note that differ from before it (text, Delta, type, tags, quotes, files).
// A star, to-do or status changed meanwhile came from elsewhere.
QMap<QString, QString> resultChanges(const NoteFacts& before, const NoteFacts& after);

// Whether the service, not the user, gives this field of a note made by an
// operation of this kind: a link's waiting note is made by the service with
// its task, with the service's create time (the task carries none); the
// device learns it at its next pull.
bool setByService(const QString& kind, const QString& field);

// ---- the check by history ----
// A user's change of one field of one note: the operation, the device, the
// value it gave the field, and whether the user was shown no failure.
struct UserChange {
    int op = -1;
    int device = -1;
    QString value;
    bool shownSaved = false;
};
// A request of one device the service accepted about a note (at which
// operation), and the value one field had once it was applied.
struct ServiceWrite {
    int op = -1;
    int device = -1;
    QString event;
    QString value;
};
// How a field's end stands against its history.
struct Verdict {
    enum Kind { agreed, conflict, loss, divergence };
    Kind kind = agreed;
    QString conflictClass;  // for a conflict: "<field group> by <request>"
    QString why;
};
// The end must be the value of the latest change (in operation order) that
// reached the service, and the latest change the user saw saved must have
// reached it. An older change's value may win only where its device's
// change of the note and the later one were both unsent at once: no client
// could know better, as the wire carries no time of change (a conflict).
// `field` names the field; `noteChanges` are the note's changes of every
// field and `noteWrites` its accepted requests (their value unused), for
// when each change was unsent.
Verdict judge(const QString& field, const QList<UserChange>& changes, const QList<ServiceWrite>& writes,
              const QList<UserChange>& noteChanges, const QList<ServiceWrite>& noteWrites, const QString& end);

// A Delta's JSON text in the run's canonical form (see NoteFacts::delta).
QString canonicalDelta(const QString& json);

// The value of a field as the history compares it: an attachment's id is
// the object store's, so only names and order are the user's.
QString historyValue(const QString& field, const QString& value);

// One line per difference between two note sets, each "<id> <field>: a | b".
QStringList differences(const Notes& a, const Notes& b, const QString& aName, const QString& bName);

}  // namespace convergence
