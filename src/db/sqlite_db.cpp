/*
 * Wraps SQLite so that statements run with bound values and undo as a block. A Connection owns the
 * handle and a cache of idle prepared statements. A Statement takes one out by its SQL text,
 * binds, steps, and gives it back in its destructor, so it must not outlive its connection. A
 * failed prepare, bind or step throws DbError, and a Transaction on the stack then rolls back
 * while the exception unwinds. Row changes take a separate path: the update hook collects them,
 * the commit hook passes them to the sink, and the rollback hook drops them.
 */
#include "db/sqlite_db.h"
#include "db/note_search_index.h"

#include <sqlite3.h>

#include <algorithm>

namespace db {

namespace {
// Enough for every distinct statement text the helpers build in one page of
// work; beyond it statements are simply finalized after use.
constexpr int kStatementCacheSize = 64;
}  // namespace

QString rowChangeName(RowChange change) {
    switch (change) {
    case RowChange::insert: return QStringLiteral("insert");
    case RowChange::update: return QStringLiteral("update");
    // The text is the SQL word; the enumerator cannot share it because delete is a C++ keyword.
    case RowChange::remove: return QStringLiteral("delete");
    }
    return QString();
}

// ---- Connection ------------------------------------------------------------

namespace {
// Returns a handle the caller must close. With SQLITE_OPEN_NOMUTEX SQLite does not lock the
// connection itself, so two threads must not use it at the same time.
sqlite3* openSqliteHandle(const QString& path, int flags) {
    sqlite3* handle = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the detailed message; it is null
        // only when SQLite had no memory for one. The message is copied before the close frees it.
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(handle);
        throw DbError(QStringLiteral("cannot open %1: %2").arg(path, message));
    }
    sqlite3_extended_result_codes(handle, 1);
    return handle;
}
}  // namespace

std::unique_ptr<Connection> Connection::open(const QString& path) {
    std::unique_ptr<Connection> connection(new Connection(openSqliteHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)));
    connection->setBusyTimeout(kBusyTimeoutMs);
    return connection;
}

std::unique_ptr<Connection> Connection::openReadOnly(const QString& path) {
    sqlite3* handle = openSqliteHandle(path, SQLITE_OPEN_READONLY);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::unique_ptr<Connection> connection(new Connection(handle));
    connection->setBusyTimeout(kBusyTimeoutMs);
    return connection;
}

QString Connection::fileName() const {
    const char* name = sqlite3_db_filename(m_db, "main");
    return name ? QString::fromUtf8(name) : QString();
}

void Connection::setBusyTimeout(int ms) { sqlite3_busy_timeout(m_db, ms); }

bool Connection::enableWal() {
    try {
        const Rows rows = select(QStringLiteral("PRAGMA journal_mode=WAL"));
        m_wal = !rows.isEmpty() && rows.first().value(QStringLiteral("journal_mode")).toString() == QLatin1String("wal");
        return m_wal;
    } catch (const DbError&) {
        return false;
    }
}

QString Connection::journalMode() {
    const Rows rows = select(QStringLiteral("PRAGMA journal_mode"));
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("journal_mode")).toString();
}

// The hooks keep the raw this pointer, so the object must stay at one address for as long as they
// are set.
Connection::Connection(sqlite3* db) : m_db(db) {
    sqlite3_update_hook(m_db, &Connection::onUpdate, this);
    sqlite3_commit_hook(m_db, &Connection::onCommit, this);
    sqlite3_rollback_hook(m_db, &Connection::onRollback, this);
}

