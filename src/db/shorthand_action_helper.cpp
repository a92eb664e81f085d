#include "db/shorthand_action_helper.h"

#include "constants/ui_cons.h"
#include "db/db_chunks.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/note_removal.h"
#include "utils/clock.h"
#include "utils/log_utils.h"

namespace {


QString marks(qsizetype count) {
    QStringList list;
    for (qsizetype i = 0; i < count; ++i) list.append(QStringLiteral("?"));
    return list.join(QStringLiteral(", "));
}

// "all" means no type filter; a number stays itself, a name becomes its
// number. Bound as text, because the type column holds text.
QStringList blockTypeNumbers(const QStringList& blockTypes) {
    QStringList numbers;
    for (const QString& entry : blockTypes) {
        if (entry == QLatin1String("all") || entry == QLatin1String("ALL")) continue;
        bool isNumber = false;
        const int number = entry.toInt(&isNumber);
        numbers.append(QString::number(isNumber ? number : UICons::getBlockTypeInt(entry)));
    }
    return numbers;
}

}  // namespace

ShorthandActionHelper& ShorthandActionHelper::instance() {
    static ShorthandActionHelper helper;
    return helper;
}

qint64 ShorthandActionHelper::recycleBinCutoff() { return Clock::instance().nowSeconds() - kRecycleBinSeconds; }

// A note matches a search text or a tag through itself or any of its live
// follow-up records; the joins are added only when such a filter is set, and
// DISTINCT only then (without joins every row is already one note).
ShorthandActionHelper::Sql ShorthandActionHelper::makeUpNoteListSql(const NoteListFilter& filter, int page,
                                                                     std::optional<int> pageSize,
                                                                     const QString& userId, bool isCount) {
    const QStringList types = blockTypeNumbers(filter.blockTypes);
    const bool joinRecords = !filter.searchText.isEmpty() || !filter.tagName.isEmpty();
    const bool joinTags = !filter.tagName.isEmpty();

    Sql out;
    QString from = QStringLiteral(" FROM TABLE_NOTE_LIST n");
    if (joinRecords) {
        from += QStringLiteral(" LEFT JOIN TABLE_NOTE_LIST r ON r.parent_id = n.unique_id AND r.userId = n.userId"
                               " AND r.status = ?");
        out.values << 1;
    }
    if (joinTags)
        from += QStringLiteral(" LEFT JOIN TABLE_BLOCK_TAG nt ON nt.unique_id = n.unique_id AND nt.userId = n.userId"
                               " LEFT JOIN TABLE_BLOCK_TAG rt ON rt.unique_id = r.unique_id AND rt.userId = n.userId");

    QStringList where{QStringLiteral("n.userId = ?"), QStringLiteral("n.status = ?"),
                      // IFNULL keeps the parent_id index out of this term, so
                      // that the page walks the user/status/time index in order.
                      QStringLiteral("IFNULL(n.parent_id, '') = ?")};
    out.values << userId << 1 << QStringLiteral("");
    if (!types.isEmpty()) {
        where.append(QStringLiteral("n.type IN (%1)").arg(marks(types.size())));
        for (const QString& type : types) out.values << type;
    }
    if (filter.isTodo) {
        where.append(QStringLiteral("n.is_todo = ?"));
        out.values << 1;
    }
    if (filter.isCollect) {
        where.append(QStringLiteral("n.is_collect = ?"));
        out.values << 1;
    }
    if (!filter.searchText.isEmpty()) {
        where.append(QStringLiteral("(n.searchStr LIKE ? OR r.searchStr LIKE ?)"));
        const QString pattern = QLatin1Char('%') + filter.searchText + QLatin1Char('%');
        out.values << pattern << pattern;
    }
    if (joinTags) {
        where.append(QStringLiteral("(nt.name = ? OR rt.name = ?)"));
        out.values << filter.tagName << filter.tagName;
    }
    const QString condition = QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (isCount) {
        // Without joins a page lists rows, so the count counts rows, which
        // the covering index answers; with joins a note may come twice.
        out.sql = (joinRecords ? QStringLiteral("SELECT COUNT(DISTINCT n.unique_id) AS total")
                               : QStringLiteral("SELECT COUNT(*) AS total")) +
                  from + condition;
        return out;
    }
    out.sql = (joinRecords ? QStringLiteral("SELECT DISTINCT n.*") : QStringLiteral("SELECT n.*")) + from + condition +
              QStringLiteral(" ORDER BY n.create_time DESC, n.auto_id DESC");
    if (pageSize) {
        out.sql += QStringLiteral(" LIMIT ? OFFSET ?");
        out.values << *pageSize << qint64(*pageSize) * (qMax(page, 1) - 1);
    }
    return out;
}

