// The tag pane's eight view counters at 100,000 notes of one user (300 in a
// brief run, bench_support.h), plus a second user's rows. The pane recounts
// once after every burst of row changes, on the UI thread, so the target is
// a recount within one frame (16 ms) at that size in a release build:
//  - Counters_OneStatement: the eight counters from one statement, as the
//    pane reads them;
//  - Counters_EightCounts: the same eight figures from eight separate counts
//    of the note list (countNoteList), for comparison in the same run.
#include "bench_support.h"

#include "db/db_manager.h"
#include "db/shorthand_action_helper.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

const QString kUser = QStringLiteral("u1");
using Filter = ShorthandActionHelper::NoteListFilter;

int storedNotes() { return bench::sized(100'000, 300); }

struct World {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> dir;
};

// Types cycle through the views' kinds; every fifth note is starred, every
// ninth a to-do, every twentieth a follow-up record, every thirtieth in the
// recycle bin.
void seed(sqlite3* db, const QString& user, int count) {
    static const char* const kTypes[] = {"1", "1", "1", "2", "30", "4", "31", "3", "7", "5", "6", "8"};
    bench::RowInsert note(db,
                          "INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, content, searchStr, type, status, "
                          "is_collect, is_todo, parent_id, create_time, update_time, tags) "
                          "VALUES (?1, ?1, ?2, '[]', 'x', ?3, ?4, ?5, ?6, ?7, ?8, ?8, '[]')");
    const QByteArray u = user.toUtf8();
    for (int i = 0; i < count; ++i) {
        const QByteArray id = (user + QStringLiteral("-n%1").arg(i)).toUtf8();
        const QByteArray parent = i % 20 == 19 ? (user + QStringLiteral("-n%1").arg(i - 1)).toUtf8() : QByteArray();
        note.text(1, id)
            .text(2, u)
            .text(3, kTypes[i % 12])
            .integer(4, i % 30 == 29 ? 2 : 1)
            .integer(5, i % 5 == 0)
            .integer(6, i % 9 == 0)
            .text(7, parent)
            .integer(8, 1'700'000'000 + i)
            .insert();
    }
}

World& world() {
    static World& w = *[] {
        auto* made = new World;
        made->app = bench::makeApplication("content_left_bench");
        made->dir = bench::signedInHome(kUser);
        const QString path = made->dir->path() + QStringLiteral("/bench.db");
        bench::seedDatabase(path, [](sqlite3* db) {
            seed(db, kUser, storedNotes());
            seed(db, QStringLiteral("u2"), storedNotes() / 10);
        });
        DBManager::instance().openAt(path);
        return made;
    }();
    return w;
}

ShorthandActionHelper::ViewCounts eightCounts() {
    const auto& helper = ShorthandActionHelper::instance();
    const auto types = [&](QStringList names) {
        Filter f;
        f.blockTypes = std::move(names);
        return helper.countNoteList(f);
    };
    ShorthandActionHelper::ViewCounts c;
    c.all = helper.countNoteList({});
    Filter collect;
    collect.isCollect = true;
    c.collect = helper.countNoteList(collect);
    Filter todo;
    todo.isTodo = true;
    c.todo = helper.countNoteList(todo);
    c.voice = types({"audio", "voice"});
    c.file = types({"file"});
    c.imageVideo = types({"image", "video", "textAndImage", "textAndVideo"});
    c.text = types({"text"});
    c.location = types({"location"});
    return c;
}

void BM_Counters_OneStatement(benchmark::State& state) {
    world();
    const auto& helper = ShorthandActionHelper::instance();
    // Both forms must give the same figures, or the comparison means nothing.
    if (!(helper.countViews() == eightCounts()) || helper.countViews().all == 0) {
        state.SkipWithError("the one statement and the eight counts disagree");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(helper.countViews());
    state.counters["notes"] = double(storedNotes());
}
BENCHMARK(BM_Counters_OneStatement)->Unit(benchmark::kMillisecond);

void BM_Counters_EightCounts(benchmark::State& state) {
    world();
    for (auto _ : state) benchmark::DoNotOptimize(eightCounts());
    state.counters["notes"] = double(storedNotes());
}
BENCHMARK(BM_Counters_EightCounts)->Unit(benchmark::kMillisecond);

}  // namespace
