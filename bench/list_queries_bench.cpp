// The notes list's queries at 100,000 notes of one user, on a file written
// as the client writes it and never ANALYZEd (the client runs no ANALYZE):
// Chinese and Latin texts, twenty tags, a follow-up record on one note in
// ten, top-level parent ids NULL or "" as local and pulled notes have them.
//
// Each client figure is what the list reads for one query change (its first
// page with the page's follow-up records, and beside it the count) or for
// one page of older notes; each "Plain" twin reads the same rows with
// hand-written SQL through the raw SQLite API: the best plan found for a
// view, a tag and a LIKE, and the FTS5 index for a search of three
// characters or more. PushMembership: whether a pushed note belongs to a
// search or tag list, read by the note's key.
#include "bench_support.h"
#include "constants/ui_cons.h"
#include "db/db_manager.h"
#include "db/like_pattern.h"
#include "db/shorthand_action_helper.h"
#include "utils/clock.h"

#include <benchmark/benchmark.h>

namespace {

const int kNotes = bench::sized(100'000, 400);
const QString kUser = QStringLiteral("u1");
constexpr qint64 kFirstTime = 1'700'000'000;

using Filter = ShorthandActionHelper::NoteListFilter;
using Helper = ShorthandActionHelper;

// Words a note is made of; the rare ones are the searched ones: "会议" in
// one note in 50, "服务器" in one in 200, "zebra" and "量子计算机" in one in 2,000.
QString noteText(int i) {
    static const QStringList common{QStringLiteral("今天的计划"), QStringLiteral("周报整理"), QStringLiteral("the quick notes"),
                                    QStringLiteral("买菜 牛奶 鸡蛋"), QStringLiteral("project review"), QStringLiteral("读书笔记")};
    QString text = common.at(i % common.size()) + QStringLiteral(" 第%1条 note %1").arg(i);
    if (i % 50 == 7) text += QStringLiteral(" 会议纪要");
    if (i % 200 == 11) text += QStringLiteral(" 服务器迁移");
    if (i % 2000 == 13) text += QStringLiteral(" zebra crossing");
    if (i % 2000 == 17) text += QStringLiteral(" 量子计算机");
    return text;
}

struct World {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> home;
    QString path;
    sqlite3* raw = nullptr;
    Helper::PageKey at20, at40k, at90k;
};

void seed(sqlite3* db) {
    bench::RowInsert note(db,
                          "INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, content, searchStr, type, status, "
                          "is_collect, is_todo, parent_id, create_time, update_time, tags, isUploadSuccess) "
                          "VALUES (?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, '2')");
    bench::RowInsert link(db, "INSERT INTO TABLE_BLOCK_TAG (unique_id, name, userId, action, status) "
                              "VALUES (?, ?, ?, 0, '0')");
    // Text, picture, voice, video, file, location, audio, text with a picture.
    static const char* types[] = {"1", "1", "1", "2", "3", "4", "5", "6", "7", "30"};
    const qint64 now = Clock::instance().nowSeconds();
    for (int i = 0; i < kNotes; ++i) {
        const QByteArray id = QByteArray("n") + QByteArray::number(i);
        const QString text = noteText(i);
        const QByteArray tag = QByteArray("tag") + QByteArray::number(i % 20);
        const bool binned = i % 97 == 5;
        note.text(1, id).text(2, "u1").text(3, bench::textNoteContent(text)).text(4, text.toUtf8());
        note.text(5, types[i % 10]).integer(6, binned ? 2 : 1).integer(7, i % 9 == 0).integer(8, i % 13 == 0);
        if (i % 2) note.null(9); else note.text(9, "");
        note.text(10, QByteArray::number(kFirstTime + i)).integer(11, binned ? now - i : kFirstTime + i);
        note.text(12, "[\"" + tag + "\"]").insert();
        link.text(1, id).text(2, tag).text(3, "u1").insert();
        if (i % 10 != 3) continue;
        const QByteArray record = id + "-r";
        const QString recordText = (i % 300 == 3 ? QStringLiteral("跟进 服务器 ") : QStringLiteral("跟进记录 ")) +
                                   QString::number(i);
        note.text(1, record).text(2, "u1").text(3, bench::textNoteContent(recordText)).text(4, recordText.toUtf8());
        note.text(5, "1").integer(6, 1).integer(7, 0).integer(8, 0).text(9, id);
        note.text(10, QByteArray::number(kFirstTime + i + 1)).integer(11, kFirstTime + i + 1);
        note.text(12, "[]").insert();
        if (i % 40 == 3) link.text(1, record).text(2, "tag7").text(3, "u1").insert();
    }
}

// The key of the note at `row` of the whole list (0 the newest).
Helper::PageKey keyAt(sqlite3* db, int row) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT create_time, auto_id FROM TABLE_NOTE_LIST WHERE userId = 'u1' AND status = 1 AND "
                       "IFNULL(parent_id, '') = '' ORDER BY create_time DESC, auto_id DESC LIMIT 1 OFFSET ?",
                       -1, &stmt, nullptr);
    sqlite3_bind_int(stmt, 1, row);
    Helper::PageKey key;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        key.createTime = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        key.autoId = sqlite3_column_int64(stmt, 1);
    }
    sqlite3_finalize(stmt);
    return key;
}

