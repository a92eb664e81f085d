/*
 * Stores and reads the AI chat's dialogues, their messages and the links from answers to notes.
 * The public methods turn records into row maps or bound SQL: writes run as one block inside
 * write(), where the row helpers throw db::DbError to refuse a malformed row, and reads go through
 * select(). The three tables hang together by ids: a message's dialogue_id and a link's unique_id
 * both hold the dialogue's unique_id, while a link's ai_chat_id holds the answer's. Deletes and
 * queryChatList depend on that layout.
 */
#include "ai_helper/ai_action_helper.h"

#include "db/db_chunks.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "utils/log_utils.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

const QString& dialogueTable() { return DbTables::aiChatDialogue; }
const QString& chatTable() { return DbTables::aiChat; }
const QString& relationTable() { return DbTables::aiChatRelationNote; }

// A count of 3 gives "?, ?, ?". The caller must bind exactly that many values, in the same order.
QString placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// The row's columns among the record's fixed ones, in their fixed order. A
// key outside them refuses the row, so a column name never comes from data.
QStringList rowColumns(const QVariantMap& row, const QStringList& fixed) {
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (!fixed.contains(it.key())) throw db::DbError(QStringLiteral("not a column of the row form: ") + it.key());
    // Walking the fixed list rather than the map makes the order independent of the row, so two
    // rows with the same keys give equal lists. insertRows relies on this when it compares rows.
    QStringList columns;
    for (const QString& column : fixed)
        if (row.contains(column)) columns << column;
    // With no columns the INSERT or UPDATE built from this list would not be valid SQL.
    if (columns.isEmpty()) throw db::DbError(QStringLiteral("empty row"));
    return columns;
}

// One prepared INSERT from the first row's columns, run once per row.
void insertRows(db::Connection& c, const QString& table, const QStringList& fixed, const QList<QVariantMap>& rows) {
    // An empty list is no error: in responseMsg an answer without related notes is still stored.
    if (rows.isEmpty()) return;
    const QStringList columns = rowColumns(rows.first(), fixed);
    db::Statement statement(c, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table, columns.join(QStringLiteral(", ")), placeholders(columns.size())));
    for (const QVariantMap& row : rows) {
        // Values are bound by position for the first row's columns. A later row lacking one of
        // them would store a null there, and one with an extra column would lose that value
        // unnoticed, so both are refused.
        if (rowColumns(row, fixed) != columns) throw db::DbError(QStringLiteral("rows of different columns"));
        // SQLite numbers parameters from 1, so column 0 goes to parameter 1.
        for (qsizetype i = 0; i < columns.size(); ++i) statement.bind(int(i + 1), row.value(columns.at(i)));
        statement.run();
        statement.reset();
    }
}

// UPDATE table SET <values> WHERE user_id = ? AND <condition>, all bound.
void updateRows(db::Connection& c, const QString& table, const QStringList& fixed, const QVariantMap& values,
                const QVariantMap& condition, const QString& userId) {
    // An empty condition would leave only the user filter and overwrite every row the user has in
    // the table.
    if (condition.isEmpty()) throw db::DbError(QStringLiteral("an update needs a condition"));
    const QStringList set = rowColumns(values, fixed);
    const QStringList where = rowColumns(condition, fixed);
    QStringList terms;
    // The values must be bound in the order their marks appear: the SET values, then the user,
    // then the condition. Setting title where unique_id is "d1" gives "SET title = ? WHERE user_id
    // = ? AND unique_id = ?", bound to the title, the user and "d1".
    QVariantList bound;
    for (const QString& column : set) {
        terms << column + QStringLiteral(" = ?");
        bound << values.value(column);
    }
    QStringList filter{QStringLiteral("user_id = ?")};
    bound << userId;
    for (const QString& column : where) {
        if (column == QLatin1String("user_id")) continue;  // always the signed-in user
        filter << column + QStringLiteral(" = ?");
        bound << condition.value(column);
    }
    c.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(table, terms.join(QStringLiteral(", ")), filter.join(QStringLiteral(" AND "))),
              bound);
}

