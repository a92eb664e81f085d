#pragma once

#include "beans/content_bean.h"
#include "db/db_base_action_helper.h"

#include <QHash>
#include <optional>

// The note queries of the notes workspace and the recycle bin, on
// TABLE_NOTE_LIST. Each note comes with its live follow-up records, oldest
// first, in appendRecords.
class ShorthandActionHelper : public DBBaseActionHelper {
public:
    static ShorthandActionHelper& instance();

    static constexpr int kPageSize = 20;
    static constexpr int kRecycleBinPageSize = 200;
    static constexpr qint64 kRecycleBinSeconds = 30LL * 24 * 3600;

    const QString tableName = QStringLiteral("TABLE_NOTE_LIST");

    struct NoteListFilter {
        QStringList blockTypes = {};
        bool isCollect = false;
        bool isTodo = false;
        QString searchText = {};
        QString tagName = {};
    };
    struct Sql {
        QString sql;
        QVariantList values;
    };
    // Where a page of older notes starts: the last listed note's stored
    // create time (as stored, NULL included) and auto_id.
    struct PageKey {
        QVariant createTime;
        qint64 autoId = 0;
    };

    // With `ok`, a failed read sets it false (and answers 0 or no notes),
    // so a caller can tell a failure from an empty answer.
    qint64 countNoteList(const NoteListFilter& filter, bool* ok = nullptr) const;

    // The counts of the tag pane's eight fixed views, over the same notes as
    // countNoteList (live, top-level, the signed-in user's), read in one
    // statement over a covering index instead of eight counts.
    struct ViewCounts {
        qint64 all = 0;
        qint64 collect = 0;
        qint64 todo = 0;
        qint64 voice = 0;
        qint64 file = 0;
        qint64 imageVideo = 0;
        qint64 text = 0;
        qint64 location = 0;
        bool operator==(const ViewCounts&) const = default;
    };
    ViewCounts countViews() const;
    static Sql makeUpViewCountsSql(const QString& userId);
    QList<ContentBean> queryNoteList(const NoteListFilter& filter, int page, bool* ok = nullptr) const;
    // One page read by key: the first page without `after`, else the notes
    // past it. `last` is the key to read on from (none for an empty page).
    struct NotePage {
        QList<ContentBean> notes;
        std::optional<PageKey> last;
    };
    NotePage queryNotePage(const NoteListFilter& filter, const std::optional<PageKey>& after,
                           bool* ok = nullptr) const;
    // Whether the open database's search index holds every row.
    static bool searchIndexReady();
    // Whether the filter's search goes through the index: a text it can
    // look up, and the index ready.
    static bool searchIndexFor(const NoteListFilter& filter);

    // The same reads on a connection of the caller's (a reader off the UI
    // thread: inputs by value, nothing shared); they throw db::DbError.
    static NotePage readNotePage(db::Connection& connection, const QString& userId, const NoteListFilter& filter,
                                 bool searchIndex, const std::optional<PageKey>& after);
    // The count of all the query's notes, as countNoteList reads it.
    static qint64 readCount(db::Connection& connection, const QString& userId, const NoteListFilter& filter,
                            bool searchIndex);
    static QHash<QString, QList<ContentBean>> readRecords(db::Connection& connection, const QString& userId,
                                                          const QStringList& uniqueIds);
    // `searchIndex`: a search text of three characters or more is looked up
    // in the search index (NoteSearchIndex) instead of read from every row.
    // `after`: the page is the notes past that key (no OFFSET).
    static Sql makeUpNoteListSql(const NoteListFilter& filter, int page, std::optional<int> pageSize,
                                 const QString& userId, bool isCount = false, bool searchIndex = false,
                                 const std::optional<PageKey>& after = std::nullopt);

    // Whether the list of `filter` holds the stored note of this unique id
    // (through itself or its live follow-up records, as the list matches):
    // a row ("listed") when it does. The note's own row against the same
    // conditions, a keyed look-up rather than the list read whole.
    static Sql makeUpListedSql(const NoteListFilter& filter, const QString& userId, const QString& uniqueId);

    QHash<QString, QList<ContentBean>> queryAppendRecords(const QStringList& uniqueIds) const;
    std::optional<ContentBean> findNoteByUniqueId(const QString& uniqueId) const;
    // Moves the signed-in user's live note to the recycle bin; false (logged)
    // when it could not be stored.
    bool deleteNoteByUniqueId(const QString& uniqueId) const;
    // One bin page: 200 top-level notes matching `conditions` within the age
    // limit, newest update first (page 1 the newest).
    QList<ContentBean> queryRecycleBinData(const QVariantMap& conditions, int page) const;
    // Drops the user's binned notes older than the bin keeps them that meet
    // `purgeable`, an SQL condition on TABLE_NOTE_LIST without parameters.
    void deleteRecycleBinData(const QString& purgeable) const;

    // Now minus 30 days, whole seconds, from the application clock.
    static qint64 recycleBinCutoff();

private:
    ShorthandActionHelper() = default;
    QList<ContentBean> withRecords(const db::Rows& rows) const;
};
