/*
 * Holds the program's one SQLite connection and runs reads and writes on it. The first call that
 * needs the connection opens the file: recovery check, creation or upgrade, indexes, WAL. Most
 * calls then check table and column names against the schema, add the owner condition and bind
 * their values. Two wrappers turn exceptions into answers: readRows gives no rows,
 * writeInTransaction rolls back and gives false. Commits queue their row changes, and a later turn
 * of the event loop sends them to the EventBus. A file check may run ahead on its own thread; the
 * open joins it and takes its answer.
 */
#include "db/db_manager.h"

#include "config/global.h"
#include "db/db_chunks.h"
#include "db/db_schema.h"
#include "db/db_tables.h"
#include "db/db_user.h"
#include "db/note_search_index.h"
#include "utils/app_environment.h"
#include "utils/app_paths.h"
#include "utils/async.h"
#include "utils/event_bus.h"
#include "utils/log_utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <algorithm>

namespace {

const QString kConsoleFailure = QStringLiteral("多操作失败：");

// SQL terms with the values for their question marks. The lists can differ in length, since an IS
// NULL term has no mark and an IN term can have several, so values are bound in term order and not
// matched to terms by index.
struct Clause {
    QStringList terms;
    QVariantList values;
};

// For SET lists: a null is bound like any other value, because "column = NULL" there is an
// assignment and clears the column. {a: 1, b: 2} gives "a = ?", "b = ?" with 1, 2.
Clause equalTerms(const QVariantMap& map) {
    Clause clause;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        clause.terms.append(it.key() + QStringLiteral(" = ?"));
        clause.values.append(it.value());
    }
    return clause;
}

// Condition terms: an absent value is matched with IS NULL, since "= NULL"
// matches nothing (an attachment without a file id would never be found).
Clause whereTerms(const QVariantMap& map) {
    Clause clause;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // No value is added for this term, as it has no mark; an extra one would shift all later
        // values to the wrong column.
        if (it.value().isNull()) {
            clause.terms.append(it.key() + QStringLiteral(" IS NULL"));
            continue;
        }
        clause.terms.append(it.key() + QStringLiteral(" = ?"));
        clause.values.append(it.value());
    }
    return clause;
}

// 3 gives "?, ?, ?". 0 gives nothing, which makes "IN ()"; SQLite accepts that and matches no row.
QString placeholders(qsizetype count) {
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i) marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

// Both list types count, since toList() also turns a QStringList into a list of variants.
bool isList(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

// A list value means "any of these" (an empty one matches nothing, or fails
// when emptyListFails); any other value is a condition as in whereTerms.
Clause anyOfTerms(const QVariantMap& map, bool emptyListFails) {
    Clause clause;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!isList(it.value())) {
            // Single values go through whereTerms so that a null is matched the same way in both
            // kinds of filter.
            const Clause one = whereTerms({{it.key(), it.value()}});
            clause.terms += one.terms;
            clause.values += one.values;
            continue;
        }
        const QVariantList list = it.value().toList();
        if (list.isEmpty() && emptyListFails) throw db::DbError(QStringLiteral("empty list for ") + it.key());
        // For a column c and the list [x, y] this gives "c IN (?, ?)", with x and y added to the
        // values in that order.
        clause.terms.append(QStringLiteral("%1 IN (%2)").arg(it.key(), placeholders(list.size())));
        clause.values += list;
    }
    return clause;
}

// The list without repeated values, first occurrences kept in order.
QVariantList distinct(const QVariantList& list) {
    QVariantList out;
    QSet<QString> seen;
    for (const QVariant& value : list) {
        // The type is part of the key, so the number 1 and the text "1" stay two values.
        const QString key = QString::number(value.typeId()) + QLatin1Char(':') + value.toString();
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append(value);
    }
    return out;
}

// The condition map once per combination of runs of its long list values
// (DbChunks); a map without long lists comes back alone. A long list loses
// its repeated values first, so that no row matches two runs.
QList<QVariantMap> splitLongLists(const QVariantMap& map) {
    QList<QVariantMap> parts{map};
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A list of exactly 500 values still fits one statement; 501 is the first size that is
        // split.
        if (!isList(it.value()) || it.value().toList().size() <= DbChunks::kMaxListValues) continue;
        // 1200 distinct values give runs of 500, 500 and 200, so three maps. A second list of 600
        // in the same map gives two runs, and each earlier part is taken once with each of them:
        // six maps.
        const QList<QVariantList> runs = DbChunks::split(distinct(it.value().toList()));
        QList<QVariantMap> next;
        for (const QVariantMap& part : parts) {
            for (const QVariantList& run : runs) {
                QVariantMap one = part;
                // The run replaces the full list under the same key; the other conditions stay as
                // they are, so each part still carries the owner filter.
                one.insert(it.key(), run);
                next.append(one);
            }
        }
        parts = next;
    }
    return parts;
}