// DELETE FROM table WHERE user_id = ? AND <column> IN (...), in runs.
void deleteIn(db::Connection& c, const QString& table, const QString& column, const QStringList& ids,
              const QString& userId) {
    // SQLite limits the parameters of one statement, so long lists are deleted in runs, each
    // binding its ids plus one value for the user. The runs share the caller's connection and so
    // its transaction.
    for (const QStringList& run : DbChunks::split(ids)) {
        QVariantList bound{userId};
        for (const QString& id : run) bound << id;
        c.execute(QStringLiteral("DELETE FROM %1 WHERE user_id = ? AND %2 IN (%3)").arg(table, column, placeholders(run.size())),
                  bound);
    }
}

// Keeps the first occurrence of each id, so b, a, b becomes b, a. Inside one IN list a repeated id
// is harmless, but repeated in two runs it would fetch the same note twice.
QStringList distinct(const QStringList& ids) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    return out;
}

bool write(const std::function<void(db::Connection&)>& block) { return DBManager::instance().outsideSql(block); }

// A failed read gives no rows, just as an empty result does; a caller that must tell them apart
// passes ok.
db::Rows select(const QString& sql, const QVariantList& values, bool* ok = nullptr) {
    return DBManager::instance().selectSql(sql, values, ok);
}

}  // namespace

AiActionHelper& AiActionHelper::instance() {
    static AiActionHelper helper;
    return helper;
}

bool AiActionHelper::insertList(const QList<QVariantMap>& rows) const {
    if (rows.isEmpty()) return false;
    return write([&](db::Connection& c) { insertRows(c, dialogueTable(), AiChatModel::dbColumns(), rows); });
}

bool AiActionHelper::markDialogueSynced(const AiChatModel& dialogue) const {
    if (dialogue.uniqueId.isEmpty()) return false;
    const QString user = userId();
    // Only a row that is there: a late reply must not bring back a dialogue
    // deleted meanwhile.
    return write([&](db::Connection& c) {
        // An UPDATE that matches no row is not an error in SQLite, so a true result does not mean
        // that a row changed.
        c.execute(QStringLiteral("UPDATE TABLE_AI_CHAT_DIALOGUE SET sync_network_state = 1 WHERE user_id = ? AND unique_id = ?"),
                  {user, dialogue.uniqueId});
    });
}

bool AiActionHelper::isDialogueSynced(const AiChatModel& dialogue) const {
    if (dialogue.uniqueId.isEmpty()) return false;
    // The stored row knows better than a copy taken before its reply came.
    bool ok = false;
    const db::Rows rows = select(
        QStringLiteral("SELECT sync_network_state FROM TABLE_AI_CHAT_DIALOGUE WHERE user_id = ? AND unique_id = ?"),
        {userId(), dialogue.uniqueId}, &ok);
    // With no stored row to ask, or when the read failed, the caller's copy decides.
    if (!ok || rows.isEmpty()) return dialogue.isSynced();
    // A NULL state converts to 0 and so counts as not synced.
    return rows.first().value("sync_network_state").toInt() == 1;
}

// NULL and empty titles both count as untitled, the exact opposite of queryDialogueList's filter.
// A dialogue is therefore found by one of the two queries and moves to the other once a title is
// stored.
std::optional<AiChatModel> AiActionHelper::queryCurDialogue() const {
    const db::Rows rows = select(QStringLiteral("SELECT * FROM TABLE_AI_CHAT_DIALOGUE WHERE user_id = ? AND "
                                                "(title IS NULL OR title = '') ORDER BY id LIMIT 1"),
                                 {userId()});
    if (rows.isEmpty()) return std::nullopt;
    return AiChatModel::fromJson(rows.first());
}

