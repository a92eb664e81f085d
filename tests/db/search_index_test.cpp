#include "db_fixture.h"

#include "db/db_action_helper.h"
#include "db/db_schema.h"
#include "db/db_tables.h"
#include "db/like_pattern.h"
#include "db/note_search_index.h"
#include "db/shorthand_action_helper.h"

#include <QCoreApplication>

using namespace test;

namespace {

using Filter = ShorthandActionHelper::NoteListFilter;
using Helper = ShorthandActionHelper;

class SearchIndexTest : public DbTest {
protected:
    static db::Row record(const QString& id, const QString& parent, const QVariantMap& fields = {}) {
        QVariantMap all = fields;
        all.insert("parent_id", parent);
        return note(id, all);
    }
    void link(const QString& uniqueId, const QString& name, const QString& user = "u1") {
        ASSERT_TRUE(DBActionHelper::insert(DbTables::blockTag,
                                           {{"unique_id", uniqueId}, {"name", name}, {"userId", user}, {"status", "0"}}));
    }

    // Texts that tell the ways apart: Chinese, ASCII and non-ASCII case,
    // characters outside the BMP, the LIKE wildcards, the escape character,
    // quotes, empty and missing text; matches through live and deleted
    // follow-up records, tags on notes and on records, another user's notes.
    void seed() {
        const QStringList texts{
            "周一会议记录 服务器迁移", "Meeting notes: zebra crossing", "MEETING at noon", "量子纠缠的实验",
            "Émile wrote to émile", "😀abc emoji first", "50%_off sale", "back\\slash path", "say \"hi\" twice",
            "", "服务器宕机 meeting", "plain text only", "会议服务器量子纠缠 all three", "ÉMILE upper"};
        db::Rows rows;
        for (int i = 0; i < texts.size(); ++i)
            rows << note(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')),
                         {{"searchStr", texts.at(i)},
                          {"create_time", QString::number(1700000000 + (i % 5))},
                          {"type", i % 3 == 0 ? "1" : "2"},
                          {"is_collect", i % 4 == 0 ? 1 : 0}});
        rows << note("nnull", {{"searchStr", QVariant()}});
        rows << record("r1", "n11", {{"searchStr", "会议 follow-up"}});
        rows << record("r2", "n02", {{"searchStr", "zebra in a record"}});
        rows << record("r3", "n09", {{"searchStr", "量子纠缠 deleted"}, {"status", 2}});
        rows << record("r4", "n10", {{"searchStr", "tagged record 服务器"}});
        rows << record("r5", "n07", {{"searchStr", "100%_sure"}});
        rows << note("x1", {{"userId", "u2"}, {"searchStr", "会议 服务器 meeting zebra"}});
        rows << record("x2", "n01", {{"userId", "u2"}, {"searchStr", "量子纠缠 of another user"}});
        insertNotes(rows);
        link("n00", "work");
        link("r4", "work");
        link("n05", "work");
        link("r2", "home");
        link("n01", "home");
        link("x1", "work", "u2");
    }

