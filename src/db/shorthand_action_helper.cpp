#include "db/shorthand_action_helper.h"

#include "constants/ui_cons.h"
#include "db/db_chunks.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/like_pattern.h"
#include "db/note_search_index.h"
#include "db/note_removal.h"
#include "utils/clock.h"
#include "utils/log_utils.h"

#include <limits>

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
// follow-up records (rows of the same user whose parent_id is the note's
// unique id). Each way of matching is a set read once (an IN list), never a
// join that SQLite could plan as a walk over every note for each note; the
// unary + keeps the record sets on the parent index.
namespace {

struct Terms {
    QString sql;
    QVariantList values;
};

Terms operator&&(const Terms& a, const Terms& b) {
    return {QStringLiteral("(%1 AND %2)").arg(a.sql, b.sql), a.values + b.values};
}
Terms operator||(const Terms& a, const Terms& b) {
    return {QStringLiteral("(%1 OR %2)").arg(a.sql, b.sql), a.values + b.values};
}

// Whether the row `alias` holds the text. Through the index, its entries
// narrow the rows and the LIKE decides, so both ways answer the same rows
// (the index also folds non-ASCII case, which LIKE does not).
Terms holdsText(const QString& alias, const QString& text, bool searchIndex) {
    Terms like{alias + QStringLiteral(".searchStr LIKE ?") + QLatin1String(LikePattern::kEscapeClause),
               {LikePattern::contains(text)}};
    if (!searchIndex || !LikePattern::canUseIndex(text)) return like;
    Terms indexed{alias + QStringLiteral(".auto_id IN (SELECT rowid FROM TABLE_NOTE_SEARCH WHERE TABLE_NOTE_SEARCH "
                                         "MATCH ?)"),
                  {LikePattern::ftsPhrase(text)}};
    return indexed && like;
}

// How a tag or record condition is read: as one set for all the notes
// (where SQLite starts from those sets), or looked up for each note that a
// set of candidates already narrowed down.
enum class Reading { asSet, perNote };

Terms taggedWith(const QString& alias, const QString& tag, const QString& userId, Reading reading) {
    if (reading == Reading::perNote)
        // + keeps the links looked up by the note, not walked by the tag.
        return {QStringLiteral("EXISTS (SELECT 1 FROM TABLE_BLOCK_TAG t WHERE t.unique_id = %1.unique_id AND "
                               "t.userId = ? AND +t.name = ?)")
                    .arg(alias),
                {userId, tag}};
    return {alias + QStringLiteral(".unique_id IN (SELECT t.unique_id FROM TABLE_BLOCK_TAG t WHERE t.userId = ? "
                                   "AND t.name = ?)"),
            {userId, tag}};
}

// Notes with a live follow-up record for which `condition` (on r) holds.
Terms throughRecord(const Terms& condition, const QString& userId, Reading reading) {
    const QString sql = reading == Reading::perNote
                            ? QStringLiteral("EXISTS (SELECT 1 FROM TABLE_NOTE_LIST r WHERE r.parent_id > '' AND "
                                             "r.parent_id = n.unique_id AND +r.userId = ? AND +r.status = 1 AND %1)")
                            : QStringLiteral("n.unique_id IN (SELECT r.parent_id FROM TABLE_NOTE_LIST r WHERE "
                                             "r.parent_id > '' AND +r.userId = ? AND +r.status = 1 AND %1)");
    return {sql.arg(condition.sql), QVariantList{userId} + condition.values};
}

// With both filters, the notes that can match at all, as one set for SQLite
// to start from: those the index finds the text in (itself or a record of
// it), or else those the tag is on. A tag needs the note's unique id, so no
// note without one is left out.
Terms candidates(const ShorthandActionHelper::NoteListFilter& filter, const QString& userId, bool searchIndex) {
    if (searchIndex && LikePattern::canUseIndex(filter.searchText)) {
        const QString hits = QStringLiteral("h.auto_id IN (SELECT rowid FROM TABLE_NOTE_SEARCH WHERE TABLE_NOTE_SEARCH "
                                            "MATCH ?)");
        const QString phrase = LikePattern::ftsPhrase(filter.searchText);
        return {QStringLiteral("n.unique_id IN (SELECT h.unique_id FROM TABLE_NOTE_LIST h WHERE %1 UNION ALL "
                               "SELECT h.parent_id FROM TABLE_NOTE_LIST h WHERE %1)")
                    .arg(hits),
                {phrase, phrase}};
    }
    return {QStringLiteral("n.unique_id IN (SELECT t.unique_id FROM TABLE_BLOCK_TAG t WHERE t.userId = ? AND "
                           "t.name = ? UNION ALL SELECT r.parent_id FROM TABLE_NOTE_LIST r JOIN TABLE_BLOCK_TAG t ON "
                           "t.unique_id = r.unique_id WHERE t.userId = ? AND t.name = ? AND +r.userId = ?)"),
            {userId, filter.tagName, userId, filter.tagName, userId}};
}

// With both filters the old join paired the note with one record at a
// time: the text and the tag must each be met by the note or by the same
// record (both by the note itself counts too).
// `keyed`: the conditions are met by one note named by its unique id, so
// every condition is looked up for that note (a set read whole would walk
// every note, or every tag link, for one row).
Terms matching(const ShorthandActionHelper::NoteListFilter& filter, const QString& userId, bool searchIndex,
               bool keyed = false) {
    const bool byText = !filter.searchText.isEmpty();
    const bool byTag = !filter.tagName.isEmpty();
    const Reading reading = (byText && byTag) || keyed ? Reading::perNote : Reading::asSet;
    // One row's own text is read at once; the index and the LIKE list the same rows.
    if (keyed) searchIndex = false;
    const auto textSelf = [&] { return holdsText(QStringLiteral("n"), filter.searchText, searchIndex); };
    // A note's own records are few: per note their text is read, as an
    // index list probed for every note would cost its hits for each note.
    const auto textRecord = [&] {
        return holdsText(QStringLiteral("r"), filter.searchText, searchIndex && reading == Reading::asSet);
    };
    const auto tagSelf = [&] { return taggedWith(QStringLiteral("n"), filter.tagName, userId, reading); };
    const auto tagRecord = [&] { return taggedWith(QStringLiteral("r"), filter.tagName, userId, reading); };
    const auto viaRecord = [&](const Terms& condition) { return throughRecord(condition, userId, reading); };
    if (byText && !byTag) return textSelf() || viaRecord(textRecord());
    if (byTag && !byText) return tagSelf() || viaRecord(tagRecord());
    const Terms exact = (textSelf() && (tagSelf() || viaRecord(tagRecord()))) || (tagSelf() && viaRecord(textRecord())) ||
                        viaRecord(textRecord() && tagRecord());
    // The candidates only narrow what `exact` decides: one keyed row needs no narrowing.
    if (keyed) return exact;
    return candidates(filter, userId, searchIndex) && exact;
}

// The view's own conditions (type, star, to-do) on n, after `where`.
void viewTerms(const ShorthandActionHelper::NoteListFilter& filter, QStringList& where, QVariantList& values) {
    const QStringList types = blockTypeNumbers(filter.blockTypes);
    if (!types.isEmpty()) {
        where.append(QStringLiteral("n.type IN (%1)").arg(marks(types.size())));
        for (const QString& type : types) values << type;
    }
    if (filter.isTodo) {
        where.append(QStringLiteral("n.is_todo = ?"));
        values << 1;
    }
    if (filter.isCollect) {
        where.append(QStringLiteral("n.is_collect = ?"));
        values << 1;
    }
}

}  // namespace