QList<AiChatModel> AiActionHelper::queryDialogueList() const {
    // The cast makes updated_at compare as a number even when it is stored as text; as text, "999"
    // would sort as newer than "1000".
    const db::Rows rows = select(QStringLiteral("SELECT * FROM TABLE_AI_CHAT_DIALOGUE WHERE user_id = ? AND "
                                                "title IS NOT NULL AND title != '' ORDER BY "
                                                "CAST(IFNULL(updated_at, 0) AS INTEGER) DESC, created_at DESC, id DESC"),
                                 {userId()});
    QList<AiChatModel> out;
    for (const db::Row& row : rows) out << AiChatModel::fromJson(row);
    return out;
}

bool AiActionHelper::sendMsg(const AiMsgModel& message, const std::optional<AiChatModel>& chatModel) const {
    const QString user = userId();
    // The message and the dialogue's new state share one transaction, so neither is stored without
    // the other.
    return write([&](db::Connection& c) {
        insertRows(c, chatTable(), AiMsgModel::dbColumns(), {message.toDBJson()});
        if (chatModel)
            updateRows(c, dialogueTable(), AiChatModel::dbColumns(), chatModel->toDBJson(),
                       {{QStringLiteral("unique_id"), chatModel->uniqueId}}, user);
    });
}

bool AiActionHelper::responseMsg(const SyncAiChatModel& reply) const {
    // Nothing to store counts as success here, whereas insertList and deleteMsg answer false for
    // an empty list.
    if (!reply.chat) return true;
    return write([&](db::Connection& c) {
        insertRows(c, chatTable(), AiMsgModel::dbColumns(), {reply.chat->toDBJson()});
        insertRows(c, relationTable(), AiChatRelationNoteModel::dbColumns(), reply.chatNoteMapList());
    });
}

bool AiActionHelper::updateMsg(const AiMsgModel& message) const {
    // Only the columns present in the row form are set; a column that toDBJson leaves out keeps
    // its stored value.
    return updateData(message.toDBJson(), {{QStringLiteral("unique_id"), message.uniqueId}});
}

bool AiActionHelper::updateData(const QVariantMap& values, const QVariantMap& condition) const {
    const QString user = userId();
    return write([&](db::Connection& c) { updateRows(c, chatTable(), AiMsgModel::dbColumns(), values, condition, user); });
}

bool AiActionHelper::deleteMsg(const QStringList& uniqueIds) const {
    if (uniqueIds.isEmpty()) return false;
    const QString user = userId();
    return write([&](db::Connection& c) {
        // Repeated ids need no distinct() here, since deleting a row a second time changes
        // nothing.
        deleteIn(c, chatTable(), QStringLiteral("unique_id"), uniqueIds, user);
        // The links of a removed answer would otherwise outlive it.
        deleteIn(c, relationTable(), QStringLiteral("ai_chat_id"), uniqueIds, user);
    });
}

bool AiActionHelper::deleteDialogue(const AiChatModel& dialogue) const {
    if (dialogue.uniqueId.isEmpty()) return false;
    const QString user = userId();
    const QVariantList bound{user, dialogue.uniqueId};
    return write([&](db::Connection& c) {
        c.execute(QStringLiteral("DELETE FROM TABLE_AI_CHAT_DIALOGUE WHERE user_id = ? AND unique_id = ?"), bound);
        c.execute(QStringLiteral("DELETE FROM TABLE_AI_CHAT WHERE user_id = ? AND dialogue_id = ?"), bound);
        // Here unique_id is the dialogue's id, so one statement removes the links of all its
        // answers; deleteMsg instead picks links by ai_chat_id.
        c.execute(QStringLiteral("DELETE FROM TABLE_AI_CHAT_RELATION_NOTE WHERE user_id = ? AND unique_id = ?"), bound);
    });
}