    // The query as a join of the note with each of its live follow-up
    // records and their tag links, the text matched literally: what the
    // list has always listed, in its order.
    QStringList byJoin(const Filter& f) {
        QString sql = "SELECT DISTINCT n.* FROM TABLE_NOTE_LIST n LEFT JOIN TABLE_NOTE_LIST r ON r.parent_id = "
                      "n.unique_id AND r.userId = n.userId AND r.status = 1";
        if (!f.tagName.isEmpty())
            sql += " LEFT JOIN TABLE_BLOCK_TAG nt ON nt.unique_id = n.unique_id AND nt.userId = n.userId"
                   " LEFT JOIN TABLE_BLOCK_TAG rt ON rt.unique_id = r.unique_id AND rt.userId = n.userId";
        sql += " WHERE n.userId = 'u1' AND n.status = 1 AND IFNULL(n.parent_id, '') = ''";
        QVariantList values;
        if (!f.blockTypes.isEmpty()) {
            sql += " AND n.type = ?";
            values << f.blockTypes.first();
        }
        if (f.isCollect) sql += " AND n.is_collect = 1";
        if (!f.searchText.isEmpty()) {
            sql += " AND (n.searchStr LIKE ? ESCAPE '\\' OR r.searchStr LIKE ? ESCAPE '\\')";
            values << LikePattern::contains(f.searchText) << LikePattern::contains(f.searchText);
        }
        if (!f.tagName.isEmpty()) {
            sql += " AND (nt.name = ? OR rt.name = ?)";
            values << f.tagName << f.tagName;
        }
        sql += " ORDER BY n.create_time DESC, n.auto_id DESC";
        return ids(rows(sql, values));
    }
    QStringList byHelper(const Filter& f, bool searchIndex) {
        const Helper::Sql sql = Helper::makeUpNoteListSql(f, 1, std::nullopt, "u1", false, searchIndex);
        return ids(rows(sql.sql, sql.values));
    }
    qint64 countOf(const Filter& f, bool searchIndex) {
        const Helper::Sql sql = Helper::makeUpNoteListSql(f, 1, std::nullopt, "u1", true, searchIndex);
        return scalar(sql.sql, sql.values);
    }
    static QStringList ids(const db::Rows& found) {
        QStringList out;
        for (const db::Row& row : found) out << row.value("unique_id").toString();
        return out;
    }
    // Whether the index holds exactly the rows' texts under their auto_ids.
    bool indexMatchesRows() {
        const auto pairs = [&](const QString& sql) {
            QStringList out;
            for (const db::Row& row : rows(sql))
                out << row.value("k").toString() + "=" + row.value("v").toString() + (row.value("v").isNull() ? "∅" : "");
            return out;
        };
        const QStringList indexed = pairs("SELECT rowid AS k, searchStr AS v FROM TABLE_NOTE_SEARCH ORDER BY rowid");
        const QStringList stored = pairs("SELECT auto_id AS k, searchStr AS v FROM TABLE_NOTE_LIST ORDER BY auto_id");
        EXPECT_EQ(indexed, stored);
        return indexed == stored;
    }
    // A file as the client before the index left it: no index, version 21.
    void makeFileWithoutIndex() {
        connection().execute("DROP TRIGGER trg_note_search_insert");
        connection().execute("DROP TRIGGER trg_note_search_update");
        connection().execute("DROP TRIGGER trg_note_search_delete");
        connection().execute("DROP TABLE TABLE_NOTE_SEARCH");
        connection().execute("PRAGMA user_version = 21");
    }
};

}  // namespace

// The index narrows, the LIKE decides: through the index or through the
// rows, every search lists the notes the join listed, in its order, and
// counts them alike; wildcards and quotes are plain text in both.
TEST_F(SearchIndexTest, TheIndexAndTheRowsAnswerExactlyAsTheJoinDid) {
    seed();
    ASSERT_TRUE(Helper::searchIndexReady());
    const QStringList texts{"会议", "服务器", "量子纠缠", "meeting", "MEET", "eeting", "émi", "Émi", "ÉMILE", "zeb",
                            "ze", "zebra", "😀a", "😀", "%_o", "%_", "_", "%", "\\", "\\sl", "\"hi\"", "e", "ing m",
                            "议 服", "no such text", "record", "sure"};
    const QList<Filter> shapes{{}, {.tagName = "work"}, {.tagName = "home"}, {.blockTypes = {"2"}},
                               {.isCollect = true}};
    int listed = 0;
    for (const QString& text : texts) {
        for (Filter f : shapes) {
            f.searchText = text;
            SCOPED_TRACE(text.toStdString() + " tag " + f.tagName.toStdString());
            const QStringList expected = byJoin(f);
            listed += int(expected.size());
            EXPECT_EQ(byHelper(f, false), expected);
            EXPECT_EQ(byHelper(f, true), expected);
            EXPECT_EQ(countOf(f, false), expected.size());
            EXPECT_EQ(countOf(f, true), expected.size());
        }
    }
    EXPECT_GT(listed, 60) << "the cases must find notes, not only agree on none";
    EXPECT_EQ(byJoin({.searchText = "_"}), (QStringList{"n07", "n06"})) << "a typed \"_\" is no wildcard";
}

