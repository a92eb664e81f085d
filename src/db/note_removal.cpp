/*
 * Works out the keys a note goes by, then reads or deletes by them. Both public functions start
 * from ownKeys and find follow-up records through recordRows, one key at a time. removeNote
 * gathers its keys before it deletes anything, because the lookups read the very rows it removes.
 * Each statement also filters by user id, as the file is shared between users.
 */
#include "db/note_removal.h"

#include <QSet>

namespace {

// An empty or NULL value is skipped: as a key it would match the user's rows whose unique_id or
// parent_id is empty.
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

namespace {

// A note is named by its id or its unique id, and its follow-up records
// carry either as their parent id.
QSet<QString> ownKeys(db::Connection& connection, const QString& userId, const QString& noteKey) {
    // The given key stays in the set even when no note row matches, so leftover file, tag and
    // quote rows still go. For a note with id 7 and unique id u7, either key gives both.
    QSet<QString> own{noteKey};
    addKeys(own, connection.select(QStringLiteral("SELECT id, unique_id FROM TABLE_NOTE_LIST WHERE userId = ? "
                                                  "AND (id = ? OR unique_id = ?)"),
                                   {userId, noteKey, noteKey}));
    return own;
}

db::Rows recordRows(db::Connection& connection, const QString& userId, const QString& key) {
    return connection.select(QStringLiteral("SELECT id, unique_id FROM TABLE_NOTE_LIST WHERE userId = ? "
                                            "AND parent_id = ?"),
                             {userId, key});
}

}  // namespace

void removeNote(db::Connection& connection, const QString& userId, const QString& noteKey, bool withRecords) {
    if (noteKey.isEmpty()) return;
    const QSet<QString> own = ownKeys(connection, userId, noteKey);
    // A copy, because the loop below inserts into this set while it walks the other.
    QSet<QString> all = own;
    if (withRecords)
        for (const QString& key : own) addKeys(all, recordRows(connection, userId, key));
    for (const QString& key : all) {
        for (const char* table : {"TABLE_NOTE_FILE", "TABLE_BLOCK_TAG", "TABLE_NOTE_QUOTE"}) {
            connection.execute(QStringLiteral("DELETE FROM %1 WHERE userId = ? AND unique_id = ?")
                                   .arg(QLatin1String(table)),
                               {userId, key});
        }
        // The extra placeholder and the fourth bound value must come and go together.
        connection.execute(QStringLiteral("DELETE FROM TABLE_NOTE_LIST WHERE userId = ? AND (id = ? OR unique_id = ?%1)")
                               .arg(withRecords ? QStringLiteral(" OR parent_id = ?") : QString()),
                           withRecords ? QVariantList{userId, key, key, key} : QVariantList{userId, key, key});
    }
}

QStringList recordIds(db::Connection& connection, const QString& userId, const QString& noteKey) {
    QStringList ids;
    if (noteKey.isEmpty()) return ids;
    for (const QString& key : ownKeys(connection, userId, noteKey))
        for (const db::Row& row : recordRows(connection, userId, key)) {
            const QString id = row.value(QStringLiteral("unique_id")).toString();
            // A record without a unique id is left out, and one found under both keys is listed
            // once.
            if (!id.isEmpty() && !ids.contains(id)) ids << id;
        }
    return ids;
}

}  // namespace NoteRemoval
