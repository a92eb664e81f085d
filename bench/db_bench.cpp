// The local database at 100,000 notes of one user (plus a second user's
// rows). Each figure comes in two forms: through the database layer, and the
// same SQL through the raw SQLite API ("Raw"), so that the layer's cost shows
// as the ratio of the two.
#include "bench_support.h"
#include "config/user_info_manager.h"
#include "db/db_action_helper.h"
#include "db/db_manager.h"
#include "db/db_recovery.h"
#include "db/db_tables.h"
#include "db/shorthand_action_helper.h"
#include "utils/app_storage_util.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Read while the program's globals are set up, before main, so PARVOK_BENCH_SHORT must already be
// in the environment. The size must match the rows in the table, because the update benchmarks and
// rawPage work out note ids from it.
const int kNotes = bench::sized(100'000, 300);
const int kOtherUserNotes = bench::sized(10'000, 30);
constexpr int kPullPage = 299;
const QString kUser = QStringLiteral("u1");

using Filter = ShorthandActionHelper::NoteListFilter;

// Built once by world() and shared by the benchmarks, so what one of them writes the next ones
// read. Members are destroyed in reverse order, so the application object outlives the temporary
// folder. `pulled` counts pulled pages across both write benchmarks, which keeps their note ids
// from colliding.
struct World {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    sqlite3* raw = nullptr;
    int pulled = 0;
};

// A stored note body with a JSON-escaped line break. Rows 7, 1007, 2007 and so on carry the rare
// word: 100 of 100,000, or just one of the 300 in a brief run. None of them is a follow-up record,
// since i % 1000 == 7 implies i % 20 == 7.
QString content(int i) {
    const QString word = (i % 1000 == 7) ? QStringLiteral("rareword") : QStringLiteral("the");
    return QStringLiteral("[{\"insert\":\"note %1 about %2 things\\n\"}]").arg(i).arg(word);
}

// Writes `count` notes for one user, each with one tag link. `offset` shifts only the numbers in
// the ids; types, stars, tags and times follow i. The user name starts each id, so two users can
// both begin at 0. For example, row 19 of u1 is u1-n19 with parent u1-n18, and it gets tag19.
void seed(sqlite3* db, const QString& user, int count, int offset) {
    bench::RowInsert note(db,
                          "INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, content, searchStr, type, status, "
                          "is_collect, is_todo, parent_id, create_time, update_time, tags) "
                          "VALUES (?1, ?1, ?2, ?3, ?4, ?5, 1, ?6, ?7, ?8, ?9, ?9, ?10)");
    bench::RowInsert link(db, "INSERT INTO TABLE_BLOCK_TAG (unique_id, name, userId, action, status) VALUES (?, ?, ?, 0, '0')");
    const QByteArray u = user.toUtf8();
    for (int i = 0; i < count; ++i) {
        const QByteArray id = (user + QStringLiteral("-n%1").arg(offset + i)).toUtf8();
        const QByteArray text = content(i).toUtf8();
        // Every twentieth row is a follow-up record of the note before it.
        const bool isRecord = i % 20 == 19;
        const QByteArray parent = isRecord ? (user + QStringLiteral("-n%1").arg(offset + i - 1)).toUtf8() : QByteArray();
        const QByteArray tag = QByteArray("tag") + QByteArray::number(i % 50);
        // The numbers are the statement's parameters, not its columns: ?1 fills both id and
        // unique_id, and ?9 both times. Bindings survive the reset in insert(), so each row must
        // set all ten or it would inherit the previous row's value. The search text is the body
        // without its 12 leading bytes, [{"insert":" and its 5 trailing ones, \n"}], hence size -
        // 17, leaving "note 7 about rareword things" for row 7.
        note.text(1, id)
            .text(2, u)
            .text(3, text)
            .text(4, text.mid(12, text.size() - 17))
            .text(5, QByteArray::number(i % 7 == 0 ? 2 : 1))
            .integer(6, i % 5 == 0)
            .integer(7, i % 9 == 0)
            .text(8, parent)
            .text(9, QByteArray::number(1'700'000'000 + i))
            .text(10, "[\"" + tag + "\"]")
            .insert();
        link.text(1, id).text(2, tag).text(3, u).insert();
    }
}

// The first call does the whole setup and later calls return the same object. Benchmarks call it
// before their timing loop, so that seeding stays out of the figures.
World& world() {
    static World w = [] {
        World made;
        static int argc = 1;
        static char name[] = "db_bench";
        static char* argv[] = {name, nullptr};
        made.app = std::make_unique<QCoreApplication>(argc, argv);
        made.dir = std::make_unique<QTemporaryDir>();
        made.path = made.dir->path() + QStringLiteral("/bench.db");
        AppStorageUtil::initAt(made.dir->path() + QStringLiteral("/app_storage.json"));
        UserInfo user;
        user.userId = kUser;
        UserInfoManager::saveUserInfo(user);
        // seedDatabase leaves the client's connection closed, which is why openAt is called again
        // below.
        bench::seedDatabase(made.path, [](sqlite3* db) {
            seed(db, kUser, kNotes, 0);
            seed(db, QStringLiteral("u2"), kOtherUserNotes, 0);
        });
        sqlite3_open(made.path.toUtf8().constData(), &made.raw);
        // Stores table and index statistics for SQLite's query planner. It runs before the
        // client's connection opens, so that connection loads the same statistics as the raw one
        // and both forms can be planned alike.
        sqlite3_exec(made.raw, "ANALYZE", nullptr, nullptr, nullptr);
        DBManager::instance().openAt(made.path);
        return made;
    }();
    return w;
}

// Steps a raw statement to its end, reading every column as the layer does.
int rawRun(sqlite3* db, const ShorthandActionHelper::Sql& sql) {
    // Stays null if the SQL does not prepare. The step below then never reports a row, so the
    // function returns 0 without an error.
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.sql.toUtf8();
    sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    for (int i = 0; i < sql.values.size(); ++i) {
        const QVariant& v = sql.values.at(i);
        // Strings are bound as text and everything else as a 64-bit integer, so callers should
        // pass only strings and whole numbers. SQLite counts parameters from 1, hence i + 1.
        if (v.typeId() == QMetaType::QString) {
            const QByteArray s = v.toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        }
    }
    int rows = 0;
    // An UPDATE returns no rows, so its first step does all the work and the loop body is skipped.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        ++rows;
    }
    // Finalizing also ends the statement's read. Left open, it could hold a read transaction on a
    // file that the client's connection writes to as well.
    sqlite3_finalize(stmt);
    return rows;
}

// The page and its follow-up records: the two statements of a list page.
void rawPage(sqlite3* db, const Filter& filter) {
    const auto page = ShorthandActionHelper::makeUpNoteListSql(filter, 1, ShorthandActionHelper::kPageSize, kUser);
    rawRun(db, page);
    // The parents are fixed ids, not the ones the first statement found, so this part costs the
    // same whatever the filter. The loop must append exactly as many ids as the IN list has marks,
    // 20, after the user and the status.
    ShorthandActionHelper::Sql records{QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? AND status = ? "
                                                      "AND parent_id IN (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                                      "?, ?, ?, ?, ?) ORDER BY create_time ASC, auto_id ASC"),
                                       {kUser, 1}};
    // At 100,000 notes these are u1-n99998 down to u1-n99979. One seeded row matches, u1-n99999,
    // the follow-up record of u1-n99998.
    for (int i = 0; i < 20; ++i) records.values.append(QStringLiteral("u1-n%1").arg(kNotes - 2 - i));
    rawRun(db, records);
}

// The tag pane's view counters: all, starred, to-do, pictures, text.
const QList<Filter>& views() {
    // The first filter is left at its defaults and so stands for the "all" view.
    static const QList<Filter> list = [] {
        QList<Filter> out(5);
        out[1].isCollect = true;
        out[2].isTodo = true;
        out[3].blockTypes = {QStringLiteral("image")};
        out[4].blockTypes = {QStringLiteral("text")};
        return out;
    }();
    return list;
}

}  // namespace

static void BM_OpenAndFirstPage(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        // Reopens the same file in each iteration and leaves it open at the end, as the benchmarks
        // after this one need.
        DBManager::instance().openAt(w.path);
        benchmark::DoNotOptimize(ShorthandActionHelper::instance().queryNoteList({}, 1));
    }
}
BENCHMARK(BM_OpenAndFirstPage)->Unit(benchmark::kMillisecond);