// SQLite's order of values of different kinds: NULL, numbers, text, blobs;
// text by its UTF-8 bytes (the BINARY collation).
int compareLikeSqlite(const QVariant& a, const QVariant& b) {
    // 0 is NULL, 1 any number, 2 text, 3 a blob. Values of different rank are ordered by rank
    // alone, so the number 9 comes before the text "1".
    const auto rank = [](const QVariant& v) {
        if (v.isNull()) return 0;
        if (v.typeId() == QMetaType::QString) return 2;
        if (v.typeId() == QMetaType::QByteArray) return 3;
        return 1;
    };
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 0) return 0;
    if (ra == 1) {
        // Two 64-bit integers are compared exactly. As doubles, 9007199254740992 and
        // 9007199254740993 would count as equal.
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
            const qint64 x = a.toLongLong();
            const qint64 y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // QString compares by UTF-16 units, which places characters beyond U+FFFF before U+E000; their
    // UTF-8 bytes place them after it, as SQLite does.
    const QByteArray x = ra == 2 ? a.toString().toUtf8() : a.toByteArray();
    const QByteArray y = ra == 2 ? b.toString().toUtf8() : b.toByteArray();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Puts rows read in several runs into the order one statement would have
// given them. `order` is one of DbOrder's texts ("column [ASC|DESC], ...").
void sortLikeOrder(db::Rows& rows, const QString& order) {
    struct Key {
        QString column;
        bool descending;
    };
    QList<Key> keys;
    // "create_time DESC, auto_id DESC" becomes two keys, the first one deciding and the second
    // breaking ties.
    for (const QString& term : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // simplified() removes the blank left after the comma, which would otherwise become an
        // empty first word. A term without a direction has no second word and sorts ascending, as
        // in SQL.
        const QStringList words = term.simplified().split(QLatin1Char(' '));
        keys.append({words.first(), words.value(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0});
    }
    // The sort is stable: rows equal on all keys stay in the order they were read. The keys must
    // be among the selected columns, or each row gives a null for them and they decide nothing.
    std::stable_sort(rows.begin(), rows.end(), [&](const db::Row& a, const db::Row& b) {
        for (const Key& key : keys) {
            const int c = compareLikeSqlite(a.value(key.column), b.value(key.column));
            if (c != 0) return key.descending ? c > 0 : c < 0;
        }
        return false;
    });
}

// Text for log lines only, in key order: {a=1, b=2}.
QString describe(const QVariantMap& map) {
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts.append(it.key() + QLatin1Char('=') + it.value().toString());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

void setOk(bool* ok, bool value) {
    // Callers that don't care about the outcome pass no pointer.
    if (ok) *ok = value;
}

}  // namespace

DBManager& DBManager::instance() {
    // Made on the first call. All callers share this object, and with it the connection, the
    // column cache and the queues.
    static DBManager manager;
    return manager;
}

// The check's own thread, not the workers' pool: a database call made
// before the answer must wait for this one check, and a pool's task cannot
// be waited for alone. The thread writes `answer` and ends; the UI thread
// reads it only after joining it.
struct DBManager::AheadCheck {
    // The file the check read. takeAheadCheck compares it with the file being opened, so an answer
    // never serves another file.
    QString path;
    DbRecovery::Check answer;
    std::thread thread;
};

// The constructor and destructor stand below AheadCheck because a unique_ptr needs the full type
// to destroy what it holds.
DBManager::DBManager() = default;

DBManager::~DBManager() {
    // Destroying a std::thread that was not joined ends the program, so the exit waits for a check
    // that still runs.
    if (m_ahead && m_ahead->thread.joinable()) m_ahead->thread.join();
}

void DBManager::checkAhead(const QString& path) {
    // Only useful before the first open: with a connection in place, or a check already started,
    // the call does nothing.
    if (m_connection || m_ahead) return;
    const QString file = path.isEmpty() ? databasePath() : path;
    if (file.isEmpty()) return;
    m_ahead = std::make_unique<AheadCheck>();
    m_ahead->path = file;
    // The thread writes through this plain pointer while m_ahead owns the object. It stays valid
    // because the object is destroyed only after a join, and code that drops m_ahead must keep to
    // that.
    AheadCheck* ahead = m_ahead.get();
    const int budget = DbRecovery::checkBudgetMs();
    QObject* context = &m_context;
    ahead->thread = std::thread([ahead, file, budget, context] {
        ahead->answer = DbRecovery::check(file, budget);
        // The call is queued to the context's thread, so the open and the waiting work run there
        // and not on the checking thread. The answer is already written when it is posted.
        QMetaObject::invokeMethod(context, [] { DBManager::instance().onAheadAnswered(); }, Qt::QueuedConnection);
    });
}

std::optional<DbRecovery::Check> DBManager::takeAheadCheck(const QString& path) {
    // No value means that no check was started ahead, and beforeOpen is told so.
    if (!m_ahead) return std::nullopt;
    // Moved out before the wait, so m_ahead is empty from here on and one check serves at most one
    // open.
    const std::unique_ptr<AheadCheck> ahead = std::move(m_ahead);
    if (ahead->thread.joinable()) ahead->thread.join();
    // Tested after the join, so even a caller that has no use for the answer can rely on the
    // thread having ended.
    if (ahead->path != path) return std::nullopt;
    return ahead->answer;
}

void DBManager::onAheadAnswered() {
    // A database call may have opened the file first and used up the check. This queued call still
    // arrives then, and only the waiting work is left to start.
    if (m_ahead && !m_connection) {
        const QString path = m_ahead->path;  // the open ends the check's record
        initDB(path);
    }
    // Runs after a failed open too, so the waiting work is not held back; its own database calls
    // try the open again.
    runAfterCheck();
}

// One waiting piece of work per turn, in the order they came: the first
// (the notes' first page) is painted before the next (counts) runs.
void DBManager::runAfterCheck() {
    while (!m_afterCheck.isEmpty()) {
        // Taken off the list before it runs, so the work may itself call whenChecked without
        // disturbing the entry being run.
        const auto [context, work] = m_afterCheck.takeFirst();
        // The context was destroyed while its work waited. That work is dropped, and the next
        // entry gets this turn.
        if (!context) continue;
        work();
        if (!m_afterCheck.isEmpty()) postToLoop(&m_context, [this] { runAfterCheck(); });
        return;
    }
}

void DBManager::whenChecked(QObject* context, std::function<void()> work) {
    // The second test keeps the order: after the check has ended, new work must still not overtake
    // work that waits. With neither in the way, it runs before this call returns.
    if (!m_ahead && m_afterCheck.isEmpty()) return work();
    m_afterCheck.append({QPointer<QObject>(context), std::move(work)});
}

QString DBManager::getDBHomePath() {
    const QString folder = AppPaths::appFolder();
    // An empty path means there is no data folder. databasePath passes it on, and initDB refuses
    // to open it.
    if (folder.isEmpty()) return QString();
    QDir().mkpath(folder);
    return folder + QLatin1Char('/');
}

QString DBManager::databasePath() {
    const QString folder = getDBHomePath();
    if (folder.isEmpty()) return QString();
    // The environment chooses the file name within the same folder.
    return folder + AppEnvironments::databaseFileName(Global::runEnv);
}

db::Connection* DBManager::myDB() {
    // A failed open leaves m_connection unset, so each later call tries again and a null answer is
    // not final.
    if (!m_connection) {
        const QString path = m_ahead ? m_ahead->path : databasePath();  // the open ends the check's record
        initDB(path);
    }
    return m_connection.get();
}

bool DBManager::openAt(const QString& path) {
    // The old connection goes first, so none is left if the new open fails. The next myDB() then
    // opens databasePath(), not this path.
    close();
    return initDB(path);
}

void DBManager::close() {
    takeAheadCheck(QString());  // a check still reading the file ends first
    m_connection.reset();
    // The cached column names belong to the closed file; the next one may have other columns.
    m_columns.clear();
}

bool DBManager::isTableExits(db::Connection& connection, const QString& name) {
    try {
        return DbSchema::isTableExits(connection, name);
    } catch (const db::DbError& e) {
        LogUtils::e(QStringLiteral("Failed to check if table exists: ") + e.message());
        // A failed check gives the same answer as a missing table; only the log tells them apart.
        return false;
    }
}

// Creation or upgrade runs as one transaction with the version stamped last:
// a failed step leaves the file exactly as it was and fails the open, which
// the next operation then tries again.
bool DBManager::initDB(const QString& path) {
    if (path.isEmpty()) {
        LogUtils::e(QStringLiteral("Failed to open database: no data folder"));
        return false;
    }
    // A bad file is set aside before anything can write to it.
    if (!m_recovery.beforeOpen(path, takeAheadCheck(path))) return false;
    // Owner-only at every open, not only when first made (rows hold the notes).
    AppPaths::ensurePrivateDatabaseFiles(path);
    // Kept local until all steps that can fail the open are done: each early return closes it, and
    // no other method sees a half-prepared database.
    std::unique_ptr<db::Connection> connection;
    try {
        connection = db::Connection::open(path);
    } catch (const db::DbError& e) {
        LogUtils::e(QStringLiteral("Failed to open database: ") + e.message());
        m_recovery.openFailed(path, e.message());
        return false;
    }
    int version = 0;
    try {
        version = DbSchema::readVersion(*connection);
    } catch (const db::DbError& e) {
        LogUtils::e(QStringLiteral("Failed to get database version: ") + e.message());
        m_recovery.openFailed(path, e.message());
        return false;
    }
    // Version 0 takes the create path, a later version below kVersion the upgrade path. A file at
    // kVersion or above is not touched here.
    if (version < DbSchema::kVersion) {
        try {
            // Leaving the block without commit() rolls back, so a throw in any step also undoes
            // the steps before it.
            db::Transaction transaction(*connection);
            if (version == 0)
                DbSchema::onCreate(*connection);
            else
                DbSchema::onUpgrade(*connection, version);
            DbSchema::stampVersion(*connection);
            transaction.commit();
        } catch (const db::DbError& e) {
            LogUtils::e((version == 0 ? QStringLiteral("Failed to create table: ")
                                      : QStringLiteral("Failed to upgrade database from version %1: ").arg(version)) +
                        e.message());
            m_recovery.openFailed(path, e.message());
            return false;
        }
    }
    try {
        // Asked at every open and not only after an upgrade, so a file of the current version that
        // lacks an index gets it as well.
        if (!DbSchema::hasAllIndexes(*connection)) {
            db::Transaction transaction(*connection);
            DbSchema::createIndexes(*connection);
            transaction.commit();
        }
    } catch (const db::DbError& e) {
        // The indexes only speed up reads; the database works without them.
        LogUtils::e(QStringLiteral("Failed to create indexes: ") + e.message());
    }
    // The notes of a file set aside that the service may not hold.
    m_recovery.afterCreate(*connection);
    // Only once the file is known good and current, so a failed open or
    // upgrade leaves the file exactly as it was. A file in WAL mode stays
    // readable by every client version (they all use SQLite 3.7 or later).
    if (path != QLatin1String(":memory:") && !connection->enableWal())
        LogUtils::e(QStringLiteral("Database stays in rollback mode: WAL unavailable; writes wait for readers"));
    // Set after the creation, upgrade and index steps, so their row changes are not announced. The
    // sink may hold `this` because the manager owns the connection.
    connection->setChangeSink([this](const QList<db::RowChange>& changes) { announce(changes); });
    m_connection = std::move(connection);
    m_columns.clear();
    try {
        // A build that was cut short is picked up here at the next open.
        if (NoteSearchIndex::isBuilding(*m_connection)) postSearchIndexBuild();
    } catch (const db::DbError& e) {
        LogUtils::e(QStringLiteral("Failed to read the search index's state: ") + e.message());
    }
    return true;
}

// An upgraded file's older rows join the search index a run at a time, each
// run its own short transaction on a later turn of the event loop, so the
// start never waits for them; searches read the rows until the last run.
void DBManager::postSearchIndexBuild() {
    postToLoop(&m_context, [this] {
        // The database may have been closed since this was posted. The run then ends, and the next
        // open asks again whether the index is unfinished.
        if (!m_connection) return;
        // Transactions do not nest, so a run that lands inside an open one waits for a later turn.
        if (m_connection->inTransaction()) return postSearchIndexBuild();
        try {
            db::Transaction transaction(*m_connection, db::Durability::deferred);
            const bool more = NoteSearchIndex::buildStep(*m_connection);
            transaction.commit();
            // Posted only after the commit, so a run that fails is not followed by another in this
            // session.
            if (more) postSearchIndexBuild();
        } catch (const db::DbError& e) {
            // Searches keep reading the rows; the next open tries again.
            LogUtils::e(QStringLiteral("Failed to build the search index: ") + e.message());
        }
    });
}

// Runs inside SQLite's commit hook: only queue, touch nothing.
void DBManager::announce(const QList<db::RowChange>& changes) {
    m_outbox += changes;
    // One posted flush serves all commits that happen before it runs: three commits in one turn
    // give three sets of changes and one flush.
    if (m_flushPosted) return;
    m_flushPosted = true;
    postToLoop(&m_context, [this] { flushAnnouncements(); });
}

void DBManager::flushAnnouncements() {
    // Cleared before anything is sent, so a listener that writes to the database gets a new flush
    // posted for its changes.
    m_flushPosted = false;
    QList<db::RowChange> changes;
    // The queue is emptied by a swap, so changes made by a listener go into the fresh list and not
    // into the one being walked.
    changes.swap(m_outbox);
    for (const db::RowChange change : changes)
        EventBus::instance().emit(QStringLiteral("dbDataChange"), db::rowChangeName(change));
}

db::Connection& DBManager::connectionOrThrow() {
    db::Connection* connection = myDB();
    // Turns the null of a failed open into an exception, so the wrappers report it the same way as
    // a failed statement.
    if (!connection) throw db::DbError(QStringLiteral("the database is not open"));
    return *connection;
}

void DBManager::checkColumns(db::Connection& connection, const QString& table, const QStringList& columns) {
    // Table and column names cannot be bound and go into the SQL text, so only names the schema
    // knows get through.
    if (!DbTables::isKnownTable(table)) throw db::DbError(QStringLiteral("unknown table ") + table);
    // The names are read once per table and kept until the next close or open. A change of a
    // table's columns in between would not be seen.
    auto it = m_columns.find(table);
    if (it == m_columns.end()) {
        const QStringList names = DbSchema::columns(connection, table);
        it = m_columns.insert(table, QSet<QString>(names.cbegin(), names.cend()));
    }
    for (const QString& column : columns)
        if (!it->contains(column)) throw db::DbError(QStringLiteral("unknown column %1 of %2").arg(column, table));
}

QVariantMap DBManager::withOwner(const QString& table, const QVariantMap& conditions) const {
    QVariantMap scoped = conditions;
    const QString owner = DbTables::ownerColumn(table);
    // An owner set by the caller stands; otherwise it is the signed-in user. The result is never
    // empty, so the WHERE built from it always has a term and an empty condition map means all of
    // the owner's rows.
    if (!scoped.contains(owner)) scoped.insert(owner, DbUser::currentUserId());
    return scoped;
}

// ---- writers ---------------------------------------------------------------

void DBManager::insertRow(db::Connection& connection, const QString& table, const db::Row& row) {
    // An empty row would give an empty column list, which is no valid INSERT.
    if (row.isEmpty()) throw db::DbError(QStringLiteral("empty row"));
    checkColumns(connection, table, row.keys());
    // A map returns keys and values in the same order, so the nth mark gets the value of the nth
    // column.
    connection.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(table, row.keys().join(QStringLiteral(", ")), placeholders(row.size())),
                       row.values());
}

void DBManager::updateRows(db::Connection& connection, const QString& table, const QVariantMap& set,
                           const QVariantMap& where) {
    // Without values the SET part would be empty and the statement invalid.
    if (set.isEmpty()) throw db::DbError(QStringLiteral("no values to update"));
    const QVariantMap scoped = withOwner(table, where);
    checkColumns(connection, table, set.keys() + scoped.keys());
    const Clause values = equalTerms(set);
    const Clause filter = whereTerms(scoped);
    // The SET marks come before the WHERE marks, so their values must be bound first. Swapped, the
    // filter values would be written into the rows.
    connection.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                           .arg(table, values.terms.join(QStringLiteral(", ")),
                                filter.terms.join(QStringLiteral(" AND "))),
                       values.values + filter.values);
}