World& world() {
    static World w = [] {
        World made;
        made.app = bench::makeApplication("list_queries_bench");
        made.home = bench::signedInHome(kUser);
        made.path = made.home->path() + QStringLiteral("/list.db");
        bench::seedDatabase(made.path, seed);
        sqlite3_open_v2(made.path.toUtf8().constData(), &made.raw, SQLITE_OPEN_READONLY, nullptr);
        DBManager::instance().openAt(made.path);
        const int last = qMax(0, kNotes * 9 / 10 - 100);
        made.at20 = keyAt(made.raw, 19);
        made.at40k = keyAt(made.raw, qMin(40'000, last));
        made.at90k = keyAt(made.raw, qMin(90'000, last));
        return made;
    }();
    return w;
}

// Steps a statement to its end, reading every column as the layer does;
// answers the first column of the last row (a count).
qint64 rawRun(sqlite3* db, const QString& sql, const QVariantList& values) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) return -1;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        if (v.typeId() == QMetaType::QString) {
            const QByteArray s = v.toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        }
    }
    qint64 last = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        last = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return last;
}

// The page's notes, then their live follow-up records.
void rawPage(sqlite3* db, const QString& sql, const QVariantList& values) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        const QByteArray s = v.toString().toUtf8();
        if (v.typeId() == QMetaType::QString)
            sqlite3_bind_text(stmt, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
    }
    QVariantList parents;
    QStringList marks;
    const int idColumn = [&] {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            if (qstrcmp(sqlite3_column_name(stmt, c), "unique_id") == 0) return c;
        return 0;
    }();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        parents << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, idColumn)));
        marks << QStringLiteral("?");
    }
    sqlite3_finalize(stmt);
    if (marks.isEmpty()) return;
    rawRun(db,
           QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE parent_id IN (%1) AND +userId = ? AND +status = 1 "
                          "ORDER BY create_time ASC, auto_id ASC")
               .arg(marks.join(QStringLiteral(", "))),
           parents << kUser);
}

// ---- the plain SQL of the same rows -----------------------------------------

const QString kTop = QStringLiteral("n.userId = 'u1' AND n.status = 1 AND IFNULL(n.parent_id, '') = ''");
const QString kOrder = QStringLiteral(" ORDER BY n.create_time DESC, n.auto_id DESC");