static void BM_OpenAndFirstPageRaw(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(w.path.toUtf8().constData(), &db);
        rawRun(db, {QStringLiteral("PRAGMA user_version;"), {}});
        rawPage(db, {});
        sqlite3_close(db);
    }
}
BENCHMARK(BM_OpenAndFirstPageRaw)->Unit(benchmark::kMillisecond);

// The check of the file at every open, which the open above includes: its
// time budget bounds it however large the file. Target: within the budget
// (DbRecovery::kDefaultBudgetMs, 200 ms) at 100,000 notes. The anchor runs
// the same check to its end, with no budget.
static void BM_OpenCheck(benchmark::State& state) {
    World& w = world();
    // Closes the client's connection so that the check has the file without it, and reopens it
    // after the loop for the benchmarks that follow.
    DBManager::instance().close();
    for (auto _ : state) benchmark::DoNotOptimize(DbRecovery::check(w.path, DbRecovery::kDefaultBudgetMs).state);
    DBManager::instance().openAt(w.path);
}
BENCHMARK(BM_OpenCheck)->Unit(benchmark::kMillisecond);

static void BM_OpenCheckRaw(benchmark::State& state) {
    World& w = world();
    const char* pragma = QFileInfo(w.path).size() <= DbRecovery::kFullCheckBytes ? "PRAGMA integrity_check(1)"
                                                                                  : "PRAGMA quick_check(1)";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(w.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        rawRun(db, {QString::fromLatin1(pragma), {}});
        sqlite3_close(db);
    }
}
BENCHMARK(BM_OpenCheckRaw)->Unit(benchmark::kMillisecond);

