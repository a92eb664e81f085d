// Start-up: from starting the process to its first painted frame, for the
// client with 100,000 notes of the signed-in user stored (300 in a brief
// run, bench_support.h) and the service unreachable, beside a Qt window of
// the same size started the same way that shows a label and a list of 30
// Chinese rows in the client's fonts (startup/bare_child.cpp: a first frame
// of Chinese text at the least, font look-ups included). Each iteration
// starts both, one after the other, so the two figures share the machine's
// load:
//  - Start/notes:N: the client (the reported time), with counters
//    "bare_ms" (the anchor window in the same iterations) and "ratio"; and
//    the CPU time of each process to its frame, all threads ("cpu_ms",
//    "bare_cpu_ms", "cpu_ratio"), which a loaded machine stretches less;
//  - notes:0 is the same with an empty database;
//  - StartToNotes/notes:N: the same start to the first frame that shows the
//    stored notes, which wait for the database file's check at open (it
//    runs while the window is built), beside the same anchor.
// Both children run on the platform of the environment (offscreen when there
// is no display); run under xvfb-run for figures of a real X server.
// Target: the client within 1.5x of the anchor window at 100,000 notes.
#include "bench_support.h"

#include "config/global.h"
#include "db/db_manager.h"
#include "utils/app_settings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <ctime>
#include <map>
#include <memory>

