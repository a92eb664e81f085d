// The plans SQLite makes for every list query of the notes page, the tag
// pane, the bin, the @ pop-up and related notes, read from a file written as
// the client writes it. A plan may walk the user's notes once; it must not
// walk them (or their tag links) once for each of them.
#include "beans/content_bean.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_tables.h"
#include "db/shorthand_action_helper.h"
#include "pages/content/widget/content_controller.h"
#include "support/stored_notes.h"
#include "support/test_env.h"
#include "widget/quill_screen/note_search.h"
#include "statement_log.h"

#include <QCoreApplication>
#include <QSet>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString kUser = QStringLiteral("u1");
using Filter = ShorthandActionHelper::NoteListFilter;

struct PlanRow {
    int id;
    int parent;
    QString detail;
};

// Reads a plan as SQLite's tree and says where a walk over the notes (or
// the tag links, which grow with them) runs once per row of another loop
// over them: a later loop of the same join, or a correlated subquery. A
// subquery that is not correlated runs once, so its walk is fine.
class PlanCheck {
public:
    explicit PlanCheck(QList<PlanRow> rows) : m_rows(std::move(rows)) {}
    QStringList nestedWalks() {
        visit(0, false);
        return m_found;
    }
    static bool growsWithNotes(const QString& detail) {
        static const QRegularExpression table(
            QStringLiteral("^(SCAN|SEARCH) (n|r|t|nt|rt|TABLE_NOTE_LIST|TABLE_BLOCK_TAG)\\b"));
        return table.match(detail).hasMatch();
    }
    // A look-up of a few rows by a key that names them, not a walk. A key
    // that ends in "rowid=?" after another column is probed with every
    // entry of a list (an IN over the search index's hits), once per row.
    static bool isLookup(const QString& detail) {
        static const QRegularExpression key(QStringLiteral(
            "\\((rowid|unique_id|parent_id|id)=\\?|INTEGER PRIMARY KEY \\(rowid=\\?\\)"));
        return detail.startsWith(QLatin1String("SEARCH")) && key.match(detail).hasMatch() &&
               !detail.contains(QLatin1String("AND rowid=?"));
    }

private:
    void visit(int parent, bool inLoop) {
        bool loop = inLoop;
        for (const PlanRow& row : std::as_const(m_rows)) {
            if (row.parent != parent) continue;
            const QString& d = row.detail;
            if (d.startsWith(QLatin1String("CORRELATED"))) {
                visit(row.id, loop);
            } else if (d.contains(QLatin1String("SUBQUERY")) || d.startsWith(QLatin1String("MATERIALIZE")) ||
                       d.startsWith(QLatin1String("CO-ROUTINE"))) {
                visit(row.id, false);
            } else if (d.startsWith(QLatin1String("SCAN")) || d.startsWith(QLatin1String("SEARCH"))) {
                if (growsWithNotes(d) && !isLookup(d) && loop) m_found << d;
                if (growsWithNotes(d) || d.contains(QLatin1String("VIRTUAL TABLE"))) loop = true;
                visit(row.id, loop);
            } else {
                visit(row.id, loop);  // MULTI-INDEX OR's branches are one loop
                if (d.startsWith(QLatin1String("MULTI-INDEX OR"))) loop = true;
            }
        }
    }
    QList<PlanRow> m_rows;
    QStringList m_found;
};

class ListPlansTest : public test::DataRootTest {
protected:
    void SetUp() override {
        test::DataRootTest::SetUp();
        ASSERT_TRUE(test::signInWithNotes(root(), kUser));
        seed();
    }
    void TearDown() override {
        test::signOutOfNotes();
        test::DataRootTest::TearDown();
    }
    db::Connection& connection() { return *DBManager::instance().myDB(); }

