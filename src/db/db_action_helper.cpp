/*
 * Passes the program's database calls on to the one DBManager and builds the larger tag writes
 * from its statements. Plain reads and writes go straight through, some with the table filled in.
 * The tag writers stack: record overloads turn beans into rows, row overloads open a block
 * transaction, and the overloads that take a connection run the statements and throw on failure. A
 * tag pull goes through a temporary table in a fixed order: stage the pages, the first one with
 * `fresh`, look up staged names, then replace or discard. That table belongs to the connection, so
 * the steps need the same one to stay open.
 */
#include "db/db_action_helper.h"

#include "db/db_tables.h"

namespace {
DBManager& manager() { return DBManager::instance(); }
const QString kUserId = QStringLiteral("userId");
const QString kName = QStringLiteral("name");
const QString kUniqueId = QStringLiteral("unique_id");
}  // namespace

bool DBActionHelper::insert(const QString& table, const db::Row& row) { return manager().insertNote(table, row); }
bool DBActionHelper::insertList(const QString& table, const db::Rows& rows) {
    return manager().insertList(table, rows);
}
bool DBActionHelper::updateById(const db::Row& row) { return manager().updateById(row); }
bool DBActionHelper::updateListById(const db::Rows& rows) { return manager().updateList(rows); }
bool DBActionHelper::update(const db::Row& row) { return manager().update(row); }
bool DBActionHelper::updateByFields(const QString& table, const QVariantMap& conditions, const QVariantMap& values) {
    return manager().updateByFields(table, conditions, values);
}
bool DBActionHelper::deleteRows(const QString& table, const QVariantMap& conditions) {
    return manager().deleteRows(table, conditions);
}
bool DBActionHelper::deleteList(const QString& table, const QStringList& uniqueIds, const QVariantMap& condition) {
    return manager().deleteList(table, uniqueIds, condition);
}
db::Rows DBActionHelper::findOne(const QString& table, const QVariantMap& conditions, const QVariantMap& orCondition,
                                 bool* ok) {
    // `ok` separates a failed read from one that found nothing, since both come back as no rows.
    return manager().findOne(table, conditions, orCondition, ok);
}
db::Rows DBActionHelper::findOrcondition(const QString& table, const QVariantMap& conditions,
                                         const QString& sortStr) {
    return manager().findOrcondition(table, conditions, sortStr);
}
db::Rows DBActionHelper::find(const QString& id, bool* ok) {
    // The manager adds the owner condition and sorts by create_time, newest first.
    return manager().find(DbTables::noteList, {{QStringLiteral("id"), id}}, ok);
}
db::Rows DBActionHelper::findByCondition(const QVariantMap& conditions, bool* ok) {
    return manager().find(DbTables::searchList, conditions, ok);
}
db::Rows DBActionHelper::findConditions(const QVariantMap& conditions, bool* ok) {
    return manager().findConditions(conditions, ok);
}
db::Rows DBActionHelper::findByPage(const QString& table, const QVariantMap& conditions, int pageSize,
                                    const QString& order, int page) {
    // No `ok` goes along here, so a failed read looks like an empty page.
    return manager().findCount(table, conditions, pageSize, order, page);
}
qint64 DBActionHelper::getCountByInfo(const QVariantMap& conditions, bool* ok) {
    return manager().getCount(conditions, ok);
}
db::Rows DBActionHelper::queryList(const QVariantMap& conditions, const QStringList& blockTypes,
                                   const QString& searchText, const QStringList& columns) {
    return manager().queryList(searchText, conditions, blockTypes, columns);
}

namespace {
// The notes' rows rewritten in full, each matched by its unique id and user.
void rewriteNotes(db::Connection& connection, const db::Rows& notes, const QString& userId) {
    // Each note must hold its unique_id: an absent value would be matched with IS NULL. A note
    // without a stored row is not inserted.
    for (const db::Row& note : notes)
        manager().updateRows(connection, DbTables::noteList, note,
                             {{kUniqueId, note.value(kUniqueId)}, {kUserId, userId}});
}
}  // namespace