ShorthandActionHelper::Sql ShorthandActionHelper::makeUpNoteListSql(const NoteListFilter& filter, int page,
                                                                     std::optional<int> pageSize,
                                                                     const QString& userId, bool isCount,
                                                                     bool searchIndex,
                                                                     const std::optional<PageKey>& after) {
    const bool narrowed = !filter.searchText.isEmpty() || !filter.tagName.isEmpty();

    Sql out;
    // A view walks the user/status/time index in the page's order (IFNULL
    // keeps the parent_id index out). A search or a tag instead starts from
    // its matches (the index's hits, the tag's links) or, for a LIKE, reads
    // the table straight through: the unary + keeps SQLite off the walk,
    // which fetches every note's row out of order and costs several times
    // as much at 100,000 notes.
    const QString user = narrowed ? QStringLiteral("+n.userId = ?") : QStringLiteral("n.userId = ?");
    const QString status = narrowed ? QStringLiteral("+n.status = ?") : QStringLiteral("n.status = ?");
    QStringList where{user, status, QStringLiteral("IFNULL(n.parent_id, '') = ?")};
    out.values << userId << 1 << QStringLiteral("");
    viewTerms(filter, where, out.values);
    if (narrowed) {
        const Terms terms = matching(filter, userId, searchIndex);
        where.append(terms.sql);
        out.values << terms.values;
    }
    if (after && !isCount) {
        // Past the last listed note in the page order; notes without a
        // create time sort last (SQLite's NULL is the smallest value).
        if (after->createTime.isNull()) {
            where.append(QStringLiteral("n.create_time IS NULL AND n.auto_id < ?"));
            out.values << after->autoId;
        } else {
            where.append(QStringLiteral("(n.create_time, n.auto_id) < (?, ?)"));
            out.values << after->createTime << after->autoId;
        }
    }
    const QString condition = QStringLiteral(" FROM TABLE_NOTE_LIST n WHERE ") + where.join(QStringLiteral(" AND "));
    if (isCount) {
        // A narrowed count counts notes by unique id, as the list shows a
        // note once; otherwise rows, which the covering index answers.
        out.sql = (narrowed ? QStringLiteral("SELECT COUNT(DISTINCT n.unique_id) AS total")
                            : QStringLiteral("SELECT COUNT(*) AS total")) +
                  condition;
        return out;
    }
    out.sql = QStringLiteral("SELECT n.*") + condition + QStringLiteral(" ORDER BY n.create_time DESC, n.auto_id DESC");
    if (pageSize && after) {
        out.sql += QStringLiteral(" LIMIT ?");
        out.values << *pageSize;
    } else if (pageSize) {
        out.sql += QStringLiteral(" LIMIT ? OFFSET ?");
        out.values << *pageSize << qint64(*pageSize) * (qMax(page, 1) - 1);
    }
    return out;
}