Connection::~Connection() {
    for (sqlite3_stmt* stmt : std::as_const(m_idle)) sqlite3_finalize(stmt);
    m_idle.clear();
    // Closing can roll back an open transaction; with the hooks detached first, no callback
    // reaches an object that is being destroyed.
    sqlite3_update_hook(m_db, nullptr, nullptr);
    sqlite3_commit_hook(m_db, nullptr, nullptr);
    sqlite3_rollback_hook(m_db, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

// Appends the connection's latest error, so it must be called directly after the SQLite call that
// failed, before another one replaces the message.
void Connection::fail(const QString& what) const {
    throw DbError(what + QStringLiteral(": ") + lastError());
}

QString Connection::lastError() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

// Autocommit is off between BEGIN and its end. Asking SQLite also covers the case where an error
// made it roll back on its own.
bool Connection::inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

// A cached statement leaves the cache while in use, so two live Statements with the same SQL get
// separate handles and cannot disturb each other's position or bindings.
sqlite3_stmt* Connection::acquire(const QString& sql) {
    auto it = m_idle.find(sql);
    if (it != m_idle.end()) {
        sqlite3_stmt* stmt = it.value();
        m_idle.erase(it);
        return stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail) !=
        SQLITE_OK)
        fail(QStringLiteral("prepare failed"));
    // SQLite reports success but gives no statement for text that is blank or only a comment.
    if (!stmt) throw DbError(QStringLiteral("empty statement"));
    if (tail && *tail) {
        // One statement per call: trailing text would silently be ignored.
        for (const char* p = tail; *p; ++p) {
            // "SELECT 1; " passes, while "SELECT 1; SELECT 2" throws at the second S. A comment
            // after the semicolon throws too.
            if (!QChar::isSpace(uchar(*p)) && *p != ';') {
                sqlite3_finalize(stmt);
                throw DbError(QStringLiteral("more than one statement in one call"));
            }
        }
    }
    return stmt;
}

void Connection::release(const QString& sql, sqlite3_stmt* stmt) {
    // Reset returns the error of the last step again; step() has already thrown it, so the result
    // is ignored here.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // When two handles of the same SQL come back, the second is finalized: inserting it would
    // overwrite the first pointer and leak that statement.
    if (m_idle.size() < kStatementCacheSize && !m_idle.contains(sql))
        m_idle.insert(sql, stmt);
    else
        sqlite3_finalize(stmt);
}

void Connection::execute(const QString& sql, const QVariantList& values) {
    Statement statement(*this, sql);
    statement.bindAll(values);
    statement.run();
}

Rows Connection::select(const QString& sql, const QVariantList& values) {
    Statement statement(*this, sql);
    statement.bindAll(values);
    return statement.all();
}

void Connection::setChangeSink(ChangeSink sink) { m_sink = std::move(sink); }

// Runs in the middle of a step, so it only notes the kind of change. Nothing is collected while no
// sink is set.
void Connection::onUpdate(void* self, int op, const char*, const char* table, long long) {
    auto* c = static_cast<Connection*>(self);
    // The search index's own rows follow note rows, which are announced.
    if (!c->m_sink || NoteSearchIndex::isIndexTable(table)) return;
    c->m_pending.append(op == SQLITE_INSERT   ? RowChange::insert
                        : op == SQLITE_DELETE ? RowChange::remove
                                              : RowChange::update);
}

int Connection::onCommit(void* self) {
    auto* c = static_cast<Connection*>(self);
    if (c->m_sink && !c->m_pending.isEmpty()) {
        QList<RowChange> committed;
        // The swap empties m_pending before the sink runs, so the next transaction starts with no
        // leftovers.
        committed.swap(c->m_pending);
        c->m_sink(committed);
    }
    return 0;  // 0 lets the commit go ahead
}

void Connection::onRollback(void* self) { static_cast<Connection*>(self)->m_pending.clear(); }

// ---- Statement -------------------------------------------------------------

Statement::Statement(Connection& connection, const QString& sql)
    : m_connection(connection), m_sql(sql), m_stmt(connection.acquire(sql)) {}

// Runs also when bind or step threw, so a failed statement is still reset before it is reused.
Statement::~Statement() {
    if (m_stmt) m_connection.release(m_sql, m_stmt);
}

void Statement::bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    // In Qt 6 a QVariant holding a null QString is not null itself: it reaches the text case below
    // and is stored as empty text. Pass an empty QVariant to get NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::ULongLong:
        case QMetaType::ULong: {
            const qulonglong v = value.toULongLong();
            // SQLite integers are signed 64-bit: 9223372036854775807 still fits, and one more
            // would be stored as a negative number.
            if (v > qulonglong(std::numeric_limits<qint64>::max()))
                throw DbError(QStringLiteral("integer out of range for parameter %1").arg(index));
            rc = sqlite3_bind_int64(m_stmt, index, qint64(v));
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QString: {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes; the local buffer is gone before the
            // statement is stepped.
            rc = sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            throw DbError(QStringLiteral("cannot bind a value of type %1 to parameter %2")
                              .arg(QString::fromLatin1(value.typeName()))
                              .arg(index));
        }
    }
    if (rc != SQLITE_OK) m_connection.fail(QStringLiteral("bind failed"));
}

