// The convergence run's long mode: 40 seeds of 1,000 operations each, two
// client processes against the development server with every fault (see
// tests/convergence/). Each seed runs in a process of its own (this program
// again), up to PARVOK_CONVERGENCE_JOBS at once (3 unless set): a run keeps
// one manual clock and one server for the whole process, so seeds cannot
// share one. Prints each seed's summary as it ends, then the figures of the
// whole run in one block (seeds, operations, faults by kind, quits, quiet
// checks, conflicts by class, losses, divergences, wall time) and as
// counters; any divergence is reported as an error after the figures.
//
// PARVOK_CONVERGENCE_SEEDS and PARVOK_CONVERGENCE_OPERATIONS change the
// size; PARVOK_CONVERGENCE_FIRST_SEED (1001 unless set) picks where the
// seeds start; PARVOK_CONVERGENCE_CLIENT_PROGRAM runs another build of the
// client; PARVOK_CONVERGENCE_VERBOSE prints every operation, fault and frame
// (and every divergence of a seed, not only its first ones);
// PARVOK_CONVERGENCE_FAULTS (numbers, see RunOptions::faultKinds) keeps
// only some kinds of fault.
// The brief pass inside ./test.sh runs one seed of 100 operations of the
// short run's operations without faults and quits (Mix::calm), in this process.
#include "bench_support.h"
#include "convergence_run.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Set in a seed's own process: the seed, and where its report goes.
constexpr const char* kChildSeed = "PARVOK_CONVERGENCE_CHILD_SEED";
constexpr const char* kChildReport = "PARVOK_CONVERGENCE_CHILD_REPORT";
constexpr int kLinesPerSeed = 20;  // divergences and conflicts printed per seed unless verbose

convergence::RunOptions optionsFor(quint32 seed, int operations, bool brief) {
    convergence::RunOptions o;
    o.seed = seed;
    o.operations = operations;
    o.mix = brief ? convergence::Mix::calm() : convergence::Mix::full();
    o.verbose = qEnvironmentVariableIsSet("PARVOK_CONVERGENCE_VERBOSE");
    for (const QString& k : qEnvironmentVariable("PARVOK_CONVERGENCE_FAULTS").split(',', Qt::SkipEmptyParts))
        o.faultKinds << k.toInt();
    o.clientProgram = qEnvironmentVariable("PARVOK_CONVERGENCE_CLIENT_PROGRAM", QStringLiteral(PARVOK_CONVERGENCE_CLIENT));
    return o;
}

void printLines(const char* prefix, const QStringList& lines) {
    const bool all = qEnvironmentVariableIsSet("PARVOK_CONVERGENCE_VERBOSE");
    const qsizetype shown = all ? lines.size() : std::min<qsizetype>(lines.size(), kLinesPerSeed);
    for (qsizetype i = 0; i < shown; ++i) std::printf("  %s%s\n", prefix, qPrintable(lines.at(i)));
    if (shown < lines.size()) std::printf("  %s(%lld more)\n", prefix, static_cast<long long>(lines.size() - shown));
}

void printSeed(const convergence::RunReport& r) {
    std::printf("%s\n  %s\n", qPrintable(r.summary()), qPrintable(r.timing()));
    printLines("", r.divergences);
    printLines("conflict ", r.conflictLines);
    std::fflush(stdout);
}

// The figures of the whole run.
struct Totals {
    int seeds = 0, operations = 0, performed = 0, faults = 0, quits = 0, quietChecks = 0;
    int losses = 0, divergences = 0, atQuietChecks = 0, unfinished = 0, stepsToLimit = 0;
    QMap<QString, int> byKind, conflicts, stale;

    void add(const convergence::RunReport& r) {
        ++seeds;
        operations += r.operations;
        performed += r.performed;
        faults += r.faultCount();
        quits += r.quits;
        quietChecks += r.quietChecks;
        losses += r.losses;
        divergences += int(r.divergences.size());
        for (const QString& d : r.divergences) atQuietChecks += d.startsWith(QLatin1String("quiet check")) ? 1 : 0;
        unfinished += r.unfinished;
        stepsToLimit += r.stepsToLimit;
        for (auto it = r.faults.begin(); it != r.faults.end(); ++it) byKind[it.key()] += it.value();
        for (auto it = r.conflicts.begin(); it != r.conflicts.end(); ++it) conflicts[it.key()] += it.value();
        for (auto it = r.staleAfterLostPush.begin(); it != r.staleAfterLostPush.end(); ++it) stale[it.key()] += it.value();
    }
    static QString listed(const QMap<QString, int>& counts) {
        QStringList out;
        for (auto it = counts.begin(); it != counts.end(); ++it) out << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
    }
    static int sum(const QMap<QString, int>& counts) {
        int n = 0;
        for (int v : counts) n += v;
        return n;
    }
    void print(int operationsPerSeed, int jobs, double wallSeconds) const {
        std::printf("\nconvergence run: %d seeds x %d operations, %d jobs, wall %.0f s\n", seeds, operationsPerSeed,
                    jobs, wallSeconds);
        std::printf("  operations    %d (%d performed)\n", operations, performed);
        std::printf("  faults        %d: %s\n", faults, qPrintable(listed(byKind)));
        std::printf("  quits         %d\n", quits);
        std::printf("  quiet checks  %d (fields stale after a lost push: %d: %s)\n", quietChecks, sum(stale),
                    qPrintable(listed(stale)));
        std::printf("  conflicts     %d: %s\n", sum(conflicts), qPrintable(listed(conflicts)));
        std::printf("  losses        %d\n", losses);
        std::printf("  divergences   %d (%d at quiet checks, %d at the end), losses included\n", divergences,
                    atQuietChecks, divergences - atQuietChecks);
        std::printf("  waits to their limit: %d operations, %d clock steps\n", unfinished, stepsToLimit);
        std::fflush(stdout);
    }
};

