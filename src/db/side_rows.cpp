#include "db/side_rows.h"

#include "db/db_chunks.h"
#include "db/db_manager.h"

namespace SideRows {

void forIdChunks(const QStringList& uniqueIds, const QString& userId,
                 const std::function<void(const QVariantList& values, const QString& marks)>& fn) {
    for (const QStringList& chunk : DbChunks::split(uniqueIds)) {
        QVariantList values{userId};
        for (const QString& id : chunk) values << id;
        fn(values, QStringList(chunk.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    }
}

void replaceForNotes(db::Connection& connection, const QString& table, const QString& userId,
                     const QStringList& uniqueIds, const db::Rows& rows) {
    DBManager& manager = DBManager::instance();
    manager.checkColumns(connection, table, {QStringLiteral("userId"), QStringLiteral("unique_id")});
    forIdChunks(uniqueIds, userId, [&](const QVariantList& values, const QString& marks) {
        // The table name is one of the schema's, checked above; every value is
        // bound. "+userId" keeps the planner on the unique_id index: every row
        // of the user matches the owner term, so an index led by userId would
        // scan all of them for each note.
        connection.execute(QStringLiteral("DELETE FROM %1 WHERE +userId = ? AND unique_id IN (%2)").arg(table, marks),
                           values);
    });
    if (!rows.isEmpty()) manager.insertRows(connection, table, rows);
}

db::Rows notesWithIds(const QStringList& uniqueIds, const QString& userId) {
    db::Rows rows;
    forIdChunks(uniqueIds, userId, [&](const QVariantList& values, const QString& marks) {
        rows += DBManager::instance().selectSql(
            QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE +userId = ? AND unique_id IN (%1)").arg(marks), values);
    });
    return rows;
}

bool replaceForNotes(const QString& table, const QString& userId, const QStringList& uniqueIds,
                     const db::Rows& rows) {
    return DBManager::instance().outsideSql([&](db::Connection& connection) {
        replaceForNotes(connection, table, userId, uniqueIds, rows);
    });
}

}  // namespace SideRows