void DBActionHelper::tagRename(db::Connection& connection, const QString& oldName, const db::Row& tag,
                               const QString& userId, const db::Rows& blockList, const db::Rows& blockTagsList,
                               bool isNewTag) {
    // `tag` already carries the new name, so the stored row is found by the old one: renaming "a"
    // to "b" sets name = b where name = a. A new tag has no stored row to find.
    if (isNewTag)
        manager().insertRow(connection, DbTables::tagList, tag);
    else
        manager().updateRows(connection, DbTables::tagList, tag, {{kUserId, userId}, {kName, oldName}});
    rewriteNotes(connection, blockList, userId);
    // A note has one link per tag, so the unique id alone would also hit its links to other tags;
    // the old name narrows it to one.
    for (const db::Row& link : blockTagsList)
        manager().updateRows(connection, DbTables::blockTag, link,
                             {{kUserId, userId}, {kName, oldName}, {kUniqueId, link.value(kUniqueId)}});
}

bool DBActionHelper::tagRename(const QString& oldName, const db::Row& tag, const QString& userId,
                               const db::Rows& blockList, const db::Rows& blockTagsList, bool isNewTag) {
    // The block runs before outsideSql returns, so capturing the arguments by reference is fine. A
    // throw in any statement undoes the tag, the notes and the links together.
    return manager().outsideSql([&](db::Connection& connection) {
        tagRename(connection, oldName, tag, userId, blockList, blockTagsList, isNewTag);
    });
}

void DBActionHelper::writeCreateTime(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                     qint64 createTime) {
    // The values are bound by position, in the order of the question marks: time, note, user.
    connection.execute(QStringLiteral("UPDATE TABLE_NOTE_LIST SET create_time = ? WHERE unique_id = ? AND userId = ?"),
                       {createTime, uniqueId, userId});
}

void DBActionHelper::tagDelete(db::Connection& connection, const db::Row& tag, const QString& userId,
                               const db::Rows& blockList, const db::Rows& blockTagsList, bool isTagShiftDelete) {
    // Unlike a rename, `tag` still holds the stored name here, and both the links and the tag row
    // are found by it.
    const QString name = tag.value(kName).toString();
    rewriteNotes(connection, blockList, userId);
    // The list only says that links exist: every link of the tag goes.
    if (!blockTagsList.isEmpty())
        manager().deleteWhere(connection, DbTables::blockTag, {{kUserId, userId}, {kName, name}});
    // True removes the tag's row; false keeps it and writes the values of `tag` over it, so what
    // the row says afterwards is up to the caller.
    if (isTagShiftDelete)
        manager().deleteWhere(connection, DbTables::tagList, {{kUserId, userId}, {kName, name}});
    else
        manager().updateRows(connection, DbTables::tagList, tag, {{kUserId, userId}, {kName, name}});
}

bool DBActionHelper::tagDelete(const db::Row& tag, const QString& userId, const db::Rows& blockList,
                               const db::Rows& blockTagsList, bool isTagShiftDelete) {
    return manager().outsideSql([&](db::Connection& connection) {
        tagDelete(connection, tag, userId, blockList, blockTagsList, isTagShiftDelete);
    });
}

bool DBActionHelper::tagPullDelAndInsert(const QString& userId, const db::Rows& tags) {
    return manager().outsideSql([&](db::Connection& connection) {
        // The delete shares the transaction with the insert, so a failed insert brings the old
        // tags back.
        manager().deleteWhere(connection, DbTables::tagList, {{kUserId, userId}});
        // insertRows throws on an empty list, which would undo the delete; with this test an empty
        // pull leaves the user without tags.
        if (!tags.isEmpty()) manager().insertRows(connection, DbTables::tagList, tags);
    });
}

namespace {
// The temp schema is private to the connection and goes when it closes.
const QString kStaging = QStringLiteral("temp.tag_pull_staging");

// 3 gives "?, ?, ?".
QString placeholdersFor(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i) marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

QVariantList valuesOf(const QStringList& names) {
    QVariantList values;
    for (const QString& name : names) values << name;
    return values;
}
}  // namespace