QList<ContentBean> AiActionHelper::notesWithIds(const QStringList& noteIds, bool liveOnly, bool* ok) const {
    db::Rows rows;
    const QList<QStringList> runs = DbChunks::split(distinct(noteIds));
    for (const QStringList& run : runs) {
        QVariantList bound{userId()};
        for (const QString& id : run) bound << id;
        bool read = true;
        // IS NOT also keeps notes whose status is NULL; with != the comparison would give NULL and
        // drop them.
        rows += select(QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? AND %1unique_id IN (%2) ORDER BY auto_id")
                           .arg(liveOnly ? QStringLiteral("status IS NOT 2 AND ") : QString(), placeholders(run.size())),
                       bound, &read);
        // One failed run discards what the earlier runs read, so the caller gets no notes rather
        // than a partial list that looks complete.
        if (!read) {
            if (ok) *ok = false;
            return {};
        }
    }
    // Each run is ordered only within itself. Runs giving auto_id 2, 9 and then 4 must be sorted
    // again to 2, 4, 9; a single run already has its order from the SQL.
    if (runs.size() > 1)
        std::stable_sort(rows.begin(), rows.end(), [](const db::Row& a, const db::Row& b) {
            return a.value(QStringLiteral("auto_id")).toLongLong() < b.value(QStringLiteral("auto_id")).toLongLong();
        });
    QList<ContentBean> notes;
    for (const db::Row& row : rows) notes << ContentBean::fromJson(row);
    if (ok) *ok = true;
    return notes;
}

QList<ContentBean> AiActionHelper::queryNoteList(const QStringList& noteIds) const {
    if (noteIds.isEmpty()) return {};
    // A failed read looks the same as no matching notes here, because ok is not asked for.
    return notesWithIds(noteIds, false, nullptr);
}

QList<AiMsgModel> AiActionHelper::queryChatList(const QString& dialogueId) const {
    const QString user = userId();
    const db::Rows messages =
        select(QStringLiteral("SELECT * FROM TABLE_AI_CHAT WHERE user_id = ? AND dialogue_id = ? ORDER BY id"),
               {user, dialogueId});
    if (messages.isEmpty()) return {};
    const db::Rows links = select(
        QStringLiteral("SELECT * FROM TABLE_AI_CHAT_RELATION_NOTE WHERE user_id = ? AND unique_id = ? ORDER BY id"),
        {user, dialogueId});
    // note id -> the answers that point at it
    QHash<QString, QStringList> answersOf;
    QStringList noteIds;
    for (const db::Row& link : links) {
        const AiChatRelationNoteModel r = AiChatRelationNoteModel::fromJson(link);
        // A link missing either id cannot join a note to an answer.
        if (r.noteId.isEmpty() || r.aiChatId.isEmpty()) continue;
        noteIds << r.noteId;
        // A link stored twice must not show its note twice under one answer. noteIds may still
        // repeat a note that several answers share; notesWithIds removes those repeats.
        if (!answersOf[r.noteId].contains(r.aiChatId)) answersOf[r.noteId] << r.aiChatId;
    }
    // Turns the map round, from note-to-answers into answer-to-notes. With links n1-a1, n2-a1 and
    // n1-a2, answersOf holds n1: a1, a2 and n2: a1, and this becomes a1: n1, n2 and a2: n1. Each
    // answer's notes follow the order of the note table, not of the links.
    QHash<QString, QList<ContentBean>> notesOf;
    if (!noteIds.isEmpty())
        for (const ContentBean& note : notesWithIds(noteIds, true, nullptr))
            for (const QString& answer : answersOf.value(note.uniqueId)) notesOf[answer] << note;
    QList<AiMsgModel> out;
    for (const db::Row& row : messages) {
        const QString id = row.value(QStringLiteral("unique_id")).toString();
        // A message without live related notes is given no list at all rather than an empty one.
        out << AiMsgModel::fromJson(row, notesOf.contains(id) ? std::optional(notesOf.value(id)) : std::nullopt);
    }
    return out;
}