static void BM_ListPage(benchmark::State& state) {
    world();
    for (auto _ : state) benchmark::DoNotOptimize(ShorthandActionHelper::instance().queryNoteList({}, 1));
}
BENCHMARK(BM_ListPage)->Unit(benchmark::kMillisecond);

static void BM_ListPageRaw(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) rawPage(w.raw, {});
}
BENCHMARK(BM_ListPageRaw)->Unit(benchmark::kMillisecond);

// One iteration runs all five counts, so the figure is the cost of the whole set, not of one view.
static void BM_CountViews(benchmark::State& state) {
    world();
    for (auto _ : state)
        for (const Filter& view : views()) benchmark::DoNotOptimize(ShorthandActionHelper::instance().countNoteList(view));
}
BENCHMARK(BM_CountViews)->Unit(benchmark::kMillisecond);

static void BM_CountViewsRaw(benchmark::State& state) {
    World& w = world();
    for (auto _ : state)
        for (const Filter& view : views())
            rawRun(w.raw, ShorthandActionHelper::makeUpNoteListSql(view, 1, std::nullopt, kUser, true));
}
BENCHMARK(BM_CountViewsRaw)->Unit(benchmark::kMillisecond);

static void BM_Search(benchmark::State& state) {
    world();
    Filter filter;
    // Argument 1 searches for the word in 100 of the full-size seeded notes, argument 0 for the
    // one in the other 99,900.
    filter.searchText = state.range(0) ? QStringLiteral("rareword") : QStringLiteral("the");
    for (auto _ : state) benchmark::DoNotOptimize(ShorthandActionHelper::instance().queryNoteList(filter, 1));
}
BENCHMARK(BM_Search)->ArgName("rare")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void BM_SearchRaw(benchmark::State& state) {
    World& w = world();
    Filter filter;
    filter.searchText = state.range(0) ? QStringLiteral("rareword") : QStringLiteral("the");
    for (auto _ : state) rawPage(w.raw, filter);
}
BENCHMARK(BM_SearchRaw)->ArgName("rare")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void BM_UpdateById(benchmark::State& state) {
    world();
    // Starts at 0 whenever the library calls the function again, and wraps at kNotes to walk the
    // seeded rows. kNotes is even, so a second lap gives each row the same star value;
    // update_time, growing with n, still makes each update within a call a real change.
    qint64 n = 0;
    for (auto _ : state) {
        DBActionHelper::updateById({{QStringLiteral("id"), QStringLiteral("u1-n%1").arg(n % kNotes)},
                                    {QStringLiteral("is_collect"), n & 1},
                                    {QStringLiteral("update_time"), 1'800'000'000 + n}});
        // Inside the timed loop on purpose: the figure includes the delivery, which the raw form
        // has no counterpart for.
        QCoreApplication::processEvents();  // deliver the row-change announcement
        ++n;
    }
}
BENCHMARK(BM_UpdateById)->Unit(benchmark::kMillisecond);

static void BM_UpdateByIdRaw(benchmark::State& state) {
    World& w = world();
    qint64 n = 0;
    for (auto _ : state) {
        // One transaction for each row, so each iteration pays for its own commit.
        sqlite3_exec(w.raw, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        rawRun(w.raw, {QStringLiteral("UPDATE TABLE_NOTE_LIST SET is_collect = ?, update_time = ? WHERE id = ? AND userId = ?"),
                       {n & 1, 1'800'000'000 + n, QStringLiteral("u1-n%1").arg(n % kNotes), kUser}});
        sqlite3_exec(w.raw, "COMMIT", nullptr, nullptr, nullptr);
        ++n;
    }
}
BENCHMARK(BM_UpdateByIdRaw)->Unit(benchmark::kMillisecond);

namespace {
// One pulled page: each note with two tag links and one file row.
struct PulledPage {
    db::Rows notes, links, files;
};

// Builds 299 notes, 598 links and 299 file rows. `round` must be new on each call, since it is
// what makes the ids unique: round 3 gives p3-0 to p3-298. Nothing deletes these rows, so the
// tables grow with each iteration.
PulledPage pulledPage(int round) {
    PulledPage page;
    for (int i = 0; i < kPullPage; ++i) {
        const QString id = QStringLiteral("p%1-%2").arg(round).arg(i);
        page.notes.append({{"id", id}, {"unique_id", id}, {"userId", kUser}, {"content", content(i)},
                           {"searchStr", QStringLiteral("pulled note %1").arg(i)}, {"type", "1"}, {"status", 1},
                           {"is_collect", 0}, {"is_todo", 0}, {"parent_id", ""}, {"create_time", "1800000000"},
                           {"update_time", 1800000000}, {"tags", "[\"a\",\"b\"]"}, {"isUploadSuccess", "0"},
                           {"noteStatus", 0}, {"attachment", "[]"}});
        for (const char* tag : {"a", "b"})
            page.links.append({{"unique_id", id}, {"name", tag}, {"userId", kUser}, {"action", 0}, {"status", "0"}});
        page.files.append({{"unique_id", id}, {"file_id", id + "-f"}, {"name", "a.png"}, {"path", "oss/a.png"},
                           {"url", "https://x/a.png"}, {"type", "2"}, {"action", 0}, {"duration", 0}, {"userId", kUser}});
    }
    return page;
}

void rawInsertAll(sqlite3* db, const QString& table, const db::Rows& rows) {
    // The column list comes from the first row alone, so `rows` must not be empty and each row
    // must have the same keys. Values are then bound in the row's own iteration order, which
    // matches that of keys().
    const QStringList columns = rows.first().keys();
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks.append(QStringLiteral("?"));
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, columns.join(", "), marks.join(", "))
                               .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    for (const db::Row& row : rows) {
        int i = 1;
        for (const QVariant& v : row) {
            if (v.typeId() == QMetaType::QString) {
                const QByteArray s = v.toString().toUtf8();
                sqlite3_bind_text(stmt, i, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(stmt, i, v.toLongLong());
            }
            ++i;
        }
        sqlite3_step(stmt);
        // A statement that has been stepped must be reset before it takes new bindings; without
        // this, the binds for the second row would be refused.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}
}  // namespace

static void BM_WritePulledPage(benchmark::State& state) {
    World& w = world();
    DBManager& manager = DBManager::instance();
    for (auto _ : state) {
        // Building the page is left out of the time; only the inserts and the event delivery
        // count.
        state.PauseTiming();
        const PulledPage page = pulledPage(++w.pulled);
        state.ResumeTiming();
        manager.outsideSql([&](db::Connection& c) {
            manager.insertRows(c, DbTables::noteList, page.notes);
            manager.insertRows(c, DbTables::blockTag, page.links);
            manager.insertRows(c, DbTables::noteFile, page.files);
        });
        QCoreApplication::processEvents();  // the 1,495 row-change announcements
    }
}
BENCHMARK(BM_WritePulledPage)->Unit(benchmark::kMillisecond);

static void BM_WritePulledPageRaw(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        const PulledPage page = pulledPage(++w.pulled);
        state.ResumeTiming();
        // One transaction spans all three tables, so a page costs a single commit.
        sqlite3_exec(w.raw, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        rawInsertAll(w.raw, DbTables::noteList, page.notes);
        rawInsertAll(w.raw, DbTables::blockTag, page.links);
        rawInsertAll(w.raw, DbTables::noteFile, page.files);
        sqlite3_exec(w.raw, "COMMIT", nullptr, nullptr, nullptr);
    }
}
BENCHMARK(BM_WritePulledPageRaw)->Unit(benchmark::kMillisecond);

// The page's two statements as rows only, without building the records:
// the same work as BM_ListPageRaw, so this ratio is the layer's own cost;
// the rest of BM_ListPage is the record conversion of the 20 notes.
static void BM_ListPageRows(benchmark::State& state) {
    world();
    // Built once outside the loop, so making up the SQL text is not part of the figure.
    const auto page = ShorthandActionHelper::makeUpNoteListSql({}, 1, ShorthandActionHelper::kPageSize, kUser);
    for (auto _ : state) {
        const db::Rows rows = DBManager::instance().selectSql(page.sql, page.values);
        // The IN list is sized to the rows just read: three notes give "?, ?, ?" and five values,
        // the user and the status first. With no notes it becomes IN (), which SQLite accepts and
        // which matches nothing.
        QVariantList values{kUser, 1};
        QStringList marks;
        for (const db::Row& row : rows) {
            values.append(row.value(QStringLiteral("unique_id")));
            marks.append(QStringLiteral("?"));
        }
        benchmark::DoNotOptimize(DBManager::instance().selectSql(
            QStringLiteral("SELECT * FROM TABLE_NOTE_LIST WHERE userId = ? AND status = ? AND parent_id IN (%1) "
                           "ORDER BY create_time ASC, auto_id ASC")
                .arg(marks.join(QStringLiteral(", "))),
            values));
    }
}
BENCHMARK(BM_ListPageRows)->Unit(benchmark::kMillisecond);