void DBManager::deleteWhere(db::Connection& connection, const QString& table, const QVariantMap& where) {
    // With an empty `where` the owner condition alone is left, and all rows of that owner go.
    const QVariantMap scoped = withOwner(table, where);
    checkColumns(connection, table, scoped.keys());
    const Clause filter = whereTerms(scoped);
    connection.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, filter.terms.join(QStringLiteral(" and "))),
                       filter.values);
}

bool DBManager::insert(const QString& table, const db::Row& row) {
    try {
        // No transaction is opened here, so this can run while one is open, and is then undone
        // with it.
        insertRow(connectionOrThrow(), table, row);
        return true;
    } catch (const db::DbError& e) {
        LogUtils::e(QStringLiteral("插入一个对象出错=====> id 是 ") + row.value(QStringLiteral("id")).toString() +
                    QStringLiteral(" 错误信息: ") + e.message());
        return false;
    }
}

bool DBManager::insertNote(const QString& table, const db::Row& row) {
    // Opens its own transaction, so it must not be called from a block that already runs in one;
    // such a block uses insertRow.
    return writeInTransaction([&](db::Connection& c) { insertRow(c, table, row); },
                              [&](const QString& error) {
                                  return QStringLiteral("Failed to insert note: ") + error + QStringLiteral("====> ") +
                                         describe(row);
                              });
}