// Every writer of a row keeps the index in step inside its own statement;
// the index's own rows are not announced as note changes.
TEST_F(SearchIndexTest, EveryWriteOfARowKeepsTheIndexInStep) {
    listenForChanges();
    insertNotes({note("a", {{"searchStr", "first text"}}), note("b", {{"searchStr", "second text"}})});
    EXPECT_EQ(takeAnnouncements(), (QStringList{"insert", "insert"}));
    EXPECT_TRUE(indexMatchesRows());
    ASSERT_TRUE(DBActionHelper::updateById({{"id", "a"}, {"searchStr", "rewritten zebra"}}));
    EXPECT_EQ(takeAnnouncements(), QStringList{"update"});
    EXPECT_TRUE(indexMatchesRows());
    ASSERT_TRUE(DBActionHelper::updateById({{"id", "b"}, {"status", 2}}));
    ASSERT_TRUE(manager().outsideSql([](db::Connection& c) {
        c.execute("UPDATE TABLE_NOTE_LIST SET searchStr = NULL WHERE unique_id = 'b'");
    }));
    EXPECT_TRUE(indexMatchesRows());
    ASSERT_TRUE(DBActionHelper::deleteRows(DbTables::noteList, {{"unique_id", "a"}}));
    EXPECT_EQ(takeAnnouncements(), (QStringList{"update", "update", "delete"}));
    EXPECT_TRUE(indexMatchesRows());
    // A rolled-back write leaves the index as it was, with the row.
    EXPECT_FALSE(manager().outsideSql([](db::Connection& c) {
        c.execute("UPDATE TABLE_NOTE_LIST SET searchStr = 'gone' WHERE unique_id = 'b'");
        throw db::DbError("stop");
    }));
    EXPECT_TRUE(indexMatchesRows());
    EXPECT_EQ(countOf({.searchText = "zebra"}, true), 0);
}

// An older file opens at once with the index made but its rows still
// waiting; searches read the rows meanwhile, rows written meanwhile are
// indexed once, and later runs on the event loop index the rest.
TEST_F(SearchIndexTest, AnOlderFileGetsItsRowsIndexedAfterTheOpen) {
    makeFileWithoutIndex();
    db::Rows rows;
    for (int i = 0; i < 1234; ++i)
        rows << note(QStringLiteral("o%1").arg(i, 4, 10, QLatin1Char('0')),
                     {{"searchStr", i % 100 == 7 ? QStringLiteral("zebra %1").arg(i) : QStringLiteral("text %1").arg(i)}});
    insertNotes(rows);
    manager().close();
    ASSERT_TRUE(manager().openAt(dbPath()));
    EXPECT_EQ(DbSchema::readVersion(connection()), DbSchema::kVersion);
    EXPECT_TRUE(NoteSearchIndex::isBuilding(connection())) << "the open indexes nothing of the older rows";
    EXPECT_FALSE(Helper::searchIndexReady());
    EXPECT_EQ(Helper::instance().countNoteList({.searchText = "zebra"}), 13);

    // Written before their run: a rewritten waiting row and a new one.
    ASSERT_TRUE(DBActionHelper::updateById({{"id", "o0000"}, {"searchStr", "zebra rewritten"}}));
    insertNotes({note("new", {{"searchStr", "zebra new"}})});
    for (int turn = 0; turn < 100 && NoteSearchIndex::isBuilding(connection()); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(NoteSearchIndex::isBuilding(connection()));
    EXPECT_TRUE(Helper::searchIndexReady());
    EXPECT_TRUE(indexMatchesRows());
    EXPECT_EQ(Helper::instance().countNoteList({.searchText = "zebra"}), 15);
    EXPECT_EQ(Helper::instance().countNoteList({.searchText = "zeb"}), 15);
}
