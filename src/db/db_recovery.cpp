#include "db/db_recovery.h"

#include "db/db_schema.h"
#include "db/db_tables.h"
#include "utils/app_paths.h"
#include "utils/log_utils.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <limits>
#include <utility>
#include <sqlite3.h>

namespace {

struct RecoverySettings {
    QString carriedCondition;
    int budgetMs = DbRecovery::kDefaultBudgetMs;
};
RecoverySettings& recoverySettings() {
    static RecoverySettings s;
    return s;
}

// The journals that belong to the file and go wherever it goes.
const QStringList& journalSuffixes() {
    static const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    return suffixes;
}

// Holes in a damaged table are stepped over by ever larger jumps; this many
// jumps cover every possible row id.
constexpr int kMaxHoles = 64;

int primaryCode(sqlite3* handle) { return sqlite3_extended_errcode(handle) & 0xff; }

bool isDamageCode(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// Ends a check that has used up its time; SQLite then answers SQLITE_INTERRUPT.
// The steady clock, not the installed one: the check may run on a worker.
int checkDeadline(void* deadline) { return static_cast<QDeadlineTimer*>(deadline)->hasExpired() ? 1 : 0; }

bool opensForWriting(const QString& path) {
    QFile file(path);
    // Neither truncates nor writes: only asks for the right to.
    const bool ok = file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
    file.close();
    return ok;
}

bool hasContent(const QString& path) { return QFileInfo(path).size() > 0; }

// A reader of a file in WAL mode makes its -wal and -shm when they are
// missing; they are SQLite's working files, not the file's. Those that were
// not there before go once the reader has closed (declare this first).
class ReaderLeftovers {
public:
    explicit ReaderLeftovers(const QString& path) : m_path(path) {
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (!QFileInfo::exists(path + suffix)) m_absent << suffix;
    }
    ~ReaderLeftovers() {
        for (const QString& suffix : std::as_const(m_absent)) QFile::remove(m_path + suffix);
    }
    ReaderLeftovers(const ReaderLeftovers&) = delete;
    ReaderLeftovers& operator=(const ReaderLeftovers&) = delete;

private:
    QString m_path;
    QStringList m_absent;
};

DbRecovery::Check runCheck(const QString& path, int budgetMs) {
    using State = DbRecovery::State;
    const ReaderLeftovers leftovers(path);
    std::unique_ptr<db::Connection> connection;
    try {
        connection = db::Connection::openReadOnly(path);
    } catch (const db::DbError& e) {
        return {State::damaged, e.message()};
    }
    sqlite3* handle = connection->handle();
    QDeadlineTimer deadline(budgetMs);
    sqlite3_progress_handler(handle, 1000, &checkDeadline, &deadline);
    const QString pragma = QFileInfo(path).size() <= DbRecovery::kFullCheckBytes
                               ? QStringLiteral("PRAGMA integrity_check(1)")
                               : QStringLiteral("PRAGMA quick_check(1)");
    try {
        const db::Rows rows = connection->select(pragma);
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        const QString answer = rows.isEmpty() ? QString() : rows.first().first().toString();
        if (answer == QLatin1String("ok")) return {State::sound, answer};
        return {State::damaged, answer};
    } catch (const db::DbError& e) {
        const int code = primaryCode(handle);
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        if (code == SQLITE_INTERRUPT)
            return {State::sound, e.message(), QStringLiteral("数据库检查超时，视为完好 =======> ") + path};
        if (isDamageCode(code)) return {State::damaged, e.message()};
        // Busy, locked or an I/O failure says nothing of the file's rows;
        // the open itself then fails or succeeds on its own.
        return {State::sound, e.message(), QStringLiteral("数据库检查未完成 =======> ") + e.message(), true};
    }
}

QString reasonOf(DbRecovery::State state) {
    switch (state) {
    case DbRecovery::State::damaged: return QStringLiteral("已损坏");
    case DbRecovery::State::unwritable: return QStringLiteral("无法写入");
    case DbRecovery::State::notAFile: return QStringLiteral("的位置不是一个文件");
    default: return QString();
    }
}

// The rows of `table` that match `condition`, read one at a time in row id
// order so that a damaged part loses only the rows it holds: a read that
// fails jumps ahead, further each time, until rows read again.
db::Rows readLeniently(db::Connection& connection, const QString& table, const QString& rowId,
                       const QString& condition) {
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 > ? AND (%3) ORDER BY %2 LIMIT 1")
                            .arg(table, rowId, condition);
    db::Rows out;
    qint64 after = std::numeric_limits<qint64>::min();
    qint64 jump = 1;
    for (int holes = 0; holes < kMaxHoles;) {
        db::Rows rows;
        try {
            rows = connection.select(sql, {after});
        } catch (const db::DbError& e) {
            if (holes == 0) LogUtils::e(QStringLiteral("另存的数据库中有行无法读取 =======> ") + table + QLatin1Char(' ') + e.message());
            ++holes;
            if (after == std::numeric_limits<qint64>::min()) after = 0;
            if (after > std::numeric_limits<qint64>::max() - jump) break;
            after += jump;
            if (jump > std::numeric_limits<qint64>::max() / 2) break;
            jump *= 2;
            continue;
        }
        if (rows.isEmpty()) break;
        out += rows;
        after = rows.first().value(rowId).toLongLong();
        jump = 1;
    }
    return out;
}

void insertCarried(db::Connection& connection, const QString& table, const db::Rows& rows, const char* ownId) {
    const QStringList known = DbSchema::columns(connection, table);
    const QSet<QString> columns(known.cbegin(), known.cend());
    for (db::Row row : rows) {
        if (ownId) row.remove(QString::fromLatin1(ownId));
        // Column names come from the old file: only the fresh table's own are used.
        QStringList names;
        QVariantList values;
        QStringList marks;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            if (!columns.contains(it.key())) continue;
            names << it.key();
            values << it.value();
            marks << QStringLiteral("?");
        }
        if (names.isEmpty()) continue;
        connection.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                               .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                           values);
    }
}

}  // namespace