// One seed in a process of its own.
class SeedProcess {
public:
    SeedProcess(quint32 seed, const QString& reportPath) : m_seed(seed), m_reportPath(reportPath) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildSeed, QString::number(seed));
        env.insert(kChildReport, reportPath);
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--benchmark_filter=BM_ConvergenceRun")});
    }
    ~SeedProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool finished(int waitMs) {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(waitMs);
    }
    convergence::RunReport report() const {
        QFile f(m_reportPath);
        if (f.open(QIODevice::ReadOnly)) {
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
            if (doc.isObject()) return convergence::RunReport::fromJson(doc.object());
        }
        convergence::RunReport r;
        r.seed = m_seed;
        r.divergences << QStringLiteral("run: the seed's process ended without a report (exit code %1)")
                             .arg(m_process.exitCode());
        return r;
    }

private:
    quint32 m_seed;
    QString m_reportPath;
    QProcess m_process;
};

// Runs the seeds side by side, `jobs` at a time; each report as it ends.
void runSeeds(quint32 firstSeed, int seedCount, int jobs, Totals& totals) {
    QTemporaryDir reports;
    std::vector<std::unique_ptr<SeedProcess>> running;
    int next = 0;
    while (next < seedCount || !running.empty()) {
        while (next < seedCount && int(running.size()) < jobs) {
            const quint32 seed = firstSeed + quint32(next++);
            running.push_back(std::make_unique<SeedProcess>(seed, reports.filePath(QStringLiteral("seed-%1.json").arg(seed))));
        }
        for (auto it = running.begin(); it != running.end();) {
            if (!(*it)->finished(50)) {
                ++it;
                continue;
            }
            const convergence::RunReport r = (*it)->report();
            printSeed(r);
            totals.add(r);
            it = running.erase(it);
        }
    }
}

void BM_ConvergenceRun(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "convergence_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    const bool brief = bench::isShortRun();
    int operations = brief ? 100 : qEnvironmentVariableIntValue("PARVOK_CONVERGENCE_OPERATIONS");
    if (operations <= 0) operations = 1000;

    // A seed's own process: its report goes to the file the parent named.
    if (qEnvironmentVariableIsSet(kChildSeed)) {
        for (auto _ : state) {
            const convergence::RunReport r =
                convergence::run(optionsFor(quint32(qEnvironmentVariableIntValue(kChildSeed)), operations, brief));
            QFile out(qEnvironmentVariable(kChildReport));
            if (out.open(QIODevice::WriteOnly)) out.write(QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact));
        }
        return;
    }

    const int seeds = std::max(1, qEnvironmentVariableIntValue("PARVOK_CONVERGENCE_SEEDS"));
    const int seedCount = brief ? 1 : qEnvironmentVariableIsSet("PARVOK_CONVERGENCE_SEEDS") ? seeds : 40;
    bool fromSet = false;
    const int firstSeed = qEnvironmentVariableIntValue("PARVOK_CONVERGENCE_FIRST_SEED", &fromSet);
    const quint32 first = quint32(fromSet && !brief ? firstSeed : 1001);
    bool jobsSet = false;
    const int jobsAsked = qEnvironmentVariableIntValue("PARVOK_CONVERGENCE_JOBS", &jobsSet);
    const int jobs = brief ? 1 : std::max(1, jobsSet ? jobsAsked : 3);

    Totals totals;
    QElapsedTimer wall;
    for (auto _ : state) {
        wall.start();
        if (jobs == 1) {
            for (int s = 0; s < seedCount; ++s) {
                const convergence::RunReport r = convergence::run(optionsFor(first + quint32(s), operations, brief));
                printSeed(r);
                totals.add(r);
            }
        } else {
            runSeeds(first, seedCount, jobs, totals);
        }
    }
    totals.print(operations, jobs, double(wall.elapsed()) / 1000);
    state.counters["seeds"] = totals.seeds;
    state.counters["operations"] = totals.operations;
    state.counters["faults"] = totals.faults;
    state.counters["quits"] = totals.quits;
    state.counters["quiet_checks"] = totals.quietChecks;
    state.counters["conflicts"] = Totals::sum(totals.conflicts);
    state.counters["losses"] = totals.losses;
    state.counters["divergences"] = totals.divergences;
    if (totals.divergences > 0) state.SkipWithError("the clients and the service diverged");
}
BENCHMARK(BM_ConvergenceRun)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