void DBManager::insertRows(db::Connection& connection, const QString& table, const db::Rows& rows) {
    // The columns come from the first row, so without one there is nothing to prepare.
    if (rows.isEmpty()) throw db::DbError(QStringLiteral("no rows to insert"));
    const QStringList columns = rows.first().keys();
    checkColumns(connection, table, columns);
    // Prepared once and run for each row, so SQLite parses the text a single time however long the
    // list is.
    db::Statement statement(connection, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(table, columns.join(QStringLiteral(", ")), placeholders(columns.size())));
    for (const db::Row& row : rows) {
        // A row's keys come sorted, as the first row's columns do: a row of
        // the same columns is bound in one walk, without a lookup per column.
        int index = 1;
        auto it = row.cbegin();
        for (const QString& column : columns) {
            // With columns a, b, c and a row of a, c: a is bound, b gets null while the walk stays
            // on c, then c is bound.
            if (it != row.cend() && it.key() == column) {
                statement.bind(index++, it.value());
                ++it;
            } else {
                statement.bind(index++, QVariant());  // a column the row lacks is null
            }
        }
        // A key the first row lacks stops the walk. With columns a, c and a row of a, b, c, the
        // walk sticks at b and c is bound as null. This test comes before run(), so such a row
        // throws and is not stored with a wrong null.
        if (it != row.cend() || row.size() > columns.size()) {
            for (auto k = row.cbegin(); k != row.cend(); ++k)
                if (!columns.contains(k.key()))
                    throw db::DbError(QStringLiteral("row holds column %1 that the first row lacks").arg(k.key()));
        }
        statement.run();
        // Needed before the next row can be bound and the statement run again.
        statement.reset();
    }
}

