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
    int status = 1;        // 1 live, 2 in the recycle bin
    int collect = 0;
    int todo = 0;
    QString parent;        // the parent of a follow-up record
    QStringList tags;      // sorted, each once
    QStringList quotes;    // quoted notes' unique ids, sorted
    int files = 0;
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

// A value of a note's field as a user saw it, and the operation after which.
struct SeenValue {
    QString value;
    int op = -1;
};
// The values a note's field may end with, before tag operations move them
// on: each client's last view of the note after its own operations, and the
// value the latest operation that changed the note itself gave it. A note's
// conflicts are settled whole by time, so that latest change may win even
// where its device was shown the other device's older form meanwhile.
QStringList endValues(const QList<SeenValue>& lastViews, const std::optional<SeenValue>& latestChange);

// One line per difference between two note sets, each "<id> <field>: a | b".
QStringList differences(const Notes& a, const Notes& b, const QString& aName, const QString& bName);

}  // namespace convergence