// The note's own row against the list's conditions: found by its unique id
// (and user), each further condition looked up for that row alone.
ShorthandActionHelper::Sql ShorthandActionHelper::makeUpListedSql(const NoteListFilter& filter, const QString& userId,
                                                                   const QString& uniqueId) {
    Sql out;
    QStringList where{QStringLiteral("n.unique_id = ?"), QStringLiteral("n.userId = ?"), QStringLiteral("+n.status = ?"),
                      QStringLiteral("IFNULL(n.parent_id, '') = ?")};
    out.values << uniqueId << userId << 1 << QStringLiteral("");
    viewTerms(filter, where, out.values);
    if (!filter.searchText.isEmpty() || !filter.tagName.isEmpty()) {
        const Terms terms = matching(filter, userId, false, true);
        where.append(terms.sql);
        out.values << terms.values;
    }
    out.sql = QStringLiteral("SELECT 1 AS listed FROM TABLE_NOTE_LIST n WHERE ") + where.join(QStringLiteral(" AND ")) +
              QStringLiteral(" LIMIT 1");
    return out;
}

bool ShorthandActionHelper::searchIndexFor(const NoteListFilter& filter) {
    return LikePattern::canUseIndex(filter.searchText) && searchIndexReady();
}

bool ShorthandActionHelper::searchIndexReady() {
    db::Connection* connection = DBManager::instance().myDB();
    if (!connection) return false;
    try {
        return NoteSearchIndex::isReady(*connection);
    } catch (const db::DbError& e) {
        LogUtils::e(QStringLiteral("The search index could not be looked up: ") + e.message());
        return false;
    }
}

qint64 ShorthandActionHelper::countNoteList(const NoteListFilter& filter, bool* ok) const {
    const Sql sql = makeUpNoteListSql(filter, 1, std::nullopt, userId(), true, searchIndexFor(filter));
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
    const Sql sql = makeUpNoteListSql(filter, page, kPageSize, userId(), false, searchIndexFor(filter));
    return withRecords(DBManager::instance().selectSql(sql.sql, sql.values, ok));
}

