#pragma once

// The randomized convergence run: two client processes of one user against
// the development server (in this process) perform a seeded random sequence
// of a user's operations while the server refuses, drops and delays replies,
// the channel drops and a client quits mid-send and starts again. Then the
// faults stop, both clients replay and pull, and the service and both
// databases must hold the same notes, flags, tags and links, with every
// change whose save the user saw.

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
    // The mix of the short run in ./test.sh: every operation but the tag
    // pane's rename, removal and deletion with notes, quotes included, under
    // every fault and with quits (PARVOK_CONVERGENCE_MIX=full adds the tag
    // pane's operations, which still diverge now and then: see
    // docs/testing.md).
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
};

struct RunReport {
    quint32 seed = 0;
    int operations = 0;  // drawn
    int performed = 0;   // that found something to act on
    int quits = 0;
    QMap<QString, int> faults;  // by kind
    QStringList divergences;
    QStringList log;            // the operations and faults, in order (kept only when verbose)
    QMap<QString, qint64> wallMs;  // real time by phase (start, advance, operations, restarts, settle, check)
    int unfinished = 0;            // operations whose client waited to a limit for an answer
    int stepsToLimit = 0;          // clock steps whose client waited to a limit for a ping's answer

    int faultCount() const;
    // "seed 7: 1000 operations (812 performed), 143 faults (...), 2 quits, 0 divergences".
    QString summary() const;
    // "wall 95 s: advance 40.1 s, operations 30.2 s, ...; waits to their limit: ...".
    QString timing() const;
};

RunReport run(const RunOptions& options);

}  // namespace convergence