    // 2,000 notes written as the client writes them (toDBJson), Chinese and
    // Latin text, one in ten with a follow-up record, twenty tags, starred
    // and to-do notes, a few in the bin; and another user's notes.
    void seed() {
        const QStringList words{QStringLiteral("会议记录"), QStringLiteral("服务器"), QStringLiteral("meeting"),
                                QStringLiteral("量子纠缠"), QStringLiteral("zebra"), QStringLiteral("周报")};
        const QStringList types{"text", "image", "voice", "file", "location", "textAndImage"};
        db::Rows notes, links;
        for (int i = 0; i < 2000; ++i) {
            const QString user = i % 20 == 19 ? QStringLiteral("u2") : kUser;
            ContentBean b;
            b.id = b.uniqueId = QStringLiteral("n%1").arg(i, 5, 10, QLatin1Char('0'));
            b.userId = user;
            ContentItem item;
            item.insert = words.at(i % words.size()) + QStringLiteral(" note %1\n").arg(i);
            b.content = {item};
            b.type = types.at(i % types.size());
            b.createTime = b.updateTime = 1'700'000'000 + i;
            b.isCollect = i % 7 == 0 ? 1 : 0;
            b.isTodo = i % 11 == 0 ? 1 : 0;
            b.status = i % 50 == 3 ? 2 : 1;
            notes << b.toDBJson();
            links << db::Row{{"unique_id", b.uniqueId}, {"name", QStringLiteral("tag%1").arg(i % 20)}, {"userId", user},
                             {"status", "0"}};
            if (i % 10 == 0) {
                ContentBean r = b;
                r.id = r.uniqueId = b.uniqueId + QStringLiteral("-r");
                r.parentId = b.uniqueId;
                r.createTime = r.updateTime = *b.createTime + 5;
                notes << r.toDBJson();
            }
        }
        ASSERT_TRUE(DBActionHelper::insertList(DbTables::noteList, notes));
        ASSERT_TRUE(DBActionHelper::insertList(DbTables::blockTag, links));
    }

    // Every list query, run as the client runs it.
    void runEveryListQuery() {
        auto& helper = ShorthandActionHelper::instance();
        QList<Filter> filters{{},
                              {.isCollect = true},
                              {.isTodo = true},
                              {.blockTypes = {"audio", "voice"}},
                              {.blockTypes = {"file"}},
                              {.blockTypes = {"image", "video", "textAndImage", "textAndVideo"}},
                              {.blockTypes = {"text"}},
                              {.blockTypes = {"location"}}};
        for (const QString& text : {QStringLiteral("会议"), QStringLiteral("服务器"), QStringLiteral("zebra")}) {
            filters << Filter{.searchText = text};
            filters << Filter{.isCollect = true, .searchText = text};
            filters << Filter{.searchText = text, .tagName = "tag3"};
        }
        filters << Filter{.tagName = "tag3"} << Filter{.blockTypes = {"text"}, .tagName = "tag4"};
        for (const Filter& f : filters) {
            const auto first = helper.queryNotePage(f, std::nullopt);
            helper.queryNotePage(f, first.last);
            helper.queryNotePage(f, ShorthandActionHelper::PageKey{QVariant(), 1'000'000});
            helper.countNoteList(f);
        }
        helper.countViews();
        helper.findNoteByUniqueId(QStringLiteral("n00010"));
        helper.queryRecycleBinData({{QStringLiteral("userId"), kUser}, {QStringLiteral("status"), 2}}, 1);
        NoteSearch::find(QStringLiteral("会议"));
        NoteSearch::find(QString());
        // Related notes: the ids the service answered, looked up as the
        // related page does.
        DBActionHelper::findOrcondition(DbTables::noteList,
                                        {{QStringLiteral("userId"), kUser},
                                         {QStringLiteral("unique_id"), QVariantList{"n00010", "n00020", "n00030"}},
                                         {QStringLiteral("status"), 1}});
    }

    QList<PlanRow> planOf(const QString& sql) {
        // The plan does not depend on the values (the file has no
        // statistics of values), so each parameter gets a placeholder.
        const QVariantList values(sql.count(QLatin1Char('?')), QStringLiteral("1"));
        QList<PlanRow> rows;
        for (const db::Row& row : connection().select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, values))
            rows.append({row.value("id").toInt(), row.value("parent").toInt(), row.value("detail").toString()});
        return rows;
    }

    void expectNoNestedWalks(const char* when) {
        SCOPED_TRACE(when);
        QStringList statements;
        {
            test::StatementLog log(connection().handle());
            runEveryListQuery();
            statements = log.take();
        }
        ASSERT_GT(statements.size(), 20);
        for (const QString& sql : std::as_const(statements)) {
            if (!sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) continue;
            const QList<PlanRow> plan = planOf(sql);
            QStringList shown;
            for (const PlanRow& row : plan) shown << QStringLiteral("%1<%2 %3").arg(row.id).arg(row.parent).arg(row.detail);
            EXPECT_EQ(PlanCheck(plan).nestedWalks(), QStringList())
                << sql.toStdString() << "\n" << shown.join('\n').toStdString();
        }
    }
};

}  // namespace