bool DBActionHelper::tagPullStage(const db::Rows& tags, bool fresh) {
    return manager().outsideSql([&](db::Connection& c) {
        if (fresh) {
            // An abandoned pull may have left its table, and CREATE would fail on it.
            c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + kStaging);
            // WHERE 0 copies the columns but no rows. Constraints are not copied either, so the
            // index below has to supply the uniqueness.
            c.execute(QStringLiteral("CREATE TEMP TABLE tag_pull_staging AS SELECT * FROM TABLE_TAG_LIST WHERE 0"));
            // INSERT OR IGNORE skips a repeated name only because of this index; without it both
            // rows would be staged.
            c.execute(QStringLiteral("CREATE UNIQUE INDEX temp.tag_pull_staging_name ON tag_pull_staging(name)"));
        }
        // Tested after the table is made, so an empty first page still leaves a staging table for
        // tagPullReplace to read.
        if (tags.isEmpty()) return;
        // The first row decides the columns of the page: a later row binds null for one it lacks,
        // and a column only it has is left out.
        const QStringList columns = tags.first().keys();
        db::Statement insert(c, QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                    .arg(kStaging, columns.join(QStringLiteral(", ")), placeholdersFor(columns.size())));
        for (const db::Row& row : tags) {
            // SQLite counts parameters from 1, the list from 0.
            for (qsizetype i = 0; i < columns.size(); ++i) insert.bind(int(i + 1), row.value(columns.at(i)));
            insert.run();
            insert.reset();
        }
    });
}

db::Rows DBActionHelper::tagPullStaged(const QStringList& names) {
    if (names.isEmpty()) return {};
    db::Rows rows;
    const bool ok = manager().outsideSql([&](db::Connection& c) {
        rows = c.select(QStringLiteral("SELECT * FROM %1 WHERE name IN (%2)").arg(kStaging, placeholdersFor(names.size())),
                        valuesOf(names));
    });
    // A failure reads as no staged rows.
    return ok ? rows : db::Rows();
}

bool DBActionHelper::tagPullReplace(const QString& userId, const QStringList& overridden, const db::Rows& merged) {
    return manager().outsideSql([&](db::Connection& c) {
        QStringList columns;
        // The columns come from the table itself, so the copy follows the schema without a list
        // kept here.
        for (const db::Row& info : c.select(QStringLiteral("PRAGMA table_info(TABLE_TAG_LIST)"))) {
            const QString name = info.value(QStringLiteral("name")).toString();
            // Staged ids are not carried over; the table fills the column by its own rule.
            if (name != QLatin1String("id")) columns << name;
        }
        manager().deleteWhere(c, DbTables::tagList, {{kUserId, userId}});
        const QString list = columns.join(QStringLiteral(", "));
        QString copy = QStringLiteral("INSERT INTO TABLE_TAG_LIST (%1) SELECT %1 FROM %2").arg(list, kStaging);
        // Overridden names are skipped because their rows come from `merged`; copying them too
        // would give one tag two rows.
        if (!overridden.isEmpty()) copy += QStringLiteral(" WHERE name NOT IN (%1)").arg(placeholdersFor(overridden.size()));
        c.execute(copy, valuesOf(overridden));
        if (!merged.isEmpty()) manager().insertRows(c, DbTables::tagList, merged);
        // Dropped inside the transaction, so a failed replace keeps both the old tags and the
        // staged rows.
        c.execute(QStringLiteral("DROP TABLE ") + kStaging);
    });
}

void DBActionHelper::tagPullDiscard() {
    // IF EXISTS lets this be called when nothing was staged.
    manager().executeSql(QStringLiteral("DROP TABLE IF EXISTS ") + kStaging);
}

db::Rows DBActionHelper::rowsOf(const QList<ContentBean>& notes) {
    db::Rows rows;
    rows.reserve(notes.size());
    // Taken by value, so toDBJson runs on a copy of the note.
    for (ContentBean note : notes) rows.append(note.toDBJson());
    return rows;
}

db::Rows DBActionHelper::rowsOf(const QList<BlockTagModel>& links) {
    db::Rows rows;
    rows.reserve(links.size());
    for (const BlockTagModel& link : links) rows.append(link.toJson().toVariantMap());
    return rows;
}

bool DBActionHelper::tagRename(const QString& oldName, const TagList& tag, const QString& userId,
                               const QList<ContentBean>& blockList, const QList<BlockTagModel>& blockTagsList,
                               bool isNewTag) {
    // `tag` holds the new name; `oldName` is what finds the stored rows.
    return tagRename(oldName, tag.toDBJson(), userId, rowsOf(blockList), rowsOf(blockTagsList), isNewTag);
}

bool DBActionHelper::tagDelete(const TagList& tag, const QString& userId, const QList<ContentBean>& blockList,
                               const QList<BlockTagModel>& blockTagsList, bool isTagShiftDelete) {
    return tagDelete(tag.toDBJson(), userId, rowsOf(blockList), rowsOf(blockTagsList), isTagShiftDelete);
}