// One statement for the whole list, prepared from the first row's columns;
// each row's values are bound to their columns by name.
bool DBManager::insertList(const QString& table, const db::Rows& rows) {
    // A failure in any row undoes the whole list, including the rows already inserted.
    return writeInTransaction([&](db::Connection& c) { insertRows(c, table, rows); },
                              [](const QString& error) { return QStringLiteral("插入列表出错=====>  ") + error; });
}

namespace {
// UPDATE TABLE_NOTE_LIST ... WHERE id = ? AND userId = ?; values bound in order.
struct ByIdUpdate {
    QString sql;
    QVariantList values;
};
}  // namespace

static ByIdUpdate buildUpdateById(DBManager& manager, db::Connection& connection, const db::Row& row) {
    if (!row.contains(QStringLiteral("id"))) throw db::DbError(QStringLiteral("row has no id"));
    db::Row set = row;
    // take() moves the id out of the values: it serves as the key in the WHERE and is not itself
    // rewritten.
    const QVariant id = set.take(QStringLiteral("id"));
    if (set.isEmpty()) throw db::DbError(QStringLiteral("nothing to update besides the id"));
    manager.checkColumns(connection, DbTables::noteList, set.keys());
    const Clause clause = equalTerms(set);
    ByIdUpdate update;
    update.sql = QStringLiteral("UPDATE TABLE_NOTE_LIST SET %1 WHERE id = ? AND userId = ?")
                     .arg(clause.terms.join(QStringLiteral(", ")));
    update.values = clause.values;
    // The last two marks are the id and the signed-in user. The filter does not use a userId in
    // the row, which would only be one of the values to set.
    update.values << id << DbUser::currentUserId();
    return update;
}