// The notes a search or a tag picks, as a condition on n: through the FTS5
// index for a text of three characters or more, else LIKE.
QString plainMatch(const Filter& f, QVariantList& values) {
    QStringList self, record;
    if (!f.searchText.isEmpty()) {
        if (LikePattern::canUseIndex(f.searchText)) {
            self << QStringLiteral("n.auto_id IN (SELECT rowid FROM TABLE_NOTE_SEARCH WHERE TABLE_NOTE_SEARCH MATCH ?)");
            record << QStringLiteral("r.auto_id IN (SELECT rowid FROM TABLE_NOTE_SEARCH WHERE TABLE_NOTE_SEARCH MATCH ?)");
        } else {
            self << QStringLiteral("n.searchStr LIKE ? ESCAPE '\\'");
            record << QStringLiteral("r.searchStr LIKE ? ESCAPE '\\'");
        }
    }
    const QString tagged = QStringLiteral(".unique_id IN (SELECT unique_id FROM TABLE_BLOCK_TAG WHERE userId = 'u1' AND name = ?)");
    if (!f.tagName.isEmpty()) {
        self << QStringLiteral("n") + tagged;
        record << QStringLiteral("r") + tagged;
    }
    const QVariant text = LikePattern::canUseIndex(f.searchText) ? QVariant(LikePattern::ftsPhrase(f.searchText))
                                                                 : QVariant(LikePattern::contains(f.searchText));
    QVariantList once;
    if (!f.searchText.isEmpty()) once << text;
    if (!f.tagName.isEmpty()) once << f.tagName;
    values << once << once;
    // Both filters met by the note itself, or both by one of its records
    // (the mixed cases are rare and left to the client's own query).
    return QStringLiteral("((%1) OR n.unique_id IN (SELECT r.parent_id FROM TABLE_NOTE_LIST r WHERE r.parent_id > '' "
                          "AND +r.userId = 'u1' AND +r.status = 1 AND %2))")
        .arg(self.join(QStringLiteral(" AND ")), record.join(QStringLiteral(" AND ")));
}

QString viewTerms(const Filter& f) {
    QString terms;
    if (f.isCollect) terms += QStringLiteral(" AND n.is_collect = 1");
    if (f.isTodo) terms += QStringLiteral(" AND n.is_todo = 1");
    if (!f.blockTypes.isEmpty()) {
        QStringList numbers;
        for (const QString& t : f.blockTypes) numbers << QStringLiteral("'%1'").arg(UICons::getBlockTypeInt(t));
        terms += QStringLiteral(" AND n.type IN (%1)").arg(numbers.join(QStringLiteral(", ")));
    }
    return terms;
}

// A view walks the user's time index in order; a search or a tag starts
// from its matches (or, for a LIKE, reads the table straight through).
QString plainWhere(const Filter& f, QVariantList& values) {
    const bool narrowed = !f.searchText.isEmpty() || !f.tagName.isEmpty();
    const QString top = narrowed ? QStringLiteral("+n.userId = 'u1' AND +n.status = 1 AND IFNULL(n.parent_id, '') = ''")
                                 : kTop;
    return QStringLiteral(" FROM TABLE_NOTE_LIST n WHERE ") + top + viewTerms(f) +
           (narrowed ? QStringLiteral(" AND ") + plainMatch(f, values) : QString());
}

void plainPage(sqlite3* db, const Filter& f) {
    QVariantList values;
    const QString where = plainWhere(f, values);
    rawPage(db, QStringLiteral("SELECT n.*") + where + kOrder + QStringLiteral(" LIMIT 20"), values);
}

void plainCount(sqlite3* db, const Filter& f) {
    QVariantList values;
    const QString where = plainWhere(f, values);
    const bool narrowed = !f.searchText.isEmpty() || !f.tagName.isEmpty();
    rawRun(db, (narrowed ? QStringLiteral("SELECT COUNT(DISTINCT n.unique_id)") : QStringLiteral("SELECT COUNT(*)")) + where,
           values);
}

struct Case {
    const char* name;
    Filter filter;
};

// The views' block types by name, as the page passes them.
const QList<Case>& cases() {
    static const QList<Case> list{
        {"search2/会议", {.searchText = QStringLiteral("会议")}},
        {"search3/服务器", {.searchText = QStringLiteral("服务器")}},
        {"search5/zebra", {.searchText = QStringLiteral("zebra")}},
        {"search5/量子计算机", {.searchText = QStringLiteral("量子计算机")}},
        {"tag/tag7", {.tagName = QStringLiteral("tag7")}},
        {"tag+text/tag7+服务器", {.searchText = QStringLiteral("服务器"), .tagName = QStringLiteral("tag7")}},
        {"view/all", {}},
        {"view/starred", {.isCollect = true}},
        {"view/todo", {.isTodo = true}},
        {"view/voice", {.blockTypes = {QStringLiteral("audio"), QStringLiteral("voice")}}},
        {"view/file", {.blockTypes = {QStringLiteral("file")}}},
        {"view/picture+video", {.blockTypes = {QStringLiteral("image"), QStringLiteral("video"),
                                               QStringLiteral("textAndImage"), QStringLiteral("textAndVideo")}}},
        {"view/text", {.blockTypes = {QStringLiteral("text")}}},
        {"view/location", {.blockTypes = {QStringLiteral("location")}}},
    };
    return list;
}