// The key read past notes with a create time reaches no note without one
// (they sort last): those follow in a second read when the first falls short.
ShorthandActionHelper::NotePage ShorthandActionHelper::readNotePage(db::Connection& connection, const QString& user,
                                                                   const NoteListFilter& filter, bool searchIndex,
                                                                   const std::optional<PageKey>& after) {
    const auto rowsAfter = [&](const std::optional<PageKey>& key, int size) {
        const Sql sql = makeUpNoteListSql(filter, 1, size, user, false, searchIndex, key);
        return connection.select(sql.sql, sql.values);
    };
    db::Rows rows = rowsAfter(after, kPageSize);
    if (after && !after->createTime.isNull() && rows.size() < kPageSize)
        rows += rowsAfter(PageKey{QVariant(), std::numeric_limits<qint64>::max()}, kPageSize - int(rows.size()));
    NotePage page;
    if (rows.isEmpty()) return page;
    page.last = PageKey{rows.last().value(QStringLiteral("create_time")),
                        rows.last().value(QStringLiteral("auto_id")).toLongLong()};
    page.notes.reserve(rows.size());
    QStringList ids;
    for (const db::Row& row : rows) {
        page.notes.append(ContentBean::fromJson(row));
        ids.append(page.notes.last().uniqueId.isNull() ? QStringLiteral("") : page.notes.last().uniqueId);
    }
    const QHash<QString, QList<ContentBean>> records = readRecords(connection, user, ids);
    for (ContentBean& note : page.notes) note.appendRecords = records.value(note.uniqueId);
    return page;
}

qint64 ShorthandActionHelper::readCount(db::Connection& connection, const QString& user, const NoteListFilter& filter,
                                       bool searchIndex) {
    const Sql sql = makeUpNoteListSql(filter, 1, std::nullopt, user, true, searchIndex);
    const db::Rows rows = connection.select(sql.sql, sql.values);
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("total")).toLongLong();
}

ShorthandActionHelper::NotePage ShorthandActionHelper::queryNotePage(const NoteListFilter& filter,
                                                                    const std::optional<PageKey>& after,
                                                                    bool* ok) const {
    const auto done = [&](bool read) {
        if (ok) *ok = read;
    };
    try {
        db::Connection* connection = DBManager::instance().myDB();
        if (!connection) throw db::DbError(QStringLiteral("the database is not open"));
        NotePage page = readNotePage(*connection, userId(), filter, searchIndexFor(filter), after);
        done(true);
        return page;
    } catch (const db::DbError& e) {
        LogUtils::e(QStringLiteral("queryNotePage-------->") + e.message());
        done(false);
        return {};
    }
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

namespace {

// The unary + keeps the user/status/time index out of the plan: with it
// SQLite walks every note of the user to save a sort, where the parent
// index finds the few records of these notes directly.
QString recordsSql(qsizetype ids) {
    return QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE +userId = ? AND +status = ? AND parent_id IN (%1) "
                          "ORDER BY create_time ASC, auto_id ASC")
        .arg(marks(ids));
}

// Every note's records come from one run, so each list keeps the
// statement's order; an id named twice must not bring its records twice.
template <typename Select>
QHash<QString, QList<ContentBean>> groupRecords(const QString& user, const QStringList& uniqueIds, Select select) {
    QHash<QString, QList<ContentBean>> grouped;
    QStringList ids = uniqueIds;
    ids.removeDuplicates();
    for (const QStringList& run : DbChunks::split(ids)) {
        QVariantList values{user, 1};
        for (const QString& id : run) values.append(id);
        for (const db::Row& row : select(recordsSql(run.size()), values)) {
            const QString parent = row.value(QStringLiteral("parent_id")).toString();
            if (!parent.isEmpty()) grouped[parent].append(ContentBean::fromJson(row));
        }
    }
    return grouped;
}

}  // namespace

QHash<QString, QList<ContentBean>> ShorthandActionHelper::queryAppendRecords(const QStringList& uniqueIds) const {
    return groupRecords(userId(), uniqueIds, [](const QString& sql, const QVariantList& values) {
        return DBManager::instance().selectSql(sql, values);
    });
}

QHash<QString, QList<ContentBean>> ShorthandActionHelper::readRecords(db::Connection& connection, const QString& user,
                                                                     const QStringList& uniqueIds) {
    return groupRecords(user, uniqueIds, [&](const QString& sql, const QVariantList& values) {
        return connection.select(sql, values);
    });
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