// The check itself: the join the note list once made, whose records SQLite
// looked up on the status/user index for every note, is caught.
TEST_F(ListPlansTest, TheCheckCatchesAWalkOfTheNotesForEachNote) {
    const QString join = QStringLiteral(
        "SELECT DISTINCT n.* FROM TABLE_NOTE_LIST n LEFT JOIN TABLE_NOTE_LIST r ON r.parent_id = n.unique_id AND "
        "r.userId = n.userId AND r.status = ? WHERE n.userId = ? AND n.status = ? AND IFNULL(n.parent_id, '') = ? "
        "AND (n.searchStr LIKE ? OR r.searchStr LIKE ?) ORDER BY n.create_time DESC, n.auto_id DESC LIMIT 20");
    EXPECT_FALSE(PlanCheck(planOf(join)).nestedWalks().isEmpty());
    const QString correlated = QStringLiteral(
        "SELECT n.* FROM TABLE_NOTE_LIST n WHERE n.userId = ? AND EXISTS (SELECT 1 FROM TABLE_NOTE_LIST r WHERE "
        "r.status = 1 AND r.userId = n.userId AND r.searchStr LIKE n.searchStr)");
    EXPECT_FALSE(PlanCheck(planOf(correlated)).nestedWalks().isEmpty());
    EXPECT_TRUE(PlanCheck(planOf(QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? ORDER BY create_time")))
                    .nestedWalks()
                    .isEmpty())
        << "one walk is linear";
}

TEST_F(ListPlansTest, NoListQueryWalksTheNotesForEachNote) {
    ASSERT_TRUE(ShorthandActionHelper::searchIndexReady());
    expectNoNestedWalks("without ANALYZE, as the client leaves its file");
    connection().execute(QStringLiteral("ANALYZE"));
    expectNoNestedWalks("with ANALYZE");
}

namespace {
// The reads of notes or tag links in a plan that are not a look-up by key.
QStringList walksOf(const QList<PlanRow>& plan) {
    QStringList found;
    for (const PlanRow& row : plan)
        if (PlanCheck::growsWithNotes(row.detail) && !PlanCheck::isLookup(row.detail)) found << row.detail;
    return found;
}

const QList<Filter>& narrowedFilters() {
    static const QList<Filter> filters{{.searchText = "会议"},
                                       {.searchText = "服务器"},
                                       {.searchText = "zebra note 1"},
                                       {.isCollect = true, .searchText = "meeting"},
                                       {.tagName = "tag3"},
                                       {.blockTypes = {"text"}, .tagName = "tag4"},
                                       {.searchText = "会议", .tagName = "tag0"},
                                       {.searchText = "服务器", .tagName = "tag1"}};
    return filters;
}
}  // namespace

// A pushed note's place in a search or tag list is decided by its own row
// against the list's conditions: the same answer as the list read whole,
// for notes that match by themselves, by a follow-up record, or not at all,
// and for a note in the bin or of another user.
TEST_F(ListPlansTest, TheKeyedLookUpAnswersAsTheListDoes) {
    // The records of n00010, n00020, ... hold their parent's text and tag.
    const QStringList probes{"n00009", "n00010", "n00011", "n00013", "n00020", "n00021", "n00030", "n00003",
                             "n00019", "n00100", "n00101", "n00140", "n00010-r", "missing"};
    for (const Filter& f : narrowedFilters()) {
        const auto whole = ShorthandActionHelper::makeUpNoteListSql(f, 1, std::nullopt, kUser);
        QSet<QString> listed;
        for (const db::Row& row : connection().select(whole.sql, whole.values))
            listed.insert(row.value("unique_id").toString());
        ASSERT_FALSE(listed.isEmpty()) << f.searchText.toStdString() << f.tagName.toStdString();
        for (const QString& id : probes) {
            const auto keyed = ShorthandActionHelper::makeUpListedSql(f, kUser, id);
            EXPECT_EQ(!connection().select(keyed.sql, keyed.values).isEmpty(), listed.contains(id))
                << id.toStdString() << " " << f.searchText.toStdString() << " " << f.tagName.toStdString();
        }
        // Every listed note answers so too, not only the probes.
        int agreeing = 0;
        for (const QString& id : std::as_const(listed)) {
            const auto keyed = ShorthandActionHelper::makeUpListedSql(f, kUser, id);
            agreeing += connection().select(keyed.sql, keyed.values).isEmpty() ? 0 : 1;
        }
        EXPECT_EQ(agreeing, listed.size()) << f.searchText.toStdString() << f.tagName.toStdString();
    }
}

// A push while a search or a tag is set reads no walk of the notes or
// their tag links, with or without statistics: it joins or leaves the list
// by one look-up.
TEST_F(ListPlansTest, APushWhileASearchOrTagIsSetReadsByKeyOnly) {
    for (const bool analyzed : {false, true}) {
        if (analyzed) connection().execute(QStringLiteral("ANALYZE"));
        for (const Filter& f : narrowedFilters()) {
            SCOPED_TRACE(f.searchText.toStdString() + " / " + f.tagName.toStdString() + (analyzed ? " ANALYZE" : ""));
            ContentController c;
            c.searchText = f.searchText;
            c.currentTag = f.tagName;
            if (f.isCollect) c.currentView.set(ElementEvent::needBtn);
            if (f.blockTypes == QStringList{"text"}) c.currentView.set(ElementEvent::textBtn);
            QList<ContentBean> pushed;
            for (const char* id : {"n00010", "n00011", "n00020"}) {
                const auto stored = ShorthandActionHelper::instance().findNoteByUniqueId(QString::fromLatin1(id));
                ASSERT_TRUE(stored.has_value());
                pushed << *stored;
            }
            QStringList statements;
            {
                test::StatementLog log(connection().handle());
                for (const ContentBean& note : std::as_const(pushed)) c.updateContentList(note);
                statements = log.take();
            }
            ASSERT_FALSE(statements.isEmpty());
            for (const QString& sql : std::as_const(statements)) {
                if (!sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) continue;
                const QStringList walks = walksOf(planOf(sql));
                EXPECT_TRUE(walks.isEmpty()) << walks.join('\n').toStdString() << "\n" << sql.toStdString();
            }
        }
    }
}

// Through the controller: a pushed note that the search or tag lists joins
// the list in its place; one that no longer matches leaves it.
TEST_F(ListPlansTest, APushedNoteJoinsOrLeavesASearchOrTagList) {
    struct Case {
        const char* what;
        Filter filter;
        QString id;
        QString text;  // the pushed note's new text ("" keeps it)
        bool listedBefore;
        bool listedAfter;
    };
    // n00009 holds "量子纠缠 note 9" and tag9; n00030 holds "会议记录 note
    // 30" and tag10, and so does its follow-up record.
    const QList<Case> cases{
        {"matches by itself, joins", {.searchText = "量子纠缠"}, "n00009", "", false, true},
        {"two characters, joins", {.searchText = "纠缠"}, "n00009", "", false, true},
        {"edited away from the text, leaves", {.searchText = "量子纠缠"}, "n00009", "nothing here\n", true, false},
        {"edited into the text, joins", {.searchText = "giraffe"}, "n00009", "a giraffe now\n", false, true},
        {"matched by its record after an edit, stays", {.searchText = "会议记录 note 30"}, "n00030", "other\n", true, true},
        {"tagged, joins", {.tagName = "tag9"}, "n00009", "", false, true},
        {"not tagged, stays out", {.tagName = "tag4"}, "n00009", "", false, false},
        {"not tagged, leaves", {.tagName = "tag4"}, "n00009", "", true, false},
        {"tag and text, joins", {.searchText = "量子纠缠", .tagName = "tag9"}, "n00009", "", false, true},
        {"tag and text, the text gone, leaves", {.searchText = "量子纠缠", .tagName = "tag9"}, "n00009", "plain\n", true,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto stored = ShorthandActionHelper::instance().findNoteByUniqueId(k.id);
        ASSERT_TRUE(stored.has_value());
        const QString original = stored->content.first().insert;
        if (!k.text.isEmpty()) {
            stored->content.first().insert = k.text;
            ASSERT_TRUE(DBActionHelper::updateById(stored->toDBJson()));
        }
        ContentController c;
        c.searchText = k.filter.searchText;
        c.currentTag = k.filter.tagName;
        ContentBean newer = *stored, older = *stored;
        newer.id = newer.uniqueId = QStringLiteral("newer");
        newer.createTime = *stored->createTime + 1;
        older.id = older.uniqueId = QStringLiteral("older");
        older.createTime = *stored->createTime - 1;
        QList<ContentBean> listed{newer};
        if (k.listedBefore) listed << *stored;
        listed << older;
        c.noteList.setAndNotify(listed);
        c.updateContentList(*stored);
        QStringList keys;
        for (const ContentBean& n : c.noteList.value()) keys << n.uniqueId;
        const QStringList expected = k.listedAfter ? QStringList{"newer", k.id, "older"} : QStringList{"newer", "older"};
        EXPECT_EQ(keys, expected);
        if (!k.text.isEmpty()) {  // the next case starts from the seeded text
            stored->content.first().insert = original;
            ASSERT_TRUE(DBActionHelper::updateById(stored->toDBJson()));
        }
    }
}