QString DbOpenNotice::message() const {
    switch (kind) {
    case Kind::none: return QString();
    case Kind::keptAside: {
        QString text = QStringLiteral("本地数据库%1，已停止使用。\n原文件已另存为：%2\n已新建数据库，笔记正在从服务器重新同步。")
                           .arg(reason, AppPaths::toNative(keptPath));
        if (carriedNotes > 0)
            text += QStringLiteral("\n原文件中尚未同步的 %1 条笔记已找回，将重新上传。").arg(carriedNotes);
        if (carryFailed) text += QStringLiteral("\n原文件中尚未同步的笔记未能找回，仍保存在原文件中。");
        return text;
    }
    case Kind::unusable:
        return QStringLiteral("本地数据库无法使用：%1\n%2\n笔记无法保存到本机。请检查该文件及其文件夹的权限和磁盘空间，然后重新启动。")
            .arg(AppPaths::toNative(path), reason);
    }
    return QString();
}

void DbRecovery::setCarriedNotesCondition(const QString& condition) { recoverySettings().carriedCondition = condition; }

void DbRecovery::setCheckBudgetMs(int ms) { recoverySettings().budgetMs = ms; }

int DbRecovery::checkBudgetMs() { return recoverySettings().budgetMs; }

DbRecovery::Check DbRecovery::check(const QString& path, int budgetMs) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        // A log without its file holds pages of a file that is gone.
        return {QFileInfo::exists(path + QStringLiteral("-wal")) && hasContent(path + QStringLiteral("-wal"))
                    ? State::damaged
                    : State::missing,
                QString()};
    }
    if (!info.isFile()) return {State::notAFile, QString()};
    if (!opensForWriting(path)) return {State::unwritable, QString()};
    // SQLite takes an empty file for a new database; so do we, unless a log
    // holds pages written into it.
    if (info.size() == 0 && !hasContent(path + QStringLiteral("-wal"))) return {State::empty, QString()};
    return runCheck(path, budgetMs);
}

