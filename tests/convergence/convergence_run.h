#pragma once

// The randomized convergence run: two client processes of one user against
// the development server (in this process) perform a seeded random sequence
// of a user's operations while the server refuses, drops, repeats and delays
// replies and pushes, the channel drops, the clocks drift and a client quits
// mid-send and starts again. Every 50 operations the faults pause and the
// service and both databases must agree on the connections they have; at the
// end the faults stop, both clients replay and pull, and every field of every
// note must end as the latest change a user made to it that reached the
// service (or as a named conflict), with every change the user saw saved.

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace convergence {

// Which operations a run draws, by weight (0 leaves one out).
struct Mix {
    QMap<QString, int> operations;
    bool faults = true;  // refused, dropped and delayed replies, channel drops, refused connections
    bool quits = true;   // a client quits (or is killed) mid-send and starts again
    bool quotes = true;  // composed and edited notes quote other notes now and then

    // Every operation the run knows.
    static Mix full();
    // The mix of the short run in ./test.sh: the whole mix, under every
    // fault and with quits.
    static Mix checked();
    // The checked operations without faults and quits (the long mode's
    // brief pass inside ./test.sh; PARVOK_CONVERGENCE_MIX=calm).
    static Mix calm();
    // Every operation but the tag pane's.
    static Mix withoutTagPane();
};

struct RunOptions {
    quint32 seed = 1;
    int operations = 1000;
    Mix mix = Mix::full();
    QString clientProgram;  // the convergence_client executable
    bool verbose = false;   // every operation and fault on stderr
    // Only these kinds of fault (by their number in the run's draw: 0
    // refused, 1 unanswered, 2 reply lost, 3 reply delayed, 4 made but
    // answered 500, 5 reply twice, 6 push lost, 7 push twice, 8 note not
    // held, 9 HTTP 500, 10 pull failed after its first page, 11 upload failed
    // after its token, 12 clock jumped, 13 channel dropped, 14 connections
    // refused); empty: all. For tracing a divergence to its fault.
    QList<int> faultKinds;
};

struct RunReport {
    quint32 seed = 0;
    int operations = 0;  // drawn
    int performed = 0;   // that found something to act on
    int quits = 0;
    QMap<QString, int> faults;  // by kind
    QStringList divergences;    // every end or quiet check that failed, losses included
    int losses = 0;             // changes the user saw saved, missing from the end
    int quietChecks = 0;        // checks during the run, with no fault in force
    QMap<QString, int> conflicts;  // ends an older change won where no client could know better, by class
    QStringList conflictLines;     // one line each
    // Differences a quiet check found on notes whose push the server lost
    // (the channel up, no client can know before its next pull), by field.
    QMap<QString, int> staleAfterLostPush;
    // Create times of link notes a quiet check found the making device still
    // without: the service gives them, and that device learns them only at
    // its next pull.
    int createdBeforePull = 0;
    QStringList log;            // the operations and faults, in order (kept only when verbose)
    QMap<QString, qint64> wallMs;  // real time by phase (start, advance, operations, restarts, settle, check)
    int unfinished = 0;            // operations whose client waited to a limit for an answer
    int stepsToLimit = 0;          // clock steps whose client waited to a limit for a ping's answer

    int faultCount() const;
    // "seed 7: 1000 operations (812 performed), 143 faults (...), 2 quits, 20 quiet checks,
    // 1 conflicts (...), 0 losses, 0 divergences".
    QString summary() const;
    // "wall 95 s: advance 40.1 s, operations 30.2 s, ...; waits to their limit: ...".
    QString timing() const;

    // The whole report as one JSON object, for a run in another process
    // (the long mode runs its seeds side by side, each in a process of its own).
    QJsonObject toJson() const;
    static RunReport fromJson(const QJsonObject& o);
};

RunReport run(const RunOptions& options);

}  // namespace convergence