void Statement::bindAll(const QVariantList& values) {
    // SQLite would leave a parameter without a value as NULL, so a count mismatch throws instead.
    // "userId = ? AND unique_id IN (?,?)" takes exactly three values, bound at positions 1 to 3.
    if (values.size() != sqlite3_bind_parameter_count(m_stmt))
        throw DbError(QStringLiteral("statement takes %1 values, %2 given")
                          .arg(sqlite3_bind_parameter_count(m_stmt))
                          .arg(values.size()));
    for (int i = 0; i < values.size(); ++i) bind(i + 1, values.at(i));
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Copied before the reset, which is another call on the same connection and may touch its
    // error state.
    const QString message = m_connection.lastError();
    sqlite3_reset(m_stmt);
    throw DbError(message);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

// The type follows the value stored in this row, not the column's declaration, so one column can
// give different types. A bool bound as 1 comes back as an integer.
QVariant Statement::value(int column) const {
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                                          sqlite3_column_bytes(m_stmt, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                                   sqlite3_column_bytes(m_stmt, column)));
    // SQL NULL becomes an invalid QVariant, which bind() turns into NULL again.
    default: return QVariant();
    }
}

Row Statement::row() const {
    const int count = sqlite3_column_count(m_stmt);
    // Names and their sorted order are worked out on the first row and reused. For "SELECT name,
    // id" m_order is {1, 0}, so id goes in before name. Columns with the same name collapse into
    // one entry, so a join needs aliases.
    if (m_columns.size() != count) {
        m_columns.clear();
        m_order.clear();
        for (int i = 0; i < count; ++i) {
            m_columns.append(QString::fromUtf8(sqlite3_column_name(m_stmt, i)));
            m_order.append(i);
        }
        std::sort(m_order.begin(), m_order.end(), [this](int a, int b) { return m_columns.at(a) < m_columns.at(b); });
    }
    // Columns in key order, each appended at the end: no search per column.
    Row result;
    for (const int i : std::as_const(m_order)) result.insert(result.cend(), m_columns.at(i), value(i));
    return result;
}

Rows Statement::all() {
    Rows rows;
    while (step()) rows.append(row());
    return rows;
}

// ---- Transaction -----------------------------------------------------------

Transaction::Transaction(Connection& connection, Durability durability)
    : m_connection(connection), m_durability(connection.isWal() ? durability : Durability::synced) {
    // The level is read at each commit; it cannot change inside a transaction.
    if (m_durability == Durability::deferred) m_connection.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    try {
        m_connection.execute(QStringLiteral("BEGIN TRANSACTION"));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the sync level
        // must be restored here.
        endDeferral();
        throw;
    }
}

Transaction::~Transaction() {
    // A COMMIT that failed can leave the transaction open; it is then rolled back here. If SQLite
    // has already ended it, there is nothing to undo.
    if (!m_done && m_connection.inTransaction()) {
        try {
            m_connection.execute(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
            // SQLite may already have rolled back by itself (a full disk, for example).
        }
    }
    // Must come after the rollback, because endDeferral() does nothing while a transaction is
    // open.
    endDeferral();
}

void Transaction::commit() {
    m_connection.execute(QStringLiteral("COMMIT"));
    // Set only once COMMIT has succeeded; if it throws, the destructor still sees unfinished work.
    m_done = true;
    endDeferral();
}

void Transaction::endDeferral() {
    if (m_durability != Durability::deferred || m_connection.inTransaction()) return;
    m_durability = Durability::synced;
    try {
        m_connection.execute(QStringLiteral("PRAGMA synchronous = FULL"));
    } catch (const DbError&) {
        // Cannot fail outside a transaction; a destructor must not throw either way.
    }
}

}  // namespace db
