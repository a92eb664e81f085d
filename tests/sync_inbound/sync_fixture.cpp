/*
 * Backs each test with a fresh database file under the test's own root, a signed-in user and live
 * push handlers. Tests seed notes, tags and links through the insert helpers, feed a change in
 * through push or the sync classes, then read the tables back with the query helpers. Whatever the
 * handlers emit on dataStream collects in announced. Seeding and querying go through the DBManager
 * singleton, so they work only between SetUp and TearDown.
 */
#include "sync_fixture.h"

#include "support/stored_notes.h"

#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_tables.h"
#include "utils/app_storage_util.h"
#include "web_socket_data/push_relay.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace test {

// Tests also call TearDown and SetUp in mid-test to run a table of cases, so announced is emptied
// here, not left to construction. A failed open returns early and leaves handlers null.
void SyncTest::SetUp() {
    DataRootTest::SetUp();
    signIn(QStringLiteral("u1"));
    ASSERT_TRUE(DBManager::instance().openAt(root() + QStringLiteral("/sync.db")));
    announced.clear();
    handlers = std::make_unique<WebSocketData>();
    QObject::connect(handlers.get(), &WebSocketData::dataStream,
                     [this](const SocketListenData& item) { announced.append(item); });
}

// The handlers go first, then events still queued are delivered while the database is open;
// closing it earlier would let them run against a closed store.
void SyncTest::TearDown() {
    handlers.reset();
    QCoreApplication::processEvents();
    PushRelay::clear();
    DBManager::instance().close();
    UserInfoManager::forgetCache();
    DataRootTest::TearDown();
}

void SyncTest::signIn(const QString& userId) {
    AppStorageUtil::put(QStringLiteral("userId"), userId);
    UserInfo user;
    user.userId = userId;
    user.userName = QStringLiteral("旧名字");
    UserInfoManager::saveUserInfo(user);
}

db::Rows SyncTest::rows(const QString& sql, const QVariantList& values) {
    return DBManager::instance().myDB()->select(sql, values);
}

// Table and where are pasted into the SQL as they are; only values are bound, one for each "?" in
// where. COUNT(*) without grouping yields one row even for no match, which first() relies on.
qint64 SyncTest::count(const QString& table, const QString& where, const QVariantList& values) {
    const QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM ") + table +
                        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    return rows(sql, values).first().value("n").toLongLong();
}

db::Row SyncTest::noteRow(const QString& uniqueId) {
    const db::Rows found = rows(QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE unique_id = ?"), {uniqueId});
    return found.isEmpty() ? db::Row{} : found.first();
}

// Links new with action 1 and old with action 2 give "new:1 old:2"; no links give an empty string.
QString SyncTest::linksOf(const QString& uniqueId) {
    QStringList links;
    for (const db::Row& r :
         rows(QStringLiteral("SELECT name, action FROM TABLE_BLOCK_TAG WHERE unique_id = ? ORDER BY name"), {uniqueId}))
        links << r.value("name").toString() + ":" + r.value("action").toString();
    return links.join(' ');
}

void SyncTest::insertNote(const QString& uniqueId, const QVariantMap& fields) {
    insertRow(DbTables::noteList,
              test::inStepNoteRow(uniqueId, "u1", QString::fromUtf8(QJsonDocument(textContent("note " + uniqueId)).toJson()),
                                  fields));
}

// A failed assertion leaves only this helper; the calling test runs on.
void SyncTest::insertRow(const QString& table, const QVariantMap& row) {
    ASSERT_TRUE(DBActionHelper::insert(table, row)) << table.toStdString();
}

void SyncTest::insertTag(const QString& name, const QVariantMap& fields) {
    QVariantMap row{{"name", name}, {"userId", "u1"}, {"update_time", "1690000000"}, {"create_time", "1690000000"},
                    {"status", "0"}, {"action", 0}, {"is_pinned", 0}, {"is_deleted", 0}, {"sendState", 2}};
    // QVariantMap::insert replaces an existing key, so {"sendState", 3} overrides the default 2.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) row.insert(it.key(), it.value());
    insertRow(DbTables::tagList, row);
}

// Writes the link row alone: the tag's row and the "#name" item in the note's text need their own
// calls.
void SyncTest::link(const QString& uniqueId, const QString& name) {
    insertRow(DbTables::blockTag, {{"unique_id", uniqueId}, {"name", name}, {"userId", "u1"}, {"action", 0}, {"status", "0"}});
}

void SyncTest::push(const QString& event, const QJsonValue& content, const std::optional<QString>& message,
                    const QString& requestId, int code) {
    // A value that is neither array, object nor string becomes empty text.
    const QString text = content.isArray() ? QString::fromUtf8(QJsonDocument(content.toArray()).toJson())
                         : content.isObject() ? QString::fromUtf8(QJsonDocument(content.toObject()).toJson())
                                              : content.toString();
    handlers->onFrame(code, event, message, text, requestId);
}

QJsonArray SyncTest::textContent(const QString& text) {
    return QJsonArray{QJsonObject{{"insert", text}, {"attributes", QJsonObject{{"type", "text"}}}}};
}

QJsonArray SyncTest::tagContent(const QString& before, const QString& tag) {
    return QJsonArray{QJsonObject{{"insert", before}, {"attributes", QJsonObject{{"type", "text"}}}},
                      QJsonObject{{"insert", "#" + tag}, {"attributes", QJsonObject{{"type", "tag"}}}}};
}

}  // namespace test