// What shows first: the page and its follow-up records.
void BM_FirstPage(benchmark::State& state) {
    world();
    const Case& c = cases().at(int(state.range(0)));
    state.SetLabel(c.name);
    for (auto _ : state) benchmark::DoNotOptimize(Helper::instance().queryNotePage(c.filter, std::nullopt));
}

void BM_FirstPagePlain(benchmark::State& state) {
    World& w = world();
    const Case& c = cases().at(int(state.range(0)));
    state.SetLabel(c.name);
    for (auto _ : state) plainPage(w.raw, c.filter);
}

// The query's count, read beside its first page.
void BM_Count(benchmark::State& state) {
    world();
    const Case& c = cases().at(int(state.range(0)));
    state.SetLabel(c.name);
    for (auto _ : state) benchmark::DoNotOptimize(Helper::instance().countNoteList(c.filter));
}

void BM_CountPlain(benchmark::State& state) {
    World& w = world();
    const Case& c = cases().at(int(state.range(0)));
    state.SetLabel(c.name);
    for (auto _ : state) plainCount(w.raw, c.filter);
}

void allCases(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < cases().size(); ++i) b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_FirstPage)->Apply(allCases);
BENCHMARK(BM_FirstPagePlain)->Apply(allCases);
BENCHMARK(BM_Count)->Apply(allCases);
BENCHMARK(BM_CountPlain)->Apply(allCases);

// The tag pane's eight counters.
void BM_ViewCounts(benchmark::State& state) {
    world();
    for (auto _ : state) benchmark::DoNotOptimize(Helper::instance().countViews());
}
BENCHMARK(BM_ViewCounts)->Unit(benchmark::kMillisecond);

void BM_ViewCountsPlain(benchmark::State& state) {
    World& w = world();
    const Helper::Sql sql = Helper::makeUpViewCountsSql(kUser);
    for (auto _ : state) rawRun(w.raw, sql.sql, sql.values);
}
BENCHMARK(BM_ViewCountsPlain)->Unit(benchmark::kMillisecond);

// The bin's first page: 200 binned notes, newest update first.
void BM_BinFirstPage(benchmark::State& state) {
    world();
    const QVariantMap conditions{{QStringLiteral("userId"), kUser}, {QStringLiteral("status"), 2}};
    for (auto _ : state) benchmark::DoNotOptimize(Helper::instance().queryRecycleBinData(conditions, 1));
}
BENCHMARK(BM_BinFirstPage)->Unit(benchmark::kMillisecond);

void BM_BinFirstPagePlain(benchmark::State& state) {
    World& w = world();
    for (auto _ : state)
        rawPage(w.raw,
                QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE status = 2 AND userId = 'u1' AND "
                               "IFNULL(parent_id, '') = '' AND update_time >= ? ORDER BY update_time DESC, auto_id ASC "
                               "LIMIT 200"),
                {Helper::recycleBinCutoff()});
}
BENCHMARK(BM_BinFirstPagePlain)->Unit(benchmark::kMillisecond);

// A page of older notes past the note at row 20, 40,000 or 90,000 (of
// the short run's few hundred, near its end).
const Helper::PageKey& keyOf(World& w, int row) {
    return row == 20 ? w.at20 : row == 40'000 ? w.at40k : w.at90k;
}

void BM_OlderPage(benchmark::State& state) {
    World& w = world();
    const Helper::PageKey key = keyOf(w, int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Helper::instance().queryNotePage({}, key));
}
BENCHMARK(BM_OlderPage)->ArgName("row")->Arg(20)->Arg(40'000)->Arg(90'000)->Unit(benchmark::kMillisecond);

