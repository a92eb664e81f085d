#include "db/note_removal.h"

#include "db/db_manager.h"
#include "db/db_user.h"
#include "utils/log_utils.h"

#include <QSet>

namespace {

void addKeys(QSet<QString>& keys, const db::Rows& rows) {
    for (const db::Row& row : rows) {
        for (const char* column : {"id", "unique_id"}) {
            const QString value = row.value(QLatin1String(column)).toString();
            if (!value.isEmpty()) keys.insert(value);
        }
    }
}

}  // namespace

namespace NoteRemoval {

void removeNote(db::Connection& connection, const QString& userId, const QString& noteKey) {
    if (noteKey.isEmpty()) return;
    // A note is named by its id or its unique id, and its follow-up records
    // carry either as their parent id.
    QSet<QString> own{noteKey};
    addKeys(own, connection.select(QStringLiteral("SELECT id, unique_id FROM TABLE_NOTE_LIST WHERE userId = ? "
                                                  "AND (id = ? OR unique_id = ?)"),
                                   {userId, noteKey, noteKey}));
    QSet<QString> all = own;
    for (const QString& key : own) {
        addKeys(all, connection.select(QStringLiteral("SELECT id, unique_id FROM TABLE_NOTE_LIST WHERE userId = ? "
                                                      "AND parent_id = ?"),
                                       {userId, key}));
    }
    for (const QString& key : all) {
        for (const char* table : {"TABLE_NOTE_FILE", "TABLE_BLOCK_TAG", "TABLE_NOTE_QUOTE"}) {
            connection.execute(QStringLiteral("DELETE FROM %1 WHERE userId = ? AND unique_id = ?")
                                   .arg(QLatin1String(table)),
                               {userId, key});
        }
        connection.execute(QStringLiteral("DELETE FROM TABLE_NOTE_LIST WHERE userId = ? AND (id = ? OR unique_id = ? "
                                          "OR parent_id = ?)"),
                           {userId, key, key, key});
    }
}

bool removeNoteForGood(const QString& noteKey) {
    const QString userId = DbUser::currentUserId();
    const bool committed = DBManager::instance().outsideSql(
        [&](db::Connection& connection) { removeNote(connection, userId, noteKey); });
    if (!committed) LogUtils::e(QStringLiteral("Failed to remove for good: ") + noteKey);
    return committed;
}

}  // namespace NoteRemoval