void DBManager::updateRowById(db::Connection& connection, const db::Row& row) {
    // A row without an id, or with nothing but an id, throws here before any statement runs.
    const ByIdUpdate update = buildUpdateById(*this, connection, row);
    connection.execute(update.sql, update.values);
}

bool DBManager::updateById(const db::Row& row) {
    return writeInTransaction(
        [&](db::Connection& c) { updateRowById(c, row); },
        [&](const QString& error) {
            return QStringLiteral("根据ID 更新数据库失败 updateById TABLE_NOTE_LIST  ") + error + QStringLiteral(" ====> ") +
                   describe(row) + QLatin1Char(' ');
        });
}

bool DBManager::updateList(const db::Rows& rows) {
    return writeInTransaction(
        [&](db::Connection& c) {
            // All rows share one transaction, so one bad row undoes the updates before it. An
            // empty list answers true.
            for (const db::Row& row : rows) updateRowById(c, row);
        },
        [](const QString& error) { return QStringLiteral("根据ID 更新数据库失败 updateList  ") + error + QStringLiteral("  "); });
}

bool DBManager::update(const db::Row& row) {
    return writeInTransaction(
        [&](db::Connection& c) {
            db::Row set = row;
            if (!set.contains(QStringLiteral("userId"))) throw db::DbError(QStringLiteral("row has no userId"));
            // The row's own userId is the key here, not the signed-in user, and it is taken out so
            // that it is not rewritten.
            const QVariant userId = set.take(QStringLiteral("userId"));
            if (set.isEmpty()) throw db::DbError(QStringLiteral("nothing to update besides the userId"));
            checkColumns(c, DbTables::userInfoCatch, set.keys());
            Clause clause = equalTerms(set);
            // Added last, for the mark in the WHERE that follows all the SET marks.
            clause.values.append(userId);
            c.execute(QStringLiteral("UPDATE TABLE_USERINFO_CATCH SET %1 WHERE userId = ?")
                          .arg(clause.terms.join(QStringLiteral(", "))),
                      clause.values);
        },
        [](const QString& error) { return QStringLiteral("根据ID 更新数据库失败 ") + error; });
}

bool DBManager::updateByFields(const QString& table, const QVariantMap& conditions, const QVariantMap& values) {
    return writeInTransaction(
        [&](db::Connection& c) {
            // Tested before updateRows adds the owner condition; after that the map is no longer
            // empty, and the call would change all of the user's rows.
            if (conditions.isEmpty())
                throw db::DbError(QStringLiteral("Conditions cannot be null or empty to prevent updating all rows."));
            updateRows(c, table, values, conditions);
        },
        [&](const QString& error) {
            return QStringLiteral("根据条件更新数据库失败 updateByFields  ") + error + QStringLiteral(" ====> ") +
                   describe(conditions) + QLatin1Char(' ');
        });
}

bool DBManager::deleteRows(const QString& table, const QVariantMap& conditions) {
    // Unlike updateByFields, empty conditions are accepted here and delete all of the user's rows
    // in the table.
    return writeInTransaction([&](db::Connection& c) { deleteWhere(c, table, conditions); },
                              [](const QString& error) { return QStringLiteral("Failed to delete: ") + error; });
}

bool DBManager::deleteList(const QString& table, const QStringList& uniqueIds, const QVariantMap& condition) {
    if (uniqueIds.isEmpty()) return true;  // an empty IN list matches no row
    return writeInTransaction(
        [&](db::Connection& c) {
            const QVariantMap where = withOwner(table, condition);
            checkColumns(c, table, where.keys() << QStringLiteral("unique_id"));
            const Clause filter = whereTerms(where);
            // All runs in the one transaction: the list goes whole or not at all.
            for (const QStringList& run : DbChunks::split(uniqueIds)) {
                // Each run starts again from the filter's values, because their marks come before
                // the IN list. 1200 ids make three deletes of 500, 500 and 200, each limited to
                // the owner.
                QVariantList values = filter.values;
                for (const QString& id : run) values.append(id);
                c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 and unique_id IN (%3)")
                              .arg(table, filter.terms.join(QStringLiteral(" and ")), placeholders(run.size())),
                          values);
            }
        },
        [](const QString& error) { return QStringLiteral("Failed to delete: ") + error; });
}

// ---- readers ---------------------------------------------------------------