void BM_OlderPagePlain(benchmark::State& state) {
    World& w = world();
    const Helper::PageKey key = keyOf(w, int(state.range(0)));
    for (auto _ : state)
        rawPage(w.raw,
                QStringLiteral("SELECT n.* FROM TABLE_NOTE_LIST n WHERE ") + kTop +
                    QStringLiteral(" AND (n.create_time, n.auto_id) < (?, ?)") + kOrder + QStringLiteral(" LIMIT 20"),
                {key.createTime, key.autoId});
}
BENCHMARK(BM_OlderPagePlain)->ArgName("row")->Arg(20)->Arg(40'000)->Arg(90'000)->Unit(benchmark::kMillisecond);

// A pushed note's place in a search or tag list (the six narrowed cases):
// its own row against the list's conditions, for a note in the middle of
// the list. Plain: the row by its key, its own text and tag, its records
// by the parent index. WholeList: the list's whole query searched for the
// note, as each push read it before.
const QString& pushedNote() {
    static const QString id = QStringLiteral("n%1").arg(kNotes / 2 + 7);
    return id;
}
void narrowedCases(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < 6; ++i) b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

void BM_PushMembership(benchmark::State& state) {
    world();
    const Case& c = cases().at(int(state.range(0)));
    state.SetLabel(c.name);
    for (auto _ : state) {
        const Helper::Sql sql = Helper::makeUpListedSql(c.filter, kUser, pushedNote());
        benchmark::DoNotOptimize(DBManager::instance().selectSql(sql.sql, sql.values));
    }
}
BENCHMARK(BM_PushMembership)->Apply(narrowedCases);

void BM_PushMembershipPlain(benchmark::State& state) {
    World& w = world();
    const Case& c = cases().at(int(state.range(0)));
    state.SetLabel(c.name);
    const Filter& f = c.filter;
    const auto holds = [&](const QString& alias, QVariantList& values) {
        QStringList terms;
        if (!f.searchText.isEmpty()) {
            terms << alias + QStringLiteral(".searchStr LIKE ? ESCAPE '\\'");
            values << LikePattern::contains(f.searchText);
        }
        if (!f.tagName.isEmpty()) {
            terms << QStringLiteral("EXISTS (SELECT 1 FROM TABLE_BLOCK_TAG t WHERE t.unique_id = %1.unique_id AND "
                                    "t.userId = 'u1' AND +t.name = ?)")
                         .arg(alias);
            values << f.tagName;
        }
        return terms.join(QStringLiteral(" AND "));
    };
    QVariantList values{pushedNote()};
    const QString self = holds(QStringLiteral("n"), values);
    const QString record = holds(QStringLiteral("r"), values);
    const QString sql = QStringLiteral("SELECT 1 FROM TABLE_NOTE_LIST n WHERE n.unique_id = ? AND n.userId = 'u1' AND "
                                       "+n.status = 1 AND IFNULL(n.parent_id, '') = ''") +
                        viewTerms(f) +
                        QStringLiteral(" AND ((%1) OR EXISTS (SELECT 1 FROM TABLE_NOTE_LIST r WHERE r.parent_id = "
                                       "n.unique_id AND +r.userId = 'u1' AND +r.status = 1 AND %2)) LIMIT 1")
                            .arg(self, record);
    for (auto _ : state) benchmark::DoNotOptimize(rawRun(w.raw, sql, values));
}
BENCHMARK(BM_PushMembershipPlain)->Apply(narrowedCases);

void BM_PushMembershipWholeList(benchmark::State& state) {
    world();
    const Case& c = cases().at(int(state.range(0)));
    state.SetLabel(c.name);
    for (auto _ : state) {
        Helper::Sql query = Helper::makeUpNoteListSql(c.filter, 1, std::nullopt, kUser, false, Helper::searchIndexFor(c.filter));
        query.sql = QStringLiteral("SELECT COUNT(*) AS total FROM (") + query.sql + QStringLiteral(") WHERE unique_id = ?");
        query.values << pushedNote();
        benchmark::DoNotOptimize(DBManager::instance().selectSql(query.sql, query.values));
    }
}
BENCHMARK(BM_PushMembershipWholeList)->Apply(narrowedCases);

}  // namespace
