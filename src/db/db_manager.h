#pragma once

#include "db/db_recovery.h"
#include "db/sqlite_db.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <thread>

// The one connection of the process to the local database, and the generic
// statement builders on it. Opened on first use and kept open; used from the
// UI thread only, with synchronous calls and no nested transactions.
//
// Column names in row and condition maps are checked against the table's
// columns (read with table_info) and table names against the schema, so no
// outside text reaches the SQL; every value is a bound parameter. Every
// builder that filters adds the signed-in user's id as a condition on the
// table's owner column unless the caller gave that column itself.
//
// Every write answers whether it was stored (a failure is logged and, in a
// transaction, rolled back); reads that "pass a failure on" set *ok to
// false, the others only log. Every committed row change is
// announced as "dbDataChange" ("insert", "update" or "delete") on the event
// bus, once per row, from the event loop after the statement.
class DBManager {
public:
    static DBManager& instance();

    // The open connection; opens it on first use. nullptr when the open failed
    // (the next call tries again).
    db::Connection* myDB();
    bool isOpen() const { return m_connection != nullptr; }

    // The folder of the file, ending in "/", created when missing.
    static QString getDBHomePath();
    static QString databasePath();
    // Opens an explicit file instead of the run environment's (tests, tools).
    bool openAt(const QString& path);
    // Closes the connection; the next operation opens the default file again.
    void close();

    // Starts the open's check of the file (DbRecovery) on a thread of its
    // own, so that the window is built meanwhile. The file is opened, and
    // anything read from or written to it, only once the check has
    // answered: whenChecked's work waits for the answer, and a call that
    // needs the database before then waits on the spot (a bad file is still
    // set aside before anything uses it). The default file unless `path`.
    void checkAhead(const QString& path = {});
    bool isCheckingAhead() const { return m_ahead != nullptr; }
    // Runs `work` once the check started by checkAhead has answered and the
    // file has been opened (or failed to), on the event loop; at once when
    // no check is running. Dropped when `context` is gone.
    void whenChecked(QObject* context, std::function<void()> work);

    static bool isTableExits(db::Connection& connection, const QString& name);

    // What the last open found that the user must be told (a file set
    // aside, or none usable); taking it clears it.
    DbOpenNotice takeOpenNotice() { return m_recovery.takeNotice(); }
    const DbOpenNotice& openNotice() const { return m_recovery.notice(); }

    // ---- writers -----------------------------------------------------------
    bool insert(const QString& table, const db::Row& row);
    bool insertNote(const QString& table, const db::Row& row);
    bool insertList(const QString& table, const db::Rows& rows);
    bool updateById(const db::Row& row);
    bool updateList(const db::Rows& rows);
    bool update(const db::Row& row);
    bool updateByFields(const QString& table, const QVariantMap& conditions, const QVariantMap& values);
    bool deleteRows(const QString& table, const QVariantMap& conditions);
    // Long id lists are split into several statements (DbChunks) inside the
    // one transaction.
    bool deleteList(const QString& table, const QStringList& uniqueIds, const QVariantMap& condition = {});

    // ---- readers -----------------------------------------------------------
    db::Rows findOne(const QString& table, const QVariantMap& conditions, const QVariantMap& orCondition = {},
                     bool* ok = nullptr);
    // A list value means "any of these"; sortStr must be one of DbOrder's.
    // A long list is read in runs (DbChunks), and the rows are then put in
    // the order one statement would have given; so is findConditions's.
    db::Rows findOrcondition(const QString& table, const QVariantMap& conditions, const QString& sortStr = {});
    db::Rows find(const QString& table, const QVariantMap& conditions, bool* ok = nullptr);
    db::Rows findConditions(const QVariantMap& conditions, bool* ok = nullptr);
    db::Rows findCount(const QString& table, const QVariantMap& conditions, int pageSize, const QString& order,
                       int page = 1);
    qint64 getCount(const QVariantMap& conditions, bool* ok = nullptr);
    // `columns` names what to read (known columns only); none reads all.
    db::Rows queryList(const QString& searchText, const QVariantMap& conditions, const QStringList& blockTypes,
                       const QStringList& columns = {});

    // ---- raw statements and the block transaction ----------------------------
    // For the table helpers' own statements (constant SQL text, bound values).
    db::Rows selectSql(const QString& sql, const QVariantList& values = {}, bool* ok = nullptr);
    bool executeSql(const QString& sql, const QVariantList& values = {});
    // Runs the block between BEGIN and COMMIT; any failure inside it (a
    // db::DbError or any other exception) rolls everything back and answers false.
    // A deferred block's commit does not wait for the disk (db::Durability).
    bool outsideSql(const std::function<void(db::Connection&)>& block,
                    db::Durability durability = db::Durability::synced);

    // Statement builders for blocks run inside outsideSql (and for the
    // writers above): they throw db::DbError. The owner condition is added to
    // `where` as everywhere else.
    void insertRow(db::Connection& connection, const QString& table, const db::Row& row);
    // One prepared statement from the first row's columns; every row's values
    // are bound to those columns by name (a missing one is NULL, an extra one fails).
    void insertRows(db::Connection& connection, const QString& table, const db::Rows& rows);
    void updateRows(db::Connection& connection, const QString& table, const QVariantMap& set,
                    const QVariantMap& where);
    // updateById's statement: the signed-in user's TABLE_NOTE_LIST row with the row's "id".
    void updateRowById(db::Connection& connection, const db::Row& row);
    void deleteWhere(db::Connection& connection, const QString& table, const QVariantMap& where);

    // Checks table and column names against the schema; throws db::DbError.
    void checkColumns(db::Connection& connection, const QString& table, const QStringList& columns);

private:
    struct AheadCheck;

    DBManager();
    ~DBManager();
    bool initDB(const QString& path);
    // The answer of the check started ahead for `path`, once its thread has
    // ended (waiting for it); nothing when none was started for that file.
    std::optional<DbRecovery::Check> takeAheadCheck(const QString& path);
    void onAheadAnswered();
    void runAfterCheck();
    void announce(const QList<db::RowChange>& changes);
    void postSearchIndexBuild();
    void flushAnnouncements();
    db::Connection& connectionOrThrow();
    // Runs work in its own transaction; any failure is rolled back, logged
    // with the caller's line, and answered false.
    // Runs a read; a failure is logged with the prefix, sets *ok to false and
    // reads as no rows.
    db::Rows readRows(const std::function<db::Rows(db::Connection&)>& work, const QString& failurePrefix, bool* ok,
                      bool isError = true);
    bool writeInTransaction(const std::function<void(db::Connection&)>& work,
                            const std::function<QString(const QString&)>& failureLine, bool isError = true,
                            db::Durability durability = db::Durability::synced);
    QVariantMap withOwner(const QString& table, const QVariantMap& conditions) const;

    std::unique_ptr<db::Connection> m_connection;
    DbRecovery m_recovery;
    std::unique_ptr<AheadCheck> m_ahead;
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_afterCheck;
    QHash<QString, QSet<QString>> m_columns;
    QObject m_context;
    QList<db::RowChange> m_outbox;
    bool m_flushPosted = false;
};