db::Rows DBManager::findOne(const QString& table, const QVariantMap& conditions, const QVariantMap& orCondition,
                            bool* ok) {
    return readRows(
        [&](db::Connection& connection) -> db::Rows {
            const QVariantMap where = withOwner(table, conditions);
            checkColumns(connection, table, where.keys() + orCondition.keys());
            Clause filter = whereTerms(where);
            // There is no LIMIT, so all matching rows come back, not just one.
            QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, filter.terms.join(QStringLiteral(" and ")));
            if (!orCondition.isEmpty()) {
                const Clause any = whereTerms(orCondition);
                // The brackets matter: AND binds tighter than OR, so without them a row that met
                // only the last alternative would pass without the owner condition. {x, y} adds
                // "and (x = ? or y = ?)".
                sql += QStringLiteral(" and (%1)").arg(any.terms.join(QStringLiteral(" or ")));
                filter.values += any.values;
            }
            LogUtils::d(QStringLiteral("查询sql（%1）：%2")
                            .arg(orCondition.isEmpty() ? QStringLiteral("null") : QString::number(orCondition.size()), sql));
            return connection.select(sql, filter.values);
        },
        QStringLiteral("findOne "), ok);
}

db::Rows DBManager::findOrcondition(const QString& table, const QVariantMap& conditions, const QString& sortStr) {
    return readRows(
        [&](db::Connection& connection) -> db::Rows {
            // The sort text becomes part of the statement, so only orders DbOrder knows are
            // accepted. An empty one means no particular order.
            if (!sortStr.isEmpty() && !DbOrder::isKnown(sortStr)) throw db::DbError(QStringLiteral("unknown sort order"));
            const QVariantMap where = withOwner(table, conditions);
            checkColumns(connection, table, where.keys());
            const QList<QVariantMap> parts = splitLongLists(where);
            db::Rows rows;
            for (const QVariantMap& part : parts) {
                // An empty list throws here, so the whole read fails and gives no rows, unlike in
                // findConditions.
                const Clause filter = anyOfTerms(part, true);
                QString sql =
                    QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, filter.terms.join(QStringLiteral(" AND ")));
                if (!sortStr.isEmpty()) sql += QStringLiteral(" ORDER BY ") + sortStr;
                LogUtils::d(QStringLiteral("findOrcondition ------- ") + sql);
                rows += connection.select(sql, filter.values);
            }
            // Each run comes back sorted by itself. 700 ids give two sorted blocks one after the
            // other, which still have to be merged into one order; a single run needs nothing
            // more.
            if (parts.size() > 1 && !sortStr.isEmpty()) sortLikeOrder(rows, sortStr);
            return rows;
        },
        QStringLiteral("findOrcondition ------- "), nullptr);
}

db::Rows DBManager::find(const QString& table, const QVariantMap& conditions, bool* ok) {
    return readRows(
        [&](db::Connection& connection) -> db::Rows {
            const QVariantMap where = withOwner(table, conditions);
            checkColumns(connection, table, where.keys());
            const Clause filter = whereTerms(where);
            // The table must have a create_time column; the check above covers only the condition
            // columns.
            db::Rows rows = connection.select(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY create_time DESC")
                                                  .arg(table, filter.terms.join(QStringLiteral(" and "))),
                                              filter.values);
            return rows;
        },
        QStringLiteral("find "), ok);
}

db::Rows DBManager::findConditions(const QVariantMap& conditions, bool* ok) {
    return readRows(
        [&](db::Connection& connection) -> db::Rows {
            const QVariantMap where = withOwner(DbTables::noteList, conditions);
            checkColumns(connection, DbTables::noteList, where.keys());
            db::Rows rows;
            for (const QVariantMap& part : splitLongLists(where)) {
                // An empty list matches nothing here and the read still succeeds, so `ok` stays
                // true.
                const Clause filter = anyOfTerms(part, false);
                const QString sql =
                    QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE ") + filter.terms.join(QStringLiteral(" and "));
                LogUtils::d(QStringLiteral("查询sql - findConditions（%1）：%2").arg(conditions.size()).arg(sql));
                // Rows are joined in the order of the runs, without a sort; callers cannot count
                // on any order.
                rows += connection.select(sql, filter.values);
            }
            return rows;
        },
        QStringLiteral("findConditions "), ok);
}

db::Rows DBManager::findCount(const QString& table, const QVariantMap& conditions, int pageSize,
                              const QString& order, int page) {
    return readRows(
        [&](db::Connection& connection) -> db::Rows {
            if (!DbOrder::isKnown(order)) throw db::DbError(QStringLiteral("unknown sort order"));
            // Pages count from 1. Zero or less would give a negative offset, and SQLite takes a
            // negative LIMIT as no limit.
            if (pageSize <= 0 || page < 1) throw db::DbError(QStringLiteral("bad page"));
            const QVariantMap where = withOwner(table, conditions);
            checkColumns(connection, table, where.keys());
            Clause filter = whereTerms(where);
            const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3 LIMIT ? OFFSET ?")
                                    .arg(table, filter.terms.join(QStringLiteral(" and ")), order);
            // 20 rows a page and page 3 give LIMIT 20 OFFSET 40. The product is computed in 64
            // bits, since two large ints could overflow. Both values go last, as their marks do.
            filter.values << pageSize << qint64(pageSize) * (page - 1);
            LogUtils::d(QStringLiteral("sql=======>:") + sql);
            return connection.select(sql, filter.values);
        },
        QStringLiteral("DBManager-------->"), nullptr);
}

