#pragma once

#include "db/sqlite_db.h"

#include <QHash>
#include <QString>
#include <optional>

// What the open of the database file found, for the user to be told.
struct DbOpenNotice {
    enum class Kind {
        none,       // the file was sound, or new
        keptAside,  // the file was set aside and a fresh one made
        unusable,   // no file could be used or made: nothing is stored
    };
    Kind kind = Kind::none;
    QString path;      // the database file
    QString keptPath;  // where the old file now is (keptAside)
    QString reason;    // what was wrong with it, in the user's words
    int carriedNotes = 0;
    bool carryFailed = false;  // rows read from the old file could not be stored

    // The text shown to the user; empty for none.
    QString message() const;
};

// Guards the open of the database file. A file that fails its check, cannot
// be opened for writing or is no file at all is never written: it is moved
// aside with its -wal and -shm, and the notes of it that the service does not
// hold (as far as their rows still read) are kept in memory to be written
// into the fresh file that the open then makes; the service's notes come back
// by the full pull a file without a pull time makes.
class DbRecovery {
public:
    // Files up to this size get the full integrity check, larger ones the
    // quicker one; both stop at the time budget, and a check that ran out of
    // time counts as passed (no damage was found).
    static constexpr qint64 kFullCheckBytes = 8 * 1024 * 1024;
    static constexpr int kDefaultBudgetMs = 200;

    // The condition (SQL over TABLE_NOTE_LIST's columns, constant text) of
    // the notes to carry into a fresh file: those the service may not hold.
    // Unset, every note is carried.
    static void setCarriedNotesCondition(const QString& condition);
    // The time budget of the check (tests).
    static void setCheckBudgetMs(int ms);

    enum class State { missing, empty, sound, damaged, unwritable, notAFile };
    struct Check {
        State state = State::missing;
        QString detail;   // the check's own words, for the log
        QString logLine;  // what the caller logs (a check on a worker thread logs nothing itself)
        bool logError = false;

        Check() = default;
        Check(State s, QString d, QString line = {}, bool error = false)
            : state(s), detail(std::move(d)), logLine(std::move(line)), logError(error) {}
    };
    // Looks at the file without writing to it. Safe on any thread: it reads
    // no shared state, logs nothing and times itself by the steady clock.
    static Check check(const QString& path, int budgetMs);
    // The budget set for the open's check (read on the UI thread).
    static int checkBudgetMs();

    // Before the open: sets a bad file aside (reading what is to be carried).
    // False when the file is bad and cannot be moved: the open must not go on.
    // `found` is the file's check when it was made already (on a worker, as
    // the window was built); otherwise it is checked here.
    bool beforeOpen(const QString& path, const std::optional<Check>& found = std::nullopt);
    // After the fresh file's tables exist: writes the carried rows in one
    // transaction. A failure is logged and noted; the kept copy still holds them.
    void afterCreate(db::Connection& connection);
    // The open failed although the file was fine or fresh.
    void openFailed(const QString& path, const QString& error);

    const DbOpenNotice& notice() const { return m_notice; }
    DbOpenNotice takeNotice();

private:
    void carryFrom(const QString& keptPath);

    DbOpenNotice m_notice;
    QHash<QString, db::Rows> m_carried;  // by table
    QString m_refused;                   // a bad file that could not be moved
};