qint64 ShorthandActionHelper::countNoteList(const NoteListFilter& filter, bool* ok) const {
    const Sql sql = makeUpNoteListSql(filter, 1, std::nullopt, userId(), true);
    const db::Rows rows = DBManager::instance().selectSql(sql.sql, sql.values, ok);
    if (rows.isEmpty()) return 0;
    return rows.first().value(QStringLiteral("total")).toLongLong();
}

// The user's live top-level notes grouped by type and flags: a few dozen
// groups, read from one covering index, folded into the eight counters here.
ShorthandActionHelper::Sql ShorthandActionHelper::makeUpViewCountsSql(const QString& userId) {
    Sql out;
    out.sql = QStringLiteral(
        "SELECT n.type AS type, n.is_collect AS is_collect, n.is_todo AS is_todo, COUNT(*) AS total"
        " FROM TABLE_NOTE_LIST n WHERE n.userId = ? AND n.status = ? AND IFNULL(n.parent_id, '') = ?"
        " GROUP BY n.type, n.is_collect, n.is_todo");
    out.values << userId << 1 << QStringLiteral("");
    return out;
}

ShorthandActionHelper::ViewCounts ShorthandActionHelper::countViews() const {
    // The type lists are those the views filter the note list by
    // (ContentController), as the numbers the type column holds.
    static const QStringList voice = blockTypeNumbers({QStringLiteral("audio"), QStringLiteral("voice")});
    static const QStringList file = blockTypeNumbers({QStringLiteral("file")});
    static const QStringList imageVideo =
        blockTypeNumbers({QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("textAndImage"),
                          QStringLiteral("textAndVideo")});
    static const QStringList text = blockTypeNumbers({QStringLiteral("text")});
    static const QStringList location = blockTypeNumbers({QStringLiteral("location")});

    const Sql sql = makeUpViewCountsSql(userId());
    ViewCounts counts;
    for (const db::Row& row : DBManager::instance().selectSql(sql.sql, sql.values)) {
        const qint64 n = row.value(QStringLiteral("total")).toLongLong();
        const QString type = row.value(QStringLiteral("type")).toString();
        counts.all += n;
        if (row.value(QStringLiteral("is_collect")).toLongLong() == 1) counts.collect += n;
        if (row.value(QStringLiteral("is_todo")).toLongLong() == 1) counts.todo += n;
        if (voice.contains(type)) counts.voice += n;
        if (file.contains(type)) counts.file += n;
        if (imageVideo.contains(type)) counts.imageVideo += n;
        if (text.contains(type)) counts.text += n;
        if (location.contains(type)) counts.location += n;
    }
    return counts;
}

QList<ContentBean> ShorthandActionHelper::queryNoteList(const NoteListFilter& filter, int page, bool* ok) const {
    const Sql sql = makeUpNoteListSql(filter, page, kPageSize, userId());
    return withRecords(DBManager::instance().selectSql(sql.sql, sql.values, ok));
}

// One query for the follow-up records of all the notes.
QList<ContentBean> ShorthandActionHelper::withRecords(const db::Rows& rows) const {
    QList<ContentBean> notes;
    notes.reserve(rows.size());
    QStringList ids;
    for (const db::Row& row : rows) {
        notes.append(ContentBean::fromJson(row));
        ids.append(notes.last().uniqueId.isNull() ? QStringLiteral("") : notes.last().uniqueId);
    }
    if (notes.isEmpty()) return notes;
    const QHash<QString, QList<ContentBean>> records = queryAppendRecords(ids);
    for (ContentBean& note : notes) note.appendRecords = records.value(note.uniqueId);
    return notes;
}

QHash<QString, QList<ContentBean>> ShorthandActionHelper::queryAppendRecords(const QStringList& uniqueIds) const {
    QHash<QString, QList<ContentBean>> grouped;
    // Every note's records come from one run, so each list keeps the
    // statement's order; an id named twice must not bring its records twice.
    QStringList ids = uniqueIds;
    ids.removeDuplicates();
    for (const QStringList& run : DbChunks::split(ids)) {
        QVariantList values{userId(), 1};
        for (const QString& id : run) values.append(id);
        // The unary + keeps the user/status/time index out of the plan: with
        // it SQLite walks every note of the user to save a sort, where the
        // parent index finds the few records of these notes directly.
        const db::Rows rows = DBManager::instance().selectSql(
            QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE +userId = ? AND +status = ? AND parent_id IN (%1) "
                           "ORDER BY create_time ASC, auto_id ASC")
                .arg(marks(run.size())),
            values);
        for (const db::Row& row : rows) {
            const QString parent = row.value(QStringLiteral("parent_id")).toString();
            if (!parent.isEmpty()) grouped[parent].append(ContentBean::fromJson(row));
        }
    }
    return grouped;
}