qint64 DBManager::getCount(const QVariantMap& conditions, bool* ok) {
    const db::Rows rows = readRows(
        [&](db::Connection& connection) {
            const QVariantMap where = withOwner(DbTables::noteList, conditions);
            checkColumns(connection, DbTables::noteList, where.keys());
            const Clause filter = whereTerms(where);
            return connection.select(QStringLiteral("SELECT COUNT(*) AS total FROM TABLE_NOTE_LIST WHERE ") +
                                         filter.terms.join(QStringLiteral(" and ")),
                                     filter.values);
        },
        QStringLiteral("getCount "), ok);
    // COUNT always returns one row, so no row means the read failed. The answer is then 0, and
    // only `ok` tells that from a real zero.
    if (rows.isEmpty() || rows.first().isEmpty()) return 0;
    return rows.first().first().toLongLong();
}

db::Rows DBManager::queryList(const QString& searchText, const QVariantMap& conditions,
                              const QStringList& blockTypes, const QStringList& columns) {
    return readRows(
        [&](db::Connection& connection) -> db::Rows {
            // Without types the bracketed OR group would be empty, which is no valid SQL.
            if (blockTypes.isEmpty()) throw db::DbError(QStringLiteral("no block types"));
            const QVariantMap where = withOwner(DbTables::noteList, conditions);
            checkColumns(connection, DbTables::noteList, where.keys() + columns);
            QStringList terms;
            QVariantList values;
            // Without search text the term is left out, and the types and conditions alone choose
            // the notes.
            if (!searchText.isEmpty()) {
                terms.append(QStringLiteral("searchStr LIKE ?"));
                values.append(QLatin1Char('%') + searchText + QLatin1Char('%'));
            }
            const Clause filter = whereTerms(where);
            // Terms and values grow side by side: search text, conditions, types. A new term must
            // add its value at the same point, or the later ones are bound to the wrong marks.
            terms += filter.terms;
            values += filter.values;
            QStringList types;
            for (const QString& type : blockTypes) {
                types.append(QStringLiteral("type = ?"));
                values.append(type);
            }
            // Bracketed so that the owner and search terms apply to each type and not just to the
            // first.
            terms.append(QLatin1Char('(') + types.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
            // Column names go into the text as they are, which is why they were checked together
            // with the conditions above.
            const QString selected = columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", "));
            const QString sql =
                QStringLiteral("SELECT %1 FROM TABLE_NOTE_LIST WHERE %2 ORDER BY create_time DESC, auto_id DESC")
                    .arg(selected, terms.join(QStringLiteral(" AND ")));
            LogUtils::d(QStringLiteral("queryList ") + sql);
            return connection.select(sql, values);
        },
        QStringLiteral("select error:"), nullptr);
}

// ---- raw statements and the block transaction --------------------------------

db::Rows DBManager::selectSql(const QString& sql, const QVariantList& values, bool* ok) {
    // The statement runs as given: no column check and no owner condition, so the caller's SQL has
    // to name the user itself. A failure is logged as information, not as an error.
    return readRows([&](db::Connection& connection) { return connection.select(sql, values); }, kConsoleFailure, ok,
                    false);
}

db::Rows DBManager::readRows(const std::function<db::Rows(db::Connection&)>& work, const QString& failurePrefix,
                             bool* ok, bool isError) {
    try {
        // Fetching the connection is inside the try, so a database that cannot be opened reads as
        // no rows with `ok` false, like a failed statement.
        db::Rows rows = work(connectionOrThrow());
        setOk(ok, true);
        return rows;
    } catch (const db::DbError& e) {
        isError ? LogUtils::e(failurePrefix + e.message()) : LogUtils::i(failurePrefix + e.message());
        setOk(ok, false);
        return {};
    }
}

bool DBManager::executeSql(const QString& sql, const QVariantList& values) {
    try {
        // Runs outside any transaction of its own, and like selectSql without an owner condition
        // or column check.
        connectionOrThrow().execute(sql, values);
        return true;
    } catch (const db::DbError& e) {
        LogUtils::i(kConsoleFailure + e.message());
        return false;
    }
}

bool DBManager::outsideSql(const std::function<void(db::Connection&)>& block, db::Durability durability) {
    // The block has to use the methods that take a connection; those that open their own
    // transaction cannot run inside it. To roll back, it throws.
    return writeInTransaction(block, [](const QString& error) { return kConsoleFailure + error; }, false, durability);
}

bool DBManager::writeInTransaction(const std::function<void(db::Connection&)>& work,
                                   const std::function<QString(const QString&)>& failureLine, bool isError,
                                   db::Durability durability) {
    try {
        db::Connection& connection = connectionOrThrow();
        // Declared inside the try, so it is destroyed, and an uncommitted write undone, before the
        // catch block logs the failure.
        db::Transaction transaction(connection, durability);
        // Only an exception counts as failure: work that returns normally is committed, even if
        // its statements matched no row.
        work(connection);
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        // The catch takes any std::exception, not just DbError as in readRows, so an error thrown
        // by a caller's block also ends as false and does not reach the caller.
        const QString line = failureLine(QString::fromUtf8(e.what()));
        isError ? LogUtils::e(line) : LogUtils::i(line);
        return false;
    }
}
