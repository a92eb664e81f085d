#pragma once

#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <sqlite3.h>

namespace test {

// The statements a piece of work runs on the database's connection, as
// SQLite was given them (trigger bodies and transaction control left out).
class StatementLog {
public:
    explicit StatementLog(sqlite3* db) : m_db(db) { sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementLog::onStatement, this); }
    ~StatementLog() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    QStringList take() {
        QStringList out;
        out.swap(m_seen);
        return out;
    }

private:
    static int onStatement(unsigned, void* self, void* stmt, void*) {
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).trimmed();
        static const QRegularExpression skipped(QStringLiteral("^(--|BEGIN|COMMIT|ROLLBACK|PRAGMA|SAVEPOINT|RELEASE)"),
                                                QRegularExpression::CaseInsensitiveOption);
        auto* log = static_cast<StatementLog*>(self);
        if (!skipped.match(sql).hasMatch() && !log->m_seen.contains(sql)) log->m_seen.append(sql);
        return 0;
    }
    sqlite3* m_db;
    QStringList m_seen;
};

// The statements of every connection opened while it lives (the readers
// that list queries open off the UI thread), on whichever thread they run.
class OpenedConnectionsLog {
public:
    OpenedConnectionsLog() {
        current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&OpenedConnectionsLog::onOpen));
    }
    ~OpenedConnectionsLog() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&OpenedConnectionsLog::onOpen));
        QMutexLocker lock(&mutex());
        current() = nullptr;
    }
    QStringList take() {
        QMutexLocker lock(&mutex());
        QStringList out;
        out.swap(m_seen);
        return out;
    }

private:
    static OpenedConnectionsLog*& current() {
        static OpenedConnectionsLog* log = nullptr;
        return log;
    }
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static int onOpen(sqlite3* db, char**, const void*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &OpenedConnectionsLog::onStatement, nullptr);
        return SQLITE_OK;
    }
    static int onStatement(unsigned, void*, void* stmt, void*) {
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).trimmed();
        QMutexLocker lock(&mutex());
        if (OpenedConnectionsLog* log = current(); log && sql.startsWith(QLatin1String("SELECT")) && !log->m_seen.contains(sql))
            log->m_seen.append(sql);
        return 0;
    }
    QStringList m_seen;
};

}  // namespace test