namespace {

const QString kUser = QStringLiteral("u1");

long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// Notes in step with the service (isUploadSuccess 2, "uploadSuccess"), as a
// signed-in user's stored notes are; 1 would be "uploading", which every
// start recovers as half-sent.
void seed(sqlite3* db, int count) {
    bench::RowInsert note(db,
                          "INSERT INTO TABLE_NOTE_LIST (id, unique_id, userId, content, searchStr, type, status, "
                          "is_collect, is_todo, parent_id, create_time, update_time, tags, isUploadSuccess) "
                          "VALUES (?1, ?1, ?2, ?3, ?4, 1, 1, 0, 0, '', ?5, ?5, '[\"tag\"]', 2)");
    bench::RowInsert link(db,
                          "INSERT INTO TABLE_BLOCK_TAG (userId, unique_id, name, action, status) VALUES (?1, ?2, ?3, 0, 0)");
    const QByteArray user = kUser.toUtf8();
    for (int i = 0; i < count; ++i) {
        const QByteArray id = QStringLiteral("n%1").arg(i, 6, 10, QLatin1Char('0')).toUtf8();
        const QString text = bench::noteText(i);
        note.text(1, id)
            .text(2, user)
            .text(3, bench::textNoteContent(text))
            .text(4, text.toUtf8())
            .integer(5, 1'700'000'000 + i)
            .insert();
        link.text(1, user).text(2, id).text(3, QStringLiteral("tag%1").arg(i % 50).toUtf8()).insert();
    }
}

// A data root with the user signed in and `notes` notes stored.
std::unique_ptr<QTemporaryDir> makeRoot(int notes) {
    auto root = bench::signedInHome(kUser);
    AppStorageUtil::put(QStringLiteral("authToken"), QStringLiteral("bench-token"));
    UserInfo user;
    user.userId = kUser;
    user.token = QStringLiteral("bench-token");
    user.nameSpace = QStringLiteral("ns");
    UserInfoManager::saveUserInfo(user);
    Global::runEnv = AppSettings::runEnv();
    bench::seedDatabase(DBManager::instance().databasePath(), [&](sqlite3* db) { seed(db, notes); });
    return root;
}

QTemporaryDir& rootWith(int notes) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> roots;
    auto& root = roots[notes];
    if (!root) root = makeRoot(notes);
    return *root;
}

struct Frame {
    double ms = 0;
    QSize size;
    double cpuMs = 0;
    // With "--until-notes": the first frame showing stored notes.
    double notesMs = 0;
    double notesCpuMs = 0;
};

// Starts a child and waits for its first frame; nullopt (after a kill) when
// none is reported in 30 s.
std::optional<Frame> firstFrame(const QString& program, const QStringList& args, const QString& home) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARVOK_HOME"), home);
    // The service is unreachable: nothing listens on loopback port 9.
    env.insert(QStringLiteral("PARVOK_HTTP_BASE"), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("PARVOK_WS_URL"), QStringLiteral("ws://127.0.0.1:9"));
    env.insert(QStringLiteral("PARVOK_OSS_HOST"), QStringLiteral("http://127.0.0.1:9"));
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const long long start = monotonicNs();
    child.start(program, args);
    if (!child.waitForStarted(10'000)) return std::nullopt;
    const int lines = args.value(0) == QLatin1String("--until-notes") ? 2 : 1;
    QByteArray out;
    while (out.count('\n') < lines && child.waitForReadyRead(30'000)) out += child.readAllStandardOutput();
    out += child.readAllStandardOutput();
    if (!child.waitForFinished(10'000)) child.kill();
    const QList<QByteArray> outLines = out.trimmed().split('\n');
    const QList<QByteArray> fields = outLines.value(0).split(' ');
    const QList<QByteArray> notes = outLines.value(1).split(' ');
    if (fields.size() != 5 || fields[0] != "frame" || (lines == 2 && (notes.size() != 3 || notes[0] != "notes"))) {
        child.kill();
        child.waitForFinished(1000);
        return std::nullopt;
    }
    Frame frame{double(fields[1].toLongLong() - start) / 1e6, QSize(fields[2].toInt(), fields[3].toInt()),
                double(fields[4].toLongLong()) / 1e6};
    if (lines == 2) {
        frame.notesMs = double(notes[1].toLongLong() - start) / 1e6;
        frame.notesCpuMs = double(notes[2].toLongLong()) / 1e6;
    }
    return frame;
}

void BM_Start(benchmark::State& state) {
    const int notes = int(state.range(0));
    const QString home = rootWith(notes).path();
    double bareTotal = 0, appTotal = 0, bareCpu = 0, appCpu = 0;
    for (auto _ : state) {
        const std::optional<Frame> app = firstFrame(QStringLiteral(PARVOK_APP_CHILD), {}, home);
        if (!app) return state.SkipWithError("the client showed no frame");
        const std::optional<Frame> bare = firstFrame(
            QStringLiteral(PARVOK_BARE_CHILD),
            {QString::number(app->size.width()), QString::number(app->size.height())}, home);
        if (!bare) return state.SkipWithError("the bare window showed no frame");
        state.SetIterationTime(app->ms / 1000.0);
        appTotal += app->ms;
        bareTotal += bare->ms;
        appCpu += app->cpuMs;
        bareCpu += bare->cpuMs;
    }
    const double n = double(state.iterations());
    state.counters["bare_ms"] = bareTotal / n;
    state.counters["ratio"] = bareTotal > 0 ? appTotal / bareTotal : 0;
    state.counters["cpu_ms"] = appCpu / n;
    state.counters["bare_cpu_ms"] = bareCpu / n;
    state.counters["cpu_ratio"] = bareCpu > 0 ? appCpu / bareCpu : 0;
}
BENCHMARK(BM_Start)
    ->ArgName("notes")
    ->Arg(bench::sized(100'000, 300))
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(bench::sized(5, 1))
    ->Unit(benchmark::kMillisecond);

// The same start until the first frame that shows the stored notes (the
// list waits for the database file's check, which runs while the window is
// built); "frame_ms" is the first frame of the same runs.
void BM_StartToNotes(benchmark::State& state) {
    const int notes = int(state.range(0));
    const QString home = rootWith(notes).path();
    double bareTotal = 0, notesTotal = 0, frameTotal = 0, bareCpu = 0, notesCpu = 0;
    for (auto _ : state) {
        const std::optional<Frame> app = firstFrame(QStringLiteral(PARVOK_APP_CHILD), {QStringLiteral("--until-notes")}, home);
        if (!app) return state.SkipWithError("the client showed no notes");
        const std::optional<Frame> bare = firstFrame(
            QStringLiteral(PARVOK_BARE_CHILD),
            {QString::number(app->size.width()), QString::number(app->size.height())}, home);
        if (!bare) return state.SkipWithError("the bare window showed no frame");
        state.SetIterationTime(app->notesMs / 1000.0);
        notesTotal += app->notesMs;
        frameTotal += app->ms;
        bareTotal += bare->ms;
        notesCpu += app->notesCpuMs;
        bareCpu += bare->cpuMs;
    }
    const double n = double(state.iterations());
    state.counters["frame_ms"] = frameTotal / n;
    state.counters["bare_ms"] = bareTotal / n;
    state.counters["ratio"] = bareTotal > 0 ? notesTotal / bareTotal : 0;
    state.counters["cpu_ms"] = notesCpu / n;
    state.counters["bare_cpu_ms"] = bareCpu / n;
    state.counters["cpu_ratio"] = bareCpu > 0 ? notesCpu / bareCpu : 0;
}
BENCHMARK(BM_StartToNotes)
    ->ArgName("notes")
    ->Arg(bench::sized(100'000, 300))
    ->UseManualTime()
    ->Iterations(bench::sized(5, 1))
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "parvok=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
