#pragma once

// What every benchmark program shares.
//
// ./test.sh runs each program once with PARVOK_BENCH_SHORT=1 and a tiny
// --benchmark_min_time, so that a benchmark that hangs or fails breaks the
// build. In that brief run the data sets shrink to a few hundred rows and
// the figures mean nothing; run a program without the variable for them.

#include "config/user_info_manager.h"
#include "db/db_manager.h"
#include "utils/app_storage_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <sqlite3.h>

#include <memory>

namespace bench {

inline bool isShortRun() { return qEnvironmentVariableIntValue("PARVOK_BENCH_SHORT") != 0; }

// The full size of a data set, or the small one of a brief run.
inline int sized(int full, int brief) { return isShortRun() ? brief : full; }

// The program's one application object (QCoreApplication, or a QApplication
// for widgets), with the client's own log lines silenced so that they do not
// drown the figures. Call it once.
template <typename App = QCoreApplication>
std::unique_ptr<App> makeApplication(const char* name) {
    qputenv("QT_LOGGING_RULES", "parvok=false");
    // Qt keeps argc and argv for the application's life.
    static int argc = 1;
    static QByteArray programName(name);
    static char* argv[] = {programName.data(), nullptr};
    return std::make_unique<App>(argc, argv);
}

// A fresh home folder for the program's data, made PARVOK_HOME, with `userId`
// signed in (the key-value store and the user record). Call it once the
// application object exists.
inline std::unique_ptr<QTemporaryDir> signedInHome(const QString& userId) {
    auto home = std::make_unique<QTemporaryDir>();
    qputenv("PARVOK_HOME", home->path().toUtf8());
    AppStorageUtil::init();
    AppStorageUtil::put(QStringLiteral("userId"), userId);
    UserInfo user;
    user.userId = userId;
    UserInfoManager::saveUserInfo(user);
    return home;
}

// One prepared INSERT, run once a row. Data sets are written with raw SQLite:
// the client's own writes would take minutes at full size.
class RowInsert {
public:
    RowInsert(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~RowInsert() { sqlite3_finalize(m_stmt); }
    RowInsert(const RowInsert&) = delete;
    RowInsert& operator=(const RowInsert&) = delete;

    RowInsert& text(int column, const QByteArray& value) {
        sqlite3_bind_text(m_stmt, column, value.constData(), -1, SQLITE_TRANSIENT);
        return *this;
    }
    RowInsert& integer(int column, qint64 value) {
        sqlite3_bind_int64(m_stmt, column, value);
        return *this;
    }
    RowInsert& null(int column) {
        sqlite3_bind_null(m_stmt, column);
        return *this;
    }
    // Inserts the row bound so far and readies the statement for the next.
    void insert() {
        sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Makes the client's schema and indexes at `path` as the client does, then
// lets `write(db)` add rows over a raw connection, all in one transaction
// (a transaction a row would take minutes). The client's connection is left
// closed; open it again to read the rows through the client.
template <typename Write>
void seedDatabase(const QString& path, Write write) {
    DBManager::instance().openAt(path);
    DBManager::instance().close();
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    write(db);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A text note's words, one to eight lines of them, so that rows differ in
// height as real notes do.
inline QString noteText(int i) {
    QString text = QStringLiteral("note %1 ").arg(i);
    for (int w = 0; w < (i * 7) % 40; ++w) text += QStringLiteral("word%1 ").arg(w);
    return text;
}

// The stored content of a text note of `text`: one text block.
inline QByteArray textNoteContent(const QString& text) {
    return (QStringLiteral("[{\"insert\":\"") + text + QStringLiteral("\\n\",\"attributes\":{\"type\":\"text\"}}]")).toUtf8();
}

// Runs the event loop, blocking between events, until `done()` holds or
// `limitMs` have passed. A slow wake-up timer keeps the blocking wait from
// sleeping past the limit when nothing else arrives, so a peer that never
// answers ends the benchmark with an error instead of hanging it.
class EventWait {
public:
    EventWait() { m_wake.start(100); }

    template <typename Done>
    bool until(Done done, int limitMs = 10'000) {
        const QDeadlineTimer deadline(limitMs);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

private:
    QTimer m_wake;
};

}  // namespace bench
