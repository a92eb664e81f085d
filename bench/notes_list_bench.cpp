// The notes page's list with 100,000 notes of one user stored (300 in a
// brief run, bench_support.h), offscreen. Each figure has a "Plain" twin: the
// same work on a bare QListView over a QStringListModel of plain text rows,
// read with raw SQLite, so the page's own cost shows as the ratio of the two.
//  - FirstFrame: from the start of the page to its list's first painted frame
//    (FirstFrameReads: the page's two database reads of it alone);
//  - RowUpdate: one listed note changed by id until the row is painted again;
//  - Scroll: per frame, scrolling from the newest note up through 2,000 rows
//    (the page loads its older pages on the way);
//  - ScrollPictures: the same scroll through 2,000 cards of one picture
//    each (local files of 800 x 600 pixels, every 500th a 5,600 x 5,600 one),
//    which decode as they come into view; "slow_tasks" counts the UI
//    thread's tasks (a scroll step with its frame, or one event handled)
//    that took over 16 ms, "longest_ms" the longest. Target: none.
//    "slow_cpu_tasks" counts those whose own CPU time (the UI thread's) was
//    over 16 ms: on a loaded machine a task also waits for a core. Scroll
//    and ScrollPlain count theirs the same way: on a loaded machine the
//    plain list has slow tasks too; PARVOK_BENCH_SLOW_TASKS=1 names each
//    slow task on stderr;
//  - AppendPage/rows:N: with N notes listed, the page's load of its next
//    older page (the read off the UI thread, the list and its layout) until
//    the frame is painted; its cost must not grow with N; "slow_tasks"
//    counts the UI thread's tasks over 16 ms on the way (target none);
//    AppendPagePlain: 20 rows inserted above N in a bare QListView of
//    uniform rows (the bare view lays out every row at each insert);
//  - ListedMemory: the resident memory the page takes with 40,000 notes
//    listed page by page ("rss_delta_mb" from before the page,
//    "bytes_per_row"), beside ListedMemoryPlain, the same rows' text in a
//    bare QListView. Run each alone (--benchmark_filter=ListedMemory/) for
//    a resident figure of its own;
//  - NewWidth: a new width with 40,000 notes listed, to the first frame
//    ("whole_ms": until every row is measured again; "slow_tasks",
//    "longest_ms": the UI thread's tasks on the way, target none over
//    16 ms), beside NewWidthPlain, the same rows' text in a bare QListView
//    that wraps them and lays them out in batches;
//  - every figure carries the process's resident memory ("rss_mb").
#include "bench_support.h"

#include "connectivity/connectivity_manager.h"
#include "db/db_manager.h"
#include "db/shorthand_action_helper.h"
#include "media/image_store.h"
#include "pages/content/content_page.h"
#include "pages/content/widget/content_controller.h"
#include "pages/content/widget/content_list/content_list.h"
#include "pages/content/widget/content_list/note_list_model.h"
#include "pages/page_controllers.h"
#include "utils/service_registry.h"
#include "utils/worker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QThreadPool>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

