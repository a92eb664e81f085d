#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A thin RAII layer over the SQLite C API. Every value goes in as a bound
// parameter; a failure of SQLite becomes a db::DbError carrying SQLite's
// message, so that a block of statements can be undone as a whole.
namespace db {

using Row = QVariantMap;
using Rows = QList<QVariantMap>;

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The kind of a row change, as SQLite's update hook reports it.
enum class RowChange { insert, update, remove };
QString rowChangeName(RowChange change);

class Connection;

// How soon a committed transaction must survive a power loss. Either way a
// commit survives a crash of the process, and the file stays whole.
enum class Durability {
    // On disk when COMMIT returns (the log file is synced).
    synced,
    // Written to the log file but not synced: a power loss may take it back,
    // together with every commit after it, until the next synced commit syncs
    // the log. For rows the service holds too (a pulled page), whose pull
    // time a synced commit stores after them: lost, they are pulled again.
    deferred,
};

// A prepared statement. Borrowed from the connection's cache and returned to
// it (reset, bindings cleared) when it goes out of scope.
class Statement {
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds by 1-based position. Accepts null, integers, bool (1/0), reals,
    // text and byte arrays; any other kind of value throws.
    void bind(int index, const QVariant& value);
    void bindAll(const QVariantList& values);

    // Steps once; true while a row is available.
    bool step();
    // Runs to completion, discarding rows.
    void run();
    Row row() const;
    Rows all();
    QVariant value(int column) const;
    // Clears the last result so that the statement can run again with new bindings.
    void reset();

private:
    Connection& m_connection;
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    mutable QStringList m_columns;
    mutable QList<int> m_order;  // column indexes sorted by name
};

// One open SQLite file. Not copyable; closed (statements finalized) on destruction.
class Connection {
public:
    // How long a statement waits for another process's lock (a backup tool,
    // a reader) before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens the file with the busy time-out set.
    static std::unique_ptr<Connection> open(const QString& path);
    // Opens an existing file only to read it: nothing is ever written to it,
    // not even the checkpoint of its log that a last connection's close does.
    // A reader beside the writing connection: in WAL mode neither waits for
    // the other.
    static std::unique_ptr<Connection> openReadOnly(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement with its values bound; throws on failure.
    void execute(const QString& sql, const QVariantList& values = {});
    Rows select(const QString& sql, const QVariantList& values = {});

    bool inTransaction() const;
    qint64 lastInsertRowId() const;
    QString lastError() const;
    sqlite3* handle() const { return m_db; }
    // The file's path; empty for a database in memory.
    QString fileName() const;
    void setBusyTimeout(int ms);
    // Turns the file to WAL mode: outside readers never block the
    // connection's writes, nor its writes them. False (the rollback journal
    // stays) where the file system cannot give WAL its shared memory.
    bool enableWal();
    // The journal mode in use ("wal", "delete", "memory", ...).
    QString journalMode();
    // Whether enableWal() turned the file to WAL mode, the only mode in which
    // a commit that is not synced still leaves the file whole after a power
    // loss; a deferred transaction syncs as usual in any other.
    bool isWal() const { return m_wal; }

    // Row-change announcements: changes are collected while statements run
    // and handed over only once they are committed (a rolled-back row never
    // changed). The sink runs inside SQLite, so it must not touch the database.
    using ChangeSink = std::function<void(const QList<RowChange>&)>;
    void setChangeSink(ChangeSink sink);

private:
    friend class Statement;
    explicit Connection(sqlite3* db);
    sqlite3_stmt* acquire(const QString& sql);
    void release(const QString& sql, sqlite3_stmt* stmt);
    [[noreturn]] void fail(const QString& what) const;

    static void onUpdate(void* self, int op, const char*, const char*, long long);
    static int onCommit(void* self);
    static void onRollback(void* self);

    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_idle;
    QList<RowChange> m_pending;
    ChangeSink m_sink;
    bool m_wal = false;
};

// BEGIN on construction; ROLLBACK on destruction unless commit() ran.
// A deferred one syncs nothing at its commit; the connection is back to
// synced commits once it has ended either way.
class Transaction {
public:
    explicit Transaction(Connection& connection, Durability durability = Durability::synced);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    void endDeferral();

    Connection& m_connection;
    Durability m_durability;
    bool m_done = false;
};

}  // namespace db