std::optional<ContentBean> ShorthandActionHelper::findNoteByUniqueId(const QString& uniqueId) const {
    const db::Rows rows = DBManager::instance().selectSql(
        QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? AND status = ? AND unique_id = ? "
                       "ORDER BY create_time ASC, auto_id ASC LIMIT 1"),
        {userId(), 1, uniqueId});
    if (rows.isEmpty()) return std::nullopt;
    return withRecords(rows).first();
}

// The move is committed only when its UPDATE succeeded; a failure is rolled
// back and reported instead of being committed as if nothing went wrong.
bool ShorthandActionHelper::deleteNoteByUniqueId(const QString& uniqueId) const {
    const QString user = userId();
    const bool committed = DBManager::instance().outsideSql([&](db::Connection& connection) {
        connection.execute(QStringLiteral("UPDATE TABLE_NOTE_LIST SET status = ? WHERE userId = ? AND status = ? "
                                          "AND unique_id = ?"),
                           {2, user, 1, uniqueId});
    });
    if (!committed) LogUtils::e(QStringLiteral("Failed to delete: ") + uniqueId);
    return committed;
}

QList<ContentBean> ShorthandActionHelper::queryRecycleBinData(const QVariantMap& conditions, int page) const {
    try {
        DBManager& manager = DBManager::instance();
        db::Connection* connection = manager.myDB();
        if (!connection) throw db::DbError(QStringLiteral("the database is not open"));
        QVariantMap where = conditions;
        if (!where.contains(QStringLiteral("userId"))) where.insert(QStringLiteral("userId"), userId());
        manager.checkColumns(*connection, DbTables::noteList, where.keys());
        QStringList terms;
        QVariantList values;
        for (auto it = where.cbegin(); it != where.cend(); ++it) {
            terms.append(it.key() + QStringLiteral(" = ?"));
            values.append(it.value());
        }
        terms << QStringLiteral("IFNULL(parent_id, '') = ?") << QStringLiteral("update_time >= ?");
        values << QStringLiteral("") << recycleBinCutoff() << kRecycleBinPageSize
               << qint64(kRecycleBinPageSize) * (qMax(page, 1) - 1);
        // Newest update first, so that a note just moved to the bin is on
        // the first page however many older ones the bin holds; equal times
        // in the order they were stored.
        const db::Rows notes = connection->select(QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE %1 "
                                                           "ORDER BY update_time DESC, auto_id ASC LIMIT ? OFFSET ?")
                                                .arg(terms.join(QStringLiteral(" and "))),
                                            values);
        return withRecords(notes);
    } catch (const db::DbError& e) {
        LogUtils::e(QStringLiteral("queryRecycleBinData-------->") + e.message());
        return {};
    }
}

// Each old note goes with its follow-up records, file rows, tag links and
// quotes, one transaction per note: a failure leaves that note whole (and
// logged) and the others are still purged. Live notes (status 1) never go,
// and neither does a note outside `purgeable`.
void ShorthandActionHelper::deleteRecycleBinData(const QString& purgeable) const {
    const QString user = userId();
    bool ok = true;
    const db::Rows old = DBManager::instance().selectSql(
        QStringLiteral("SELECT id, unique_id FROM TABLE_NOTE_LIST WHERE userId = ? AND IFNULL(status, 1) != ? "
                       "AND update_time < ? AND (%1)")
            .arg(purgeable),
        {user, 1, recycleBinCutoff()}, &ok);
    if (!ok) return LogUtils::e(QStringLiteral("deleteRecycleBinData--------> the old notes could not be read"));
    for (const db::Row& row : old) {
        const QString key = row.value(QStringLiteral("id")).toString();
        const QString noteKey = key.isEmpty() ? row.value(QStringLiteral("unique_id")).toString() : key;
        const bool committed = DBManager::instance().outsideSql(
            [&](db::Connection& connection) { NoteRemoval::removeNote(connection, user, noteKey); });
        if (!committed) LogUtils::e(QStringLiteral("deleteRecycleBinData--------> ") + noteKey);
    }
}