namespace {

const QString kUser = QStringLiteral("u1");
constexpr int kScrollStepPx = 120;  // one wheel notch of three 40 px lines
const QSize kWindow(900, 800);

int storedNotes() { return bench::sized(100'000, 300); }

// In a brief run every benchmark runs a fixed few iterations: the run is
// bounded by the size of its data, not by a time that the sanitizers and a
// loaded machine stretch.
void briefRun(benchmark::internal::Benchmark* b) {
    if (bench::isShortRun()) b->Iterations(2);
}
int scrollRows() { return bench::sized(2'000, 100); }

double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Times each event the UI thread handles at the top level, while asked to.
// With PARVOK_BENCH_SLOW_TASKS=1 each task over 16 ms is named on stderr (its
// receiver's class and object name, the event's type), to find what to move.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool timing = false;
    int slowTasks = 0;
    int slowCpuTasks = 0;
    double longestMs = 0;

    static qint64 threadCpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

    void count(qint64 ns, qint64 cpuNs, const char* what, const QString& detail = {}) {
        const double ms = double(ns) / 1e6;
        const double cpuMs = double(cpuNs) / 1e6;
        if (ms > 16.0) {
            ++slowTasks;
            if (m_nameSlow)
                std::fprintf(stderr, "slow task %.1f ms (%.1f ms CPU): %s %s\n", ms, cpuMs, what, qPrintable(detail));
        }
        if (cpuMs > 16.0) ++slowCpuTasks;
        longestMs = std::max(longestMs, ms);
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (!timing || m_depth > 0) return QApplication::notify(receiver, event);
        ++m_depth;
        const int type = event->type();  // the event may be gone once handled
        const QString name = m_nameSlow && receiver
                                 ? QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char('/') +
                                       receiver->objectName()
                                 : QString();
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = threadCpuNs();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 elapsed = timer.nsecsElapsed();
        count(elapsed, threadCpuNs() - cpuStart, "event", m_nameSlow ? name + QStringLiteral(" type %1").arg(type) : QString());
        --m_depth;
        return handled;
    }

    // Runs `task` as one task of the UI thread: its events are not counted apart.
    template <typename F>
    void task(F f) {
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = threadCpuNs();
        f();
        if (timing) count(timer.nsecsElapsed(), threadCpuNs() - cpuStart, "scroll step with its frame");
        --m_depth;
    }

private:
    int m_depth = 0;
    const bool m_nameSlow = qEnvironmentVariableIntValue("PARVOK_BENCH_SLOW_TASKS") != 0;
};

struct World {
    std::unique_ptr<TimedApplication> app;
    std::unique_ptr<QTemporaryDir> dir;
    sqlite3* raw = nullptr;
};

void seed(sqlite3* db, int count) {
    bench::RowInsert note(db,
                          "INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, content, searchStr, type, status, "
                          "is_collect, is_todo, parent_id, create_time, update_time, tags) "
                          "VALUES (?1, ?1, ?2, ?3, ?4, 1, 1, 0, 0, '', ?5, ?5, '[]')");
    const QByteArray user = kUser.toUtf8();
    for (int i = 0; i < count; ++i) {
        const QString text = bench::noteText(i);
        note.text(1, QStringLiteral("n%1").arg(i, 6, 10, QLatin1Char('0')).toUtf8())
            .text(2, user)
            .text(3, bench::textNoteContent(text))
            .text(4, text.toUtf8())
            .integer(5, 1'700'000'000 + i)
            .insert();
    }
}

// Made once and never destroyed: the widgets' statics outlive any order of
// destruction at exit.
World& world() {
    static World& w = *[] {
        auto* made = new World;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        made->app = bench::makeApplication<TimedApplication>("notes_list_bench");
        made->dir = bench::signedInHome(kUser);
        // Offline: the page reads its notes from the database and pulls nothing.
        ConnectivityManager::getInstance().update({QStringLiteral("none")});
        const QString path = made->dir->path() + QStringLiteral("/bench.db");
        bench::seedDatabase(path, [](sqlite3* db) { seed(db, storedNotes()); });
        // No ANALYZE: the client never runs it, so its queries are planned
        // without statistics, and so are they here.
        sqlite3_open(path.toUtf8().constData(), &made->raw);
        DBManager::instance().openAt(path);
        return made;
    }();
    return w;
}

// The newest `count` notes' plain text, newest last (the bottom of the list).
QStringList rawNewest(int count) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(world().raw,
                       "SELECT searchStr FROM TABLE_NOTE_LIST WHERE userId = ? AND status = 1 AND "
                       "(parent_id IS NULL OR parent_id = '') ORDER BY create_time DESC LIMIT ?",
                       -1, &stmt, nullptr);
    const QByteArray user = kUser.toUtf8();
    sqlite3_bind_text(stmt, 1, user.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 2, count);
    QStringList rows;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.prepend(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    return rows;
}

// Runs the event loop until `painted` counts one more frame than `before`;
// false (the benchmark then reports an error) when none comes in 10 s.
template <typename F>
bool waitForFrame(F painted, int before, int limitMs = 10'000) {
    static auto* wait = new bench::EventWait;  // kept to the end, like the application
    return wait->until([&] { return painted() > before; }, limitMs);
}

// The n-th update's text: one short line, or (grows) one line and six
// lines in turn.
QString updatedText(qint64 n, bool grows) {
    const QString line = QStringLiteral("changed %1 ").arg(n);
    if (!grows || n % 2) return line;
    return QStringList(6, line).join(QLatin1Char('\n'));
}

// A plain list view that counts its painted frames.
class PlainList : public QListView {
public:
    int frames = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QListView::paintEvent(event);
        ++frames;
    }
};

std::unique_ptr<PlainList> plainList(const QStringList& rows) {
    auto view = std::make_unique<PlainList>();
    auto* model = new QStringListModel(rows, view.get());
    view->setModel(model);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setWordWrap(true);
    view->resize(kWindow);
    return view;
}

void endPage(std::unique_ptr<ContentPage>& page) {
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PageControllers::removeAll();
}

// The page shown and painted once; nullptr when it never painted.
std::unique_ptr<ContentPage> shownPage() {
    auto page = std::make_unique<ContentPage>();
    page->resize(kWindow);
    page->show();
    if (!waitForFrame([&] { return page->list()->paintedFrames(); }, 0)) endPage(page);
    return page;
}

// The answer of a load of older notes, read off the UI thread: onLoadMore
// starts it (`start` runs it, as one timed task where the caller times
// them) and olderPageRead tells what it came to.
template <typename Start>
ContentController::LoadResult loadOlder(ContentController& controller, Start start) {
    using Result = ContentController::LoadResult;
    std::optional<Result> answer;
    QObject context;
    QObject::connect(&controller, &ContentController::olderPageRead, &context, [&](Result r) { answer = r; });
    Result started = Result::failed;
    start([&] { started = controller.onLoadMore(); });
    if (started != Result::reading) return started;
    static auto* wait = new bench::EventWait;
    return wait->until([&] { return answer.has_value(); }, 10'000) ? *answer : Result::failed;
}
ContentController::LoadResult loadOlder(ContentController& controller) {
    return loadOlder(controller, [](auto run) { run(); });
}

// Loads older pages until the page lists `rows` notes.
void listRows(ContentPage& page, int rows) {
    // The page's ready step (its count among them) follows its first frame.
    QCoreApplication::processEvents();
    auto* controller = ServiceRegistry::find<ContentController>();
    while (controller->noteList.value().size() < rows && loadOlder(*controller) == ContentController::LoadResult::loaded) {
    }
    QCoreApplication::processEvents();
}

}  // namespace

static void BM_FirstFrame(benchmark::State& state) {
    world();
    for (auto _ : state) {
        auto page = std::make_unique<ContentPage>();
        page->resize(kWindow);
        page->show();
        if (!waitForFrame([&] { return page->list()->paintedFrames(); }, 0)) return state.SkipWithError("no frame");
        state.PauseTiming();
        endPage(page);
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Apply(briefRun);

// The two reads the page's start makes, alone: its first page (count 0) and
// the count of the view's notes (count 1), the database's share of the
// first frame. Each load of an older page makes the same two reads.
static void BM_FirstFrameReads(benchmark::State& state) {
    world();
    for (auto _ : state) {
        if (state.range(0))
            benchmark::DoNotOptimize(ShorthandActionHelper::instance().countNoteList({}));
        else
            benchmark::DoNotOptimize(ShorthandActionHelper::instance().queryNoteList({}, 1));
    }
}
BENCHMARK(BM_FirstFrameReads)->ArgName("count")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Apply(briefRun);

static void BM_FirstFramePlain(benchmark::State& state) {
    world();
    for (auto _ : state) {
        auto view = plainList(rawNewest(ContentController::kLocalPageSize));
        view->show();
        if (!waitForFrame([&] { return view->frames; }, 0)) return state.SkipWithError("no frame");
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_FirstFramePlain)->Unit(benchmark::kMillisecond)->Apply(briefRun);

// One listed note's text changes by id (as a push or an edit changes it);
// the figure ends when the row is painted again. Arguments: listed rows,
// and whether the row's height changes with each update (then every row
// above it moves) or stays.
static void BM_RowUpdate(benchmark::State& state) {
    world();
    auto page = shownPage();
    if (!page) return state.SkipWithError("no frame");
    listRows(*page, int(state.range(0)));
    auto* controller = ServiceRegistry::find<ContentController>();
    ContentList* list = page->list();
    const QString key = controller->noteList.value().at(3).uniqueId;
    qint64 n = 0;
    for (auto _ : state) {
        const int before = list->paintedFrames();
        ++n;
        const QString text = updatedText(n, state.range(1));
        controller->changeListedNotes([&](ContentBean& note) {
            if (note.uniqueId != key) return false;
            note.content.first().insert = text;
            return true;
        });
        if (!waitForFrame([&] { return list->paintedFrames(); }, before)) return state.SkipWithError("no frame");
    }
    state.counters["rows"] = double(list->noteModel()->rowCount());
    state.counters["rss_mb"] = residentMb();
    endPage(page);
}
BENCHMARK(BM_RowUpdate)
    ->ArgNames({"rows", "grows"})
    ->ArgsProduct({{20, bench::sized(2000, 100)}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Apply(briefRun);

static void BM_RowUpdatePlain(benchmark::State& state) {
    world();
    auto view = plainList(rawNewest(int(state.range(0))));
    view->show();
    if (!waitForFrame([&] { return view->frames; }, 0)) return state.SkipWithError("no frame");
    view->scrollToBottom();
    QCoreApplication::processEvents();
    QAbstractItemModel* model = view->model();
    const QModelIndex row = model->index(model->rowCount() - 4, 0);
    qint64 n = 0;
    for (auto _ : state) {
        const int before = view->frames;
        ++n;
        model->setData(row, updatedText(n, state.range(1)));
        if (!waitForFrame([&] { return view->frames; }, before)) return state.SkipWithError("no frame");
    }
    state.counters["rows"] = double(model->rowCount());
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_RowUpdatePlain)
    ->ArgNames({"rows", "grows"})
    ->ArgsProduct({{20, bench::sized(2000, 100)}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Apply(briefRun);

namespace {
// Scrolls up one step per frame, from the newest row at the bottom, until
// `rows` rows have passed the top of the view (or the oldest note is
// at its top); answers the frames painted. At the top, `reading` says an
// older page is on its way: the scroll waits for it as a user would, and the
// wait, spent off the UI thread, is added to `waitedNs`, not to the frames.
template <typename View, typename Frames, typename Reading>
int scrollUp(View& view, int rows, Frames frames, Reading reading, qint64& waitedNs) {
    int count = 0;
    QScrollBar* bar = view.verticalScrollBar();
    for (;;) {
        const QModelIndex top = view.indexAt(QPoint(1, 0));
        if (top.isValid() && view.model()->rowCount() - 1 - top.row() >= rows - 1) break;
        const int before = frames();
        const int value = bar->value();
        world().app->task([&] {
            bar->setValue(value - kScrollStepPx);
            view.viewport()->repaint();
        });
        QCoreApplication::processEvents();
        if (frames() > before) ++count;
        if (value != 0 || bar->value() != 0) continue;
        if (!reading()) break;  // the oldest note
        QElapsedTimer wait;
        wait.start();
        while (reading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        waitedNs += wait.nsecsElapsed();
    }
    return count;
}

// Counts the UI thread's tasks over 16 ms while `scroll` runs, as the
// picture scroll does, so that the two lists' figures share the machine's load.
template <typename Scroll>
int timedScroll(benchmark::State& state, Scroll scroll) {
    TimedApplication& app = *world().app;
    app.slowTasks = 0;
    app.slowCpuTasks = 0;
    app.longestMs = 0;
    app.timing = true;
    const int frames = scroll();
    app.timing = false;
    state.counters["slow_tasks"] = app.slowTasks;
    state.counters["slow_cpu_tasks"] = app.slowCpuTasks;
    state.counters["longest_ms"] = app.longestMs;
    return frames;
}
}  // namespace

// Per frame, from the newest note up through 2,000 rows; the page loads its
// older pages on the way, 20 at a time.
static void BM_Scroll(benchmark::State& state) {
    world();
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = shownPage();
        if (!page) return state.SkipWithError("no frame");
        const double before = residentMb();
        auto* controller = ServiceRegistry::find<ContentController>();
        ContentList* list = page->list();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        qint64 waitedNs = 0;
        frames = timedScroll(state, [&] {
            return scrollUp(
                *list, scrollRows(), [&] { return list->paintedFrames(); },
                [&] { return controller->isReadingOlder(); }, waitedNs);
        });
        state.counters["rows"] = double(controller->noteList.value().size());
        state.counters["read_wait_ms"] = waitedNs / 1e6;
        state.SetIterationTime((timer.nsecsElapsed() - waitedNs) / 1e9 / qMax(1, frames));
        state.PauseTiming();
        state.counters["rss_delta_mb"] = residentMb() - before;
        endPage(page);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_Scroll)->UseManualTime()->Iterations(bench::sized(3, 1))->Unit(benchmark::kMillisecond);

static void BM_ScrollPlain(benchmark::State& state) {
    world();
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = residentMb();
        auto view = plainList(rawNewest(scrollRows()));
        view->show();
        if (!waitForFrame([&] { return view->frames; }, 0)) return state.SkipWithError("no frame");
        view->scrollToBottom();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        qint64 waitedNs = 0;
        frames = timedScroll(state, [&] {
            return scrollUp(*view, scrollRows(), [&] { return view->frames; }, [] { return false; }, waitedNs);
        });
        state.counters["rows"] = double(view->model()->rowCount());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9 / qMax(1, frames));
        state.PauseTiming();
        state.counters["rss_delta_mb"] = residentMb() - before;
        view.reset();
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_ScrollPlain)->UseManualTime()->Iterations(bench::sized(3, 1))->Unit(benchmark::kMillisecond);

namespace {

int pictureCards() { return bench::sized(2'000, 40); }

// Noise, so that a picture costs a real decode.
QString writePicture(const QString& path, QSize size, bool noisy) {
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = noisy ? qRgb(int(seed >> 24), (x * 255) / size.width(), (y * 255) / size.height())
                            : qRgb(40, 120 + (y * 100) / size.height(), 200);
        }
    }
    image.save(path, "PNG");
    return path;
}

// A database of `cards` picture notes, each its own picture (its own id) of
// one of a few local files.
QString pictureDatabase(const QString& folder, int cards) {
    QStringList files;
    for (int f = 0; f < 8; ++f)
        files << writePicture(folder + QStringLiteral("/p%1.png").arg(f), QSize(800, 600), true);
    const QString big = writePicture(folder + QStringLiteral("/big.png"), bench::isShortRun() ? QSize(1600, 1600) : QSize(5600, 5600), false);
    const QString path = folder + QStringLiteral("/pictures.db");
    bench::seedDatabase(path, [&](sqlite3* db) {
        bench::RowInsert note(db,
                              "INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, content, searchStr, type, status, "
                              "is_collect, is_todo, parent_id, create_time, update_time, tags, attachment) "
                              "VALUES (?1, ?1, ?2, ?3, ?4, 2, 1, 0, 0, '', ?5, ?5, '[]', ?6)");
        const QByteArray user = kUser.toUtf8();
        for (int i = 0; i < cards; ++i) {
            const QString file = i % 500 == 250 ? big : files[i % files.size()];
            note.text(1, QStringLiteral("p%1").arg(i, 6, 10, QLatin1Char('0')).toUtf8())
                .text(2, user)
                .text(3, QStringLiteral(R"([{"insert":"picture %1\n"}])").arg(i).toUtf8())
                .text(4, "picture")
                .integer(5, 1'700'000'000 + i)
                .text(6, QStringLiteral(R"([{"id":"m%1","path":"%2","url":"%2","name":"p.png","size":1000,"action":0}])")
                             .arg(i)
                             .arg(file)
                             .toUtf8())
                .insert();
        }
    });
    return path;
}

}  // namespace

static void BM_ScrollPictures(benchmark::State& state) {
    World& w = world();
    static const QString path = pictureDatabase(w.dir->path(), pictureCards());
    const QString notesPath = w.dir->path() + QStringLiteral("/bench.db");
    int frames = 0, slow = 0, slowCpu = 0;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DBManager::instance().close();
        DBManager::instance().openAt(path);
        ImageStore::instance().clear();
        auto page = shownPage();
        if (!page) return state.SkipWithError("no frame");
        ContentList* list = page->list();
        auto* controller = ServiceRegistry::find<ContentController>();
        state.ResumeTiming();
        w.app->slowTasks = 0;
        w.app->slowCpuTasks = 0;
        w.app->longestMs = 0;
        w.app->timing = true;
        QElapsedTimer timer;
        timer.start();
        qint64 waitedNs = 0;
        frames = scrollUp(
            *list, pictureCards(), [&] { return list->paintedFrames(); },
            [&] { return controller->isReadingOlder(); }, waitedNs);
        state.SetIterationTime((timer.nsecsElapsed() - waitedNs) / 1e9 / qMax(1, frames));
        // The decodes still under way come in as the user would see them.
        while (!workerPool().waitForDone(10)) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        w.app->timing = false;
        slow = w.app->slowTasks;
        slowCpu = w.app->slowCpuTasks;
        longest = w.app->longestMs;
        state.PauseTiming();
        state.counters["rows"] = double(controller->noteList.value().size());
        endPage(page);
        DBManager::instance().close();
        DBManager::instance().openAt(notesPath);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    state.counters["slow_tasks"] = slow;
    state.counters["slow_cpu_tasks"] = slowCpu;
    state.counters["longest_ms"] = longest;
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_ScrollPictures)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

// Rows of plain text above which older rows are inserted, as the page's
// model inserts them: one insertion of a page at row 0.
class PlainRows : public QAbstractListModel {
public:
    explicit PlainRows(QStringList rows) : m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(m_rows.at(index.row())) : QVariant();
    }
    void insertOlder(const QStringList& older) {
        beginInsertRows({}, 0, int(older.size()) - 1);
        m_rows = older + m_rows;
        endInsertRows();
    }

private:
    QStringList m_rows;
};

constexpr int kPage = ContentController::kLocalPageSize;
int appendedPages() { return bench::sized(20, 3); }
std::vector<int64_t> listedDepths() {
    return {20, bench::sized(40'000, 100), bench::sized(90'000, 200)};
}

}  // namespace

static void BM_AppendPage(benchmark::State& state) {
    world();
    const int rows = int(state.range(0));
    auto page = shownPage();
    if (!page) return state.SkipWithError("no frame");
    listRows(*page, rows);
    auto* controller = ServiceRegistry::find<ContentController>();
    ContentList* list = page->list();
    if (list->noteModel()->rowCount() < rows) return state.SkipWithError("fewer notes listed than asked");
    TimedApplication& app = *world().app;
    app.slowTasks = app.slowCpuTasks = 0;
    app.longestMs = 0;
    for (auto _ : state) {
        const int before = list->paintedFrames();
        QElapsedTimer timer;
        timer.start();
        app.timing = true;
        // The frame that shows the page is the first after its answer.
        int answered = before;
        QObject context;
        QObject::connect(controller, &ContentController::olderPageRead, &context,
                         [&] { answered = std::max(before, list->paintedFrames()); });
        const auto loaded = loadOlder(*controller, [&](auto run) { app.task(run); });
        if (loaded != ContentController::LoadResult::loaded) return state.SkipWithError("no older page");
        if (!waitForFrame([&] { return list->paintedFrames(); }, answered)) return state.SkipWithError("no frame");
        app.timing = false;
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["rows"] = double(list->noteModel()->rowCount());
    state.counters["slow_tasks"] = app.slowTasks;
    state.counters["longest_ms"] = app.longestMs;
    state.counters["rss_mb"] = residentMb();
    endPage(page);
}
BENCHMARK(BM_AppendPage)
    ->ArgName("rows")
    ->ArgsProduct({listedDepths()})
    ->UseManualTime()
    ->Iterations(appendedPages())
    ->Unit(benchmark::kMicrosecond);

static void BM_AppendPagePlain(benchmark::State& state) {
    World& w = world();
    const int rows = int(state.range(0));
    QStringList texts = rawNewest(rows + kPage * appendedPages());
    const QStringList older = texts.mid(0, kPage * appendedPages());
    PlainRows model(texts.mid(kPage * appendedPages()));
    PlainList view;
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setModel(&model);
    view.resize(kWindow);
    view.show();
    if (!waitForFrame([&] { return view.frames; }, 0)) return state.SkipWithError("no frame");
    view.scrollToBottom();
    QCoreApplication::processEvents();
    w.app->slowTasks = w.app->slowCpuTasks = 0;
    w.app->longestMs = 0;
    qsizetype next = older.size();
    for (auto _ : state) {
        next -= kPage;
        const int before = view.frames;
        QElapsedTimer timer;
        timer.start();
        w.app->timing = true;
        w.app->task([&] { model.insertOlder(older.mid(next, kPage)); });
        if (!waitForFrame([&] { return view.frames; }, before)) return state.SkipWithError("no frame");
        w.app->timing = false;
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["rows"] = double(model.rowCount());
    state.counters["slow_tasks"] = w.app->slowTasks;
    state.counters["longest_ms"] = w.app->longestMs;
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_AppendPagePlain)
    ->ArgName("rows")
    ->ArgsProduct({listedDepths()})
    ->UseManualTime()
    ->Iterations(appendedPages())
    ->Unit(benchmark::kMicrosecond);

namespace {
int memoryRows() { return bench::sized(40'000, 200); }

// The heap in use (what is allocated and not freed), to tell the rows'
// own bytes from the resident pages the allocator keeps.
double heapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

void memoryCounters(benchmark::State& state, double before, double heapBefore, int rows) {
    const double after = residentMb();
    state.counters["rows"] = rows;
    state.counters["rss_mb"] = after;
    state.counters["rss_delta_mb"] = after - before;
    state.counters["bytes_per_row"] = (after - before) * 1024.0 * 1024.0 / qMax(1, rows);
    state.counters["heap_bytes_per_row"] = (heapMb() - heapBefore) * 1024.0 * 1024.0 / qMax(1, rows);
}
}  // namespace

// The notes listed as the page lists them: its first page, then its older
// pages one by one, each laid out and painted.
static void BM_ListedMemory(benchmark::State& state) {
    world();
    for (auto _ : state) {
        const double before = residentMb(), heapBefore = heapMb();
        auto page = shownPage();
        if (!page) return state.SkipWithError("no frame");
        ContentList* list = page->list();
        auto* controller = ServiceRegistry::find<ContentController>();
        while (list->noteModel()->rowCount() < memoryRows()) {
            const int frames = list->paintedFrames();
            if (loadOlder(*controller) != ContentController::LoadResult::loaded) return state.SkipWithError("no older page");
            if (!waitForFrame([&] { return list->paintedFrames(); }, frames)) return state.SkipWithError("no frame");
        }
        memoryCounters(state, before, heapBefore, list->noteModel()->rowCount());
        endPage(page);
    }
}
BENCHMARK(BM_ListedMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_ListedMemoryPlain(benchmark::State& state) {
    world();
    for (auto _ : state) {
        const double before = residentMb(), heapBefore = heapMb();
        auto view = std::make_unique<PlainList>();
        auto* model = new PlainRows(rawNewest(memoryRows()));
        model->setParent(view.get());
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setModel(model);
        view->resize(kWindow);
        view->show();
        if (!waitForFrame([&] { return view->frames; }, 0)) return state.SkipWithError("no frame");
        memoryCounters(state, before, heapBefore, model->rowCount());
    }
}
BENCHMARK(BM_ListedMemoryPlain)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {
// The widths a new-width benchmark switches between, each iteration the other.
constexpr int kWideWidth = 900;
constexpr int kNarrowWidth = 640;

struct WidthCounters {
    double firstFrameMs = 0;  // from the resize to the first frame painted after it
    double wholeMs = 0;       // until every row has its height at the new width
};

void widthCounters(benchmark::State& state, const WidthCounters& sum, int rows) {
    const double n = double(qMax<int64_t>(1, state.iterations()));
    TimedApplication& app = *world().app;
    state.counters["rows"] = rows;
    state.counters["first_frame_ms"] = sum.firstFrameMs / n;
    state.counters["whole_ms"] = sum.wholeMs / n;
    state.counters["slow_tasks"] = app.slowTasks;
    state.counters["slow_cpu_tasks"] = app.slowCpuTasks;
    state.counters["longest_ms"] = app.longestMs;
}
}  // namespace

// A new width with 40,000 notes listed (200 in a brief run): the rows in
// view are measured for the first frame and the others a slice per turn.
// The reported time is the first frame's; "whole_ms" is until every row is
// measured at the new width, "slow_tasks" and "longest_ms" count the UI
// thread's tasks on the way (target: none over 16 ms).
static void BM_NewWidth(benchmark::State& state) {
    world();
    auto page = shownPage();
    if (!page) return state.SkipWithError("no frame");
    ContentList* list = page->list();
    auto* controller = ServiceRegistry::find<ContentController>();
    while (list->noteModel()->rowCount() < memoryRows()) {
        const int frames = list->paintedFrames();
        if (loadOlder(*controller) != ContentController::LoadResult::loaded) return state.SkipWithError("no older page");
        if (!waitForFrame([&] { return list->paintedFrames(); }, frames)) return state.SkipWithError("no frame");
    }
    static auto* wait = new bench::EventWait;
    if (!wait->until([&] { return list->unmeasuredRows() == 0; }, 600'000)) return state.SkipWithError("rows left unmeasured");
    TimedApplication& app = *world().app;
    app.slowTasks = app.slowCpuTasks = 0;
    app.longestMs = 0;
    WidthCounters sum;
    bool narrow = true;
    for (auto _ : state) {
        const int frames = list->paintedFrames();
        QElapsedTimer timer;
        timer.start();
        app.timing = true;
        app.task([&] { page->resize(narrow ? kNarrowWidth : kWideWidth, kWindow.height()); });
        if (!waitForFrame([&] { return list->paintedFrames(); }, frames)) return state.SkipWithError("no frame");
        const double frame = timer.nsecsElapsed() / 1e6;
        if (!wait->until([&] { return list->unmeasuredRows() == 0; }, 600'000))
            return state.SkipWithError("rows left unmeasured");
        app.timing = false;
        sum.firstFrameMs += frame;
        sum.wholeMs += timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(frame / 1000.0);
        narrow = !narrow;
    }
    widthCounters(state, sum, list->noteModel()->rowCount());
    endPage(page);
}
BENCHMARK(BM_NewWidth)->UseManualTime()->Iterations(bench::sized(4, 2))->Unit(benchmark::kMillisecond);

// The anchor: the same rows' text in a bare QListView that wraps its rows
// and lays them out in batches (QListView::Batched), its own way of not
// holding the UI thread with a long list.
static void BM_NewWidthPlain(benchmark::State& state) {
    world();
    auto view = std::make_unique<PlainList>();
    auto* model = new PlainRows(rawNewest(memoryRows()));
    model->setParent(view.get());
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setWordWrap(true);
    view->setLayoutMode(QListView::Batched);
    view->setModel(model);
    view->resize(kWindow);
    view->show();
    if (!waitForFrame([&] { return view->frames; }, 0)) return state.SkipWithError("no frame");
    // A batched layout ends with the content's full height in the scroll range.
    static auto* wait = new bench::EventWait;
    const auto settled = [&] {
        const int before = view->verticalScrollBar()->maximum();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return view->verticalScrollBar()->maximum() == before;
    };
    if (!wait->until(settled, 600'000)) return state.SkipWithError("the layout never ended");
    TimedApplication& app = *world().app;
    app.slowTasks = app.slowCpuTasks = 0;
    app.longestMs = 0;
    WidthCounters sum;
    bool narrow = true;
    for (auto _ : state) {
        const int frames = view->frames;
        QElapsedTimer timer;
        timer.start();
        app.timing = true;
        app.task([&] { view->resize(narrow ? kNarrowWidth : kWideWidth, kWindow.height()); });
        if (!waitForFrame([&] { return view->frames; }, frames)) return state.SkipWithError("no frame");
        const double frame = timer.nsecsElapsed() / 1e6;
        if (!wait->until(settled, 600'000)) return state.SkipWithError("the layout never ended");
        app.timing = false;
        sum.firstFrameMs += frame;
        sum.wholeMs += timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(frame / 1000.0);
        narrow = !narrow;
    }
    widthCounters(state, sum, model->rowCount());
}
BENCHMARK(BM_NewWidthPlain)->UseManualTime()->Iterations(bench::sized(4, 2))->Unit(benchmark::kMillisecond);