bool DbRecovery::beforeOpen(const QString& path, const std::optional<Check>& checked) {
    m_carried.clear();
    if (path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:"))) return true;
    // Every database call asks for the open again; a file already refused
    // stays refused for this run (the notice asks for a restart), and is not
    // read again each time.
    if (path == m_refused) return false;
    const Check found = checked ? *checked : check(path, recoverySettings().budgetMs);
    if (!found.logLine.isEmpty()) found.logError ? LogUtils::e(found.logLine) : LogUtils::i(found.logLine);
    if (found.state != State::damaged && found.state != State::unwritable && found.state != State::notAFile)
        return true;
    LogUtils::e(QStringLiteral("数据库文件不可用（%1）=======> %2 %3").arg(reasonOf(found.state), path, found.detail));
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        // Only a stray log is left: it goes aside alone.
        const QString keptLog = AppPaths::keepCorruptAside(path + QStringLiteral("-wal"));
        m_notice = {DbOpenNotice::Kind::keptAside, path, keptLog, reasonOf(found.state)};
        return !keptLog.isEmpty();
    }
    const QString kept = AppPaths::keepCorruptAside(path, journalSuffixes());
    if (kept.isEmpty()) {
        m_notice = {DbOpenNotice::Kind::unusable, path, QString(),
                    QStringLiteral("该文件%1，且无法移开。").arg(reasonOf(found.state))};
        m_refused = path;
        return false;
    }
    m_notice = {DbOpenNotice::Kind::keptAside, path, kept, reasonOf(found.state)};
    if (found.state != State::notAFile) carryFrom(kept);
    return true;
}

void DbRecovery::carryFrom(const QString& keptPath) {
    const ReaderLeftovers leftovers(keptPath);
    std::unique_ptr<db::Connection> old;
    try {
        old = db::Connection::openReadOnly(keptPath);
        // SQLite refuses a file shorter than its header says unless the
        // schema is "writable"; the connection stays read-only, and the
        // pages that are there read.
        old->execute(QStringLiteral("PRAGMA writable_schema = ON"));
    } catch (const db::DbError& e) {
        LogUtils::e(QStringLiteral("无法读取另存的数据库 =======> ") + e.message());
        return;
    }
    const QString condition = recoverySettings().carriedCondition.isEmpty()
                                  ? QStringLiteral("1")
                                  : QStringLiteral("NOT ") + recoverySettings().carriedCondition;
    const db::Rows notes = readLeniently(*old, DbTables::noteList, QStringLiteral("auto_id"), condition);
    if (notes.isEmpty()) return;
    m_carried.insert(DbTables::noteList, notes);
    for (const QString& table : {DbTables::noteFile, DbTables::blockTag, DbTables::noteQuote}) {
        db::Rows rows;
        for (const db::Row& note : notes) {
            try {
                rows += old->select(QStringLiteral("SELECT * FROM %1 WHERE unique_id = ?").arg(table),
                                    {note.value(QStringLiteral("unique_id"))});
            } catch (const db::DbError& e) {
                LogUtils::e(QStringLiteral("另存的数据库中有行无法读取 =======> ") + table + QLatin1Char(' ') + e.message());
            }
        }
        if (!rows.isEmpty()) m_carried.insert(table, rows);
    }
    LogUtils::i(QStringLiteral("从另存的数据库找回未同步的笔记 =======> %1").arg(notes.size()));
}

void DbRecovery::afterCreate(db::Connection& connection) {
    if (m_carried.isEmpty()) return;
    const int notes = int(m_carried.value(DbTables::noteList).size());
    try {
        db::Transaction transaction(connection);
        insertCarried(connection, DbTables::noteList, m_carried.value(DbTables::noteList), nullptr);
        for (const QString& table : {DbTables::noteFile, DbTables::blockTag, DbTables::noteQuote})
            insertCarried(connection, table, m_carried.value(table), "id");
        transaction.commit();
        m_notice.carriedNotes = notes;
    } catch (const db::DbError& e) {
        LogUtils::e(QStringLiteral("找回的笔记无法写入新数据库 =======> ") + e.message());
        m_notice.carryFailed = true;
    }
    m_carried.clear();
}

void DbRecovery::openFailed(const QString& path, const QString& error) {
    if (m_notice.kind == DbOpenNotice::Kind::unusable) return;
    m_notice = {DbOpenNotice::Kind::unusable, path, m_notice.keptPath, error};
}

DbOpenNotice DbRecovery::takeNotice() { return std::exchange(m_notice, DbOpenNotice{}); }
