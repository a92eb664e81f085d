/*
 * Keeps users, tokens, notes, tags, keyed byte objects and a log of received requests in one
 * SQLite database. open() sets m_db and creates the tables, so it comes before the other calls.
 * Each query prepares its own short-lived Stmt, binds its values and reads the rows or reports
 * success. Notes and tags share one table layout and one pair of helpers, putPayload() and
 * payloads(), which keep the whole JSON object as text beside the columns used for lookup and
 * order.
 */
#include "dev_store.h"

#include "utils/log_utils.h"

#include <QJsonDocument>
#include <sqlite3.h>

namespace {
// One prepared statement, finalized on scope exit; values are always bound.
class Stmt {
public:
    // A failed prepare leaves m_stmt null; step() and run() then return false, and
    // sqlite3_finalize() accepts null.
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    bool ok() const { return m_stmt != nullptr; }
    Stmt& bind(int i, const QString& v) {
        const QByteArray u = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is gone when
        // bind() returns. Parameter indexes start at 1, while the column indexes of the readers
        // below start at 0.
        sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, qint64 v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Stmt& bindBlob(int i, const QByteArray& v) {
        sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    bool step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    bool run() {
        if (!m_stmt) return false;
        const int rc = sqlite3_step(m_stmt);
        // Success means the statement ran, not that it changed a row: a DELETE that matches
        // nothing also ends in SQLITE_DONE.
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    QString text(int col) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col)));
    }
    qint64 integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    QByteArray blob(int col) const {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, col)), sqlite3_column_bytes(m_stmt, col));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Accepts update_time as a number or as decimal text, so 1700 and "1700" both give 1700. A missing
// or unreadable value gives 0, which sorts first.
qint64 timeOf(const QJsonObject& o) {
    const QJsonValue v = o.value(QStringLiteral("update_time"));
    return v.isString() ? v.toString().toLongLong() : v.toInteger();
}
}  // namespace

DevStore::DevStore() = default;
DevStore::~DevStore() {
    // sqlite3_open() usually hands out a handle even when it fails, so this also releases the one
    // left by a failed open(), whose error text is read from it.
    if (m_db) sqlite3_close(m_db);
}

bool DevStore::open(const QString& path) {
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK) {
        LogUtils::e(QStringLiteral("devserver: cannot open ") + path + QStringLiteral(": ") +
                    QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    // Runs at every open, hence IF NOT EXISTS. The column order of tokens, notes, tags and objects
    // matters, since their INSERT statements give values by position. The sms_code column is
    // looked up first because an UPDATE naming an absent column would fail, and open() with it.
    return exec("CREATE TABLE IF NOT EXISTS users(user_id TEXT PRIMARY KEY, phone TEXT,"
                " namespace TEXT, user_name TEXT, avatar TEXT, register_time INTEGER);"
                "CREATE TABLE IF NOT EXISTS tokens(token TEXT PRIMARY KEY, user_id TEXT, expired INTEGER);"
                "CREATE TABLE IF NOT EXISTS notes(user_id TEXT, unique_id TEXT, update_time INTEGER, payload TEXT,"
                " PRIMARY KEY(user_id, unique_id));"
                "CREATE INDEX IF NOT EXISTS notes_time ON notes(user_id, update_time);"
                "CREATE TABLE IF NOT EXISTS tags(user_id TEXT, unique_id TEXT, update_time INTEGER, payload TEXT,"
                " PRIMARY KEY(user_id, unique_id));"
                "CREATE TABLE IF NOT EXISTS received(id INTEGER PRIMARY KEY AUTOINCREMENT, channel TEXT,"
                " method TEXT, path TEXT, headers TEXT, body BLOB);"
                "CREATE TABLE IF NOT EXISTS objects(object_key TEXT PRIMARY KEY, data BLOB);") &&
           // Files of earlier versions kept the seeded SMS codes; they are dropped.
           (!hasColumn("users", "sms_code") || exec("UPDATE users SET sms_code=NULL WHERE sms_code IS NOT NULL"));
}

bool DevStore::hasColumn(const char* table, const char* column) const {
    Stmt s(m_db, "SELECT 1 FROM pragma_table_info(?) WHERE name=?");
    s.bind(1, QString::fromLatin1(table)).bind(2, QString::fromLatin1(column));
    return s.step();
}

bool DevStore::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    LogUtils::e(QStringLiteral("devserver: ") + QString::fromUtf8(err ? err : "sql error"));
    sqlite3_free(err);
    return false;
}

bool DevStore::putUser(const User& u) {
    // The columns are named because a users table may still have the extra sms_code column, and a
    // bare VALUES list would then have too few values. Replacing an existing user_id writes a new
    // row with a new rowid, which moves it in the order userIdByPhone() uses.
    Stmt s(m_db, "INSERT OR REPLACE INTO users(user_id, phone, namespace, user_name, avatar, register_time)"
                 " VALUES(?,?,?,?,?,?)");
    return s.bind(1, u.userId).bind(2, u.phone).bind(3, u.nameSpace).bind(4, u.userName).bind(5, u.avatar)
        .bind(6, u.registerTime).run();
}

std::optional<DevStore::User> DevStore::user(const QString& userId) const {
    Stmt s(m_db, "SELECT user_id, phone, namespace, user_name, avatar, register_time FROM users WHERE user_id=?");
    s.bind(1, userId);
    if (!s.step()) return std::nullopt;
    return User{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.integer(5)};
}

std::optional<QString> DevStore::userIdByPhone(const QString& phone) const {
    // Without this check an empty phone would match any user stored without one. Phones are not
    // unique in the table, so the lowest rowid decides between several users.
    if (phone.isEmpty()) return std::nullopt;
    Stmt s(m_db, "SELECT user_id FROM users WHERE phone=? ORDER BY rowid LIMIT 1");
    s.bind(1, phone);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

bool DevStore::putToken(const QString& token, const QString& userId, bool expired) {
    Stmt s(m_db, "INSERT OR REPLACE INTO tokens VALUES(?,?,?)");
    return s.bind(1, token).bind(2, userId).bind(3, qint64(expired ? 1 : 0)).run();
}

DevStore::TokenState DevStore::tokenState(const QString& token, QString* userId) const {
    if (token.isEmpty()) return TokenState::unknown;
    Stmt s(m_db, "SELECT user_id, expired FROM tokens WHERE token=?");
    s.bind(1, token);
    if (!s.step()) return TokenState::unknown;
    // Filled for an expired token as well as a valid one; for an unknown token *userId stays
    // untouched.
    if (userId) *userId = s.text(0);
    return s.integer(1) ? TokenState::expired : TokenState::valid;
}

bool DevStore::putPayload(const char* table, const QString& userId, const QString& key, const QJsonObject& payload) {
    // A table name cannot be bound, so it is joined into the SQL; the callers pass only the
    // literals "notes" and "tags". Storing the same user and key again replaces the earlier
    // payload.
    const QByteArray sql = QByteArray("INSERT OR REPLACE INTO ") + table + " VALUES(?,?,?,?)";
    Stmt s(m_db, sql.constData());
    return s.bind(1, userId).bind(2, key).bind(3, timeOf(payload))
        .bind(4, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))).run();
}

bool DevStore::putNote(const QString& userId, const QJsonObject& note) {
    // A note without a unique_id gets the empty key, so a user can hold only one such note.
    return putPayload("notes", userId, note.value(QStringLiteral("unique_id")).toString(), note);
}

bool DevStore::putTag(const QString& userId, const QJsonObject& tag) {
    // Tags are keyed by name, held in the unique_id column; removeTag() relies on this.
    return putPayload("tags", userId, tag.value(QStringLiteral("name")).toString(), tag);
}

bool DevStore::putObject(const QString& key, const QByteArray& bytes) {
    Stmt s(m_db, "INSERT OR REPLACE INTO objects VALUES(?,?)");
    return s.bind(1, key).bindBlob(2, bytes).run();
}

std::optional<QByteArray> DevStore::object(const QString& key) const {
    Stmt s(m_db, "SELECT data FROM objects WHERE object_key=?");
    s.bind(1, key);
    if (!s.step()) return std::nullopt;
    return s.blob(0);
}

int DevStore::objectCount() const {
    Stmt s(m_db, "SELECT COUNT(*) FROM objects");
    // A failed query also counts as 0.
    return s.step() ? int(s.integer(0)) : 0;
}

bool DevStore::removeTag(const QString& userId, const QString& name) {
    Stmt s(m_db, "DELETE FROM tags WHERE user_id=? AND unique_id=?");
    return s.bind(1, userId).bind(2, name).run();
}

QJsonArray DevStore::payloads(const char* table, const QString& userId, qint64 since, int offset, int limit) const {
    // The lower bound is inclusive, so a row whose update_time equals since is returned again.
    // Ordering ties by unique_id keeps pages stable: with limit 299, offset 0 gives rows 1 to 299
    // and offset 299 starts at row 300, even when many rows share one time.
    const QByteArray sql = QByteArray("SELECT payload FROM ") + table +
                           " WHERE user_id=? AND update_time>=? ORDER BY update_time, unique_id LIMIT ? OFFSET ?";
    Stmt s(m_db, sql.constData());
    s.bind(1, userId).bind(2, since).bind(3, qint64(limit)).bind(4, qint64(offset));
    QJsonArray out;
    while (s.step()) out.append(QJsonDocument::fromJson(s.text(0).toUtf8()).object());
    return out;
}

QJsonArray DevStore::notes(const QString& userId, qint64 since, int offset, int limit) const {
    return payloads("notes", userId, since, offset, limit);
}

QJsonArray DevStore::tags(const QString& userId, qint64 since, int offset, int limit) const {
    return payloads("tags", userId, since, offset, limit);
}

void DevStore::record(const Received& r) {
    // The result is dropped, so a failed insert leaves no entry and the caller is not told.
    Stmt s(m_db, "INSERT INTO received(channel, method, path, headers, body) VALUES(?,?,?,?,?)");
    s.bind(1, r.channel).bind(2, r.method).bind(3, r.path)
        .bind(4, QString::fromUtf8(QJsonDocument(r.headers).toJson(QJsonDocument::Compact))).bindBlob(5, r.body).run();
}

QList<DevStore::Received> DevStore::received(const QString& channel) const {
    // An empty channel makes the first condition true for every row and so returns all channels.
    // The two question marks are separate parameters, which is why channel is bound twice.
    // Ordering by id gives the order of recording.
    Stmt s(m_db, "SELECT channel, method, path, headers, body FROM received WHERE ?='' OR channel=? ORDER BY id");
    s.bind(1, channel).bind(2, channel);
    QList<Received> out;
    while (s.step()) {
        out.append({s.text(0), s.text(1), s.text(2), QJsonDocument::fromJson(s.text(3).toUtf8()).object(), s.blob(4)});
    }
    return out;
}

// AUTOINCREMENT does not reuse ids after the delete, so later entries continue the numbering.
void DevStore::clearReceived() { exec("DELETE FROM received"); }
